#pragma once

#include "look/paint/AccentPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OptionsPanel;
struct SavedGradient;

/** The Interface page's handlers: the Solid/Gradient switch, the gradient editor's preview, save
    and cancel, and the backdrop picture's chooser. The page's controls live in the panel's
    controls; its layout, cells and clicks are the panel's (InterfacePage.cpp). [[ message_thread ]]
*/
class AppearancePage
{
public:
    explicit AppearancePage (OptionsPanel& owner);

    /** Shows a chooser for one picture starting at `start` and later calls `chosen` with the
        file picked, or an empty file when cancelled. Tests replace it; by default a file
        dialog of the system. */
    using ChooseFile = std::function<void (const juce::File& start, std::function<void (const juce::File&)> chosen)>;
    ChooseFile chooseFile;

    /** The remembered location the picture chooser starts from (a file or folder path). */
    juce::String pictureStartPath;

    /** "Choose...": a chooser at the remembered place, or the user's pictures. */
    void choosePicture();

    /** The Solid/Gradient segments chose `index`. */
    void accentStyleChosen (int index);

private:
    void previewGradient (const SavedGradient& gradient);
    void saveGradient (const SavedGradient& gradient);
    void cancelGradient();
    void pictureChosen (const juce::File& file);

    OptionsPanel& panel;
    std::unique_ptr<juce::FileChooser> pictureChooser; // kept alive while its dialog is open
    // The accent in force before the editor's first preview, restored when it is cancelled.
    bool previewing = false;
    AccentPaint accentBeforePreview;
    juce::uint32 colourBeforePreview = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AppearancePage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppearancePage)
};
