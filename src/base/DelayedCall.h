#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Calls a function once after a delay, unless deleted first. In place of
    juce::Timer::callAfterDelay, whose call still pending when its owner goes (or the application
    quits) is never freed and may outlive what it calls. [[ message_thread ]] */
class DelayedCall final : private juce::Timer
{
public:
    DelayedCall (int delayMs, std::function<void()> toCall)
        : call (std::move (toCall))
    {
        startTimer (delayMs);
    }

private:
    void timerCallback() override
    {
        stopTimer();
        call();
    }

    std::function<void()> call;
};
