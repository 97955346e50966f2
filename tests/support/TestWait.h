#pragma once

#include <juce_events/juce_events.h>

/** Runs the message loop until the condition holds or the time is up; true when it held. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Runs every message posted so far: they are delivered in order, so once a marker posted now has
    run, so have they. */
inline bool runPostedMessages (int timeoutMs = 5000)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done]
                                     { *done = true; });
    return pumpMessagesUntil ([done]
                              { return *done; },
                              timeoutMs);
}
