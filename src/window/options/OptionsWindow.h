#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** The separate top-level window titled "Options" that shows the options panel. The panel is
    its content but not owned by it: it outlives every window that shows it, keeping its page
    and scroll position between openings. [[ message_thread ]]
*/
class OptionsWindow : public juce::DocumentWindow
{
public:
    /** Builds the window around panel, which outlives it: only a close button, native title bar,
        resizable without a corner resizer, limits from the primary display's user-area height
        (none known: the smallest minimum), centred at 820 × 640, kept above other windows when
        asked. Not yet visible. */
    OptionsWindow (juce::Component& panel, juce::Colour background, std::optional<int> primaryUserAreaHeight, bool alwaysOnTop);
    ~OptionsWindow() override;

    /** Called by the close button; empty does nothing. The owner deletes the window from it. */
    std::function<void()> onClose;

    void closeButtonPressed() override;
    /** Escape with no modifier closes the window as its close button does (the panel handles it
        while a control inside holds the keyboard; this while the window itself does). */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The smallest height the window may take on a display of that user-area height: 480 under
        528 pixels, else the height less 48 with the height limited to 748; 700 when unknown. */
    static int minimumHeight (std::optional<int> primaryUserAreaHeight);

    static constexpr int kMinWidth = 660, kMaxWidth = 1100, kMaxHeight = 1000;
    static constexpr int kWidth = 820, kHeight = 640;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsWindow)
};
