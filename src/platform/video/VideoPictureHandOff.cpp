#include "platform/video/VideoPictureHandOff.h"

void VideoPictureHandOff::put (const Offer& offer)
{
    Offer old;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (waiting.picture.isValid())
            ++replaced;
        old = std::exchange (waiting, offer);
    }
    // old is released outside the lock: it may be the last reference to its pixels.
}

bool VideoPictureHandOff::take (Offer& offer)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! waiting.picture.isValid())
        return false;
    offer = std::exchange (waiting, Offer());
    return true;
}

juce::int64 VideoPictureHandOff::takeReplaced()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (replaced, (juce::int64) 0);
}
