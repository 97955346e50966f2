#pragma once

#include "support/Instrumented.h"

#include <juce_events/juce_events.h>

/** How long a test waits by default for what should come at once: only a failure waits it out,
    and a starved run at nice 19, instrumented or not, has taken longer than 5 s. */
constexpr int kTestWaitMs = Instrumented::scaledMs (15000);

/** Runs the message loop until the condition holds or the time is up; true when it held. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int timeoutMs = kTestWaitMs)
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
inline bool runPostedMessages (int timeoutMs = kTestWaitMs)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done]
                                     { *done = true; });
    return pumpMessagesUntil ([done]
                              { return *done; },
                              timeoutMs);
}
