#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text caret that blinks only while its editor has keyboard focus.

    JUCE's caret restarts its blink timer whenever it moves and never stops it, so every text
    field that ever placed its caret wakes the application about three times a second for as long
    as it lives, focused or not. This one runs its timer only while the caret can show, and stops
    it (hidden) as soon as the editor loses focus or is blocked by a modal window. The editor
    places its caret again when it gains focus, which starts the blinking anew. [[ message_thread ]]
*/
class FocusCaret final : public juce::CaretComponent
{
public:
    /** The time between two blinks, as JUCE's own caret. */
    static constexpr int kBlinkMs = 380;

    explicit FocusCaret (juce::Component* keyFocusOwner);
    ~FocusCaret() override;

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** True while the blink timer runs. */
    bool isBlinking() const { return blink.isTimerRunning(); }

private:
    struct Blink final : juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    };

    bool canShow() const;
    void onBlink();

    juce::Component* owner;
    Blink blink;
};
