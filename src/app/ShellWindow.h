#pragma once

#include "look/LookContext.h"
#include "platform/X11PlaceWatch.h"
#include "platform/X11WindowName.h"

#include <juce_audio_processors/juce_audio_processors.h>

class StandaloneShell;

/** The application's main window: "Tonarium" with minimise and close buttons around the
    processor's editor, at the corner it had when it last closed (on screen), centred the first
    time. The close button saves the state and quits. Its title bar is drawn in the look the
    editor hands down. [[ message_thread ]]
*/
class ShellWindow final : public juce::DocumentWindow, public LookContext::Provider
{
public:
    explicit ShellWindow (StandaloneShell& shell);

    /** Stores the window's corner and deletes the editor (telling the processor first). */
    ~ShellWindow() override;

    void closeButtonPressed() override;

    /** Hands the keyboard on to the editor: the window itself takes the focus whenever the display
        gives it focus with nothing inside focused yet (at start, after a drop), and keys sent to
        the window would never reach the editor's shortcuts. */
    void focusGained (FocusChangeType cause) override;

    /** The editor's context while it lives and provides one, else the defaults. */
    const LookContext& providedLookContext() const override;

private:
    /** Applies the editor's own size limits to the window's content area. */
    struct EditorConstrainer final : public juce::ComponentBoundsConstrainer
    {
        explicit EditorConstrainer (ShellWindow& w)
            : window (w)
        {
        }

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

        ShellWindow& window;
    };

    juce::BorderSize<int> borderAroundEditor();

    StandaloneShell& shell;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    EditorConstrainer constrainer { *this };
    X11WindowName wholeName { *this };  // "Tonarium — file.mid" with its dash
    X11PlaceWatch placeWatch { *this }; // a manager's frame may leave JUCE holding the corner

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellWindow)
};
