#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A one-line message bubble with a green tick. The record overlay writes `message`, shows it
    and starts the timer with the display time; when that runs out the toast hides, fading out
    over 250 ms on a proxy image when it is on screen. Draws only. [[ message_thread ]]
*/
class Toast : public juce::Component,
              public juce::Timer
{
public:
    static constexpr int kFadeMs = 250;

    Toast();
    ~Toast() override;

    juce::String message;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
