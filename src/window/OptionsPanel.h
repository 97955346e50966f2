#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** What the main window needs of the options panel: the window holds it for its whole life,
    shows it in its own window and hands it a captured chord. Until the full panel arrives this
    is an empty page that offers no options. [[ message_thread ]]
*/
class OptionsPanel : public juce::Component
{
public:
    OptionsPanel() = default;

    bool fullSize = false; // fills its window rather than sitting in a popover

    /** A chord captured for the chord-definition editor; the panel keeps the notes. */
    void setChordCapture (const std::vector<int>& notes) { capturedChord = notes; }
    std::vector<int> capturedChord;

    /** The window's applied background and whether video takes can render a transparent one;
        the panel's video rows follow them. */
    void setCanvasTransparent (bool transparent, bool canRender)
    {
        canvasTransparent = transparent;
        transparencyRenderable = canRender;
    }
    bool canvasTransparent = false, transparencyRenderable = false;

    std::function<void()> onCloseRequested;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
