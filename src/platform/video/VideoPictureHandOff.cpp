/*
 * Keeps offers in a mutex-guarded queue that put trims past its limit, take empties from the
 * front, and takeReplaced reports on.
 */
#include "platform/video/VideoPictureHandOff.h"

void VideoPictureHandOff::put (const Offer& offer)
{
    Offer old;
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting.push_back (offer);
        if (waiting.size() > kDepth)
        {
            // The search leaves out the offer just added: with newNotes true, false, true, true,
            // false, the second goes, not the fifth.
            auto drop = std::find_if (waiting.begin(), waiting.end() - 1, [] (const Offer& o)
                                      { return ! o.newNotes; });
            if (drop == waiting.end() - 1)
                drop = waiting.begin();
            old = std::move (*drop);
            waiting.erase (drop);
            ++replaced;
        }
    }
    // old is released outside the lock: it may be the last reference to its pixels.
}

bool VideoPictureHandOff::take (Offer& offer)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (waiting.empty())
        return false;
    offer = std::move (waiting.front());
    waiting.pop_front();
    return true;
}

juce::int64 VideoPictureHandOff::takeReplaced()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Reading and zeroing under one lock puts each drop in exactly one call's count.
    return std::exchange (replaced, (juce::int64) 0);
}
