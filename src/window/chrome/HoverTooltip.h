#pragma once

#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The tooltip of the windows it is attached to. It shows a control's tip where the pointer has
    rested on it for the delay, and follows the pointer to the next control's tip at once while a
    tip shows (or has just hidden); a press, a drag, the wheel or the pointer leaving hides it,
    and after a press the tip waits for the pointer to move again.

    It learns of the pointer from the mouse events of the windows it is attached to, so nothing
    wakes while the pointer rests with no tip pending or showing. JUCE's tooltip window polls the
    pointer eight times a second and installs a global mouse listener, which polls the pointer's
    position from the display ten times a second, for as long as the application runs.

    The tip is a window of its own on the desktop named "tooltip", so tips of controls at a
    window's edge show whole; it paints in the theme of the control it describes. Where no
    compositing manager runs, a window's clear pixels show black, so the tip is then an opaque
    window filled to its edges rather than a rounded one.
    [[ message_thread ]]
*/
class HoverTooltip final : private juce::MouseListener,
                           private juce::Timer
{
public:
    /** A tip that shows within this long of the last one hiding replaces it without the delay. */
    static constexpr juce::uint32 kFollowMs = 500;
    /** Moving further than this between two events restarts the delay. */
    static constexpr float kQuickMovePx = 12.0f;
    /** While a tip shows, how often its control is asked again (gone, hidden, new text). */
    static constexpr int kRecheckMs = 250;
    /** After a press, the pointer moves at least this far before a tip may show again. */
    static constexpr float kPressSlopPx = 2.0f;

    explicit HoverTooltip (int delayMs);
    ~HoverTooltip() override;

    /** Takes the mouse events of this component and all inside it, for as long as both live. */
    void attachTo (juce::Component& root);

    /** The tip on the screen, or empty. */
    juce::String showing() const;

    /** Where a tip of a size shows for a control (all on the screen): under it (over it where the
        area ends below), centred on the pointer's x (a segment of a wide control gets its tip under
        that segment); moved along to stay in the area, but never so far that it leaves the
        control's span (a control at the area's right edge gets a tip ending at its own right edge,
        not under its neighbour). */
    static juce::Rectangle<int> placeTip (juce::Rectangle<int> control, int pointerX, juce::Point<int> size, juce::Rectangle<int> area);

    /** Whether a tip is waiting for its delay or being rechecked: false means nothing wakes. */
    bool isWaiting() const { return isTimerRunning(); }

    /** Whether the desktop shows a window's clear pixels as clear, asked at every tip; tests
        replace it. */
    std::function<bool()> seeThroughDesktop;

    /** The tip's window while it shows, else null. */
    juce::Component* tipWindow() { return window.isVisible() ? &window : nullptr; }

private:
    /** The window that shows the text. */
    class TipWindow final : public juce::Component
    {
    public:
        TipWindow();

        juce::String text;
        float scale = 1.0f;
        Theme theme;
        bool rounded = true;

        void paint (juce::Graphics& g) override;
        float getDesktopScaleFactor() const override { return scale; }
    };

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    /** The pointer is over this control at this screen position. */
    void pointerOver (juce::Component& control, juce::Point<float> screenPos);
    /** Hides the tip and forgets the control, after a press or with the pointer gone. */
    void dismiss();
    void show (juce::Component& control, const juce::String& text, juce::Point<float> screenPos);
    void hide();
    bool isOurs (const juce::Component* c) const;
    /** How much longer the pointer must rest before the tip shows; 0 once it has rested the delay. */
    juce::uint32 restLeftMs() const;

    static juce::String tipFor (juce::Component& c);

    const juce::uint32 delayMs;
    TipWindow window;
    std::vector<juce::Component::SafePointer<juce::Component>> roots;
    juce::Component::SafePointer<juce::Component> under; // the control the pointer is over
    juce::String underTip;
    juce::Point<float> lastPos;                  // screen
    std::optional<juce::Point<float>> pressedAt; // screen, until the pointer moves off the press
    juce::uint32 restingSinceMs = 0;
    juce::uint32 hiddenAtMs = 0;
    bool everHidden = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltip)
};
