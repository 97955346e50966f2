#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A message bubble (one line, or up to kMaxLines when the text is wider than the toast may be) with a green tick, or for a warning an amber exclamation mark (what
    failed or was cut short must not look like success). The record overlay writes `message`, shows it
    and starts the timer with the display time; when that runs out the toast hides, fading out
    over 250 ms on a proxy image when it is on screen. Draws only. [[ message_thread ]]
*/
class Toast : public juce::Component,
              public juce::Timer
{
public:
    static constexpr int kFadeMs = 250;
    /** The text starts right of the mark and ends short of the right edge by this much in all. */
    static constexpr int kTextInset = 42;
    static constexpr int kMaxLines = 3;
    /** What each line past the first adds to the toast's height. */
    static constexpr int kLineHeight = 17;

    Toast();
    ~Toast() override;

    juce::String message;
    bool warning = false;

    static constexpr juce::uint32 kTickColour = 0xFF3DDC8Au;
    static constexpr juce::uint32 kWarningColour = 0xFFF5A524u;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
