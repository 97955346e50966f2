#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Runs the message loop until a counter of processed audio blocks has grown by numBlocks; false
    when it stood still for 10 s (the device stopped calling). After each turn of the loop,
    eachTurn hears how many blocks have been played since the call. */
inline bool playBlocks (const std::atomic<int>& blocks, int numBlocks, const std::function<void (int played)>& eachTurn = {})
{
    constexpr juce::uint32 kStillMs = 10000;
    const int start = blocks.load();
    const int target = start + numBlocks;
    int last = start;
    auto lastChange = juce::Time::getMillisecondCounter();
    while (blocks.load() < target)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        if (blocks.load() != last)
        {
            last = blocks.load();
            lastChange = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - lastChange > kStillMs)
            return false;
        if (eachTurn)
            eachTurn (last - start);
    }
    return true;
}
