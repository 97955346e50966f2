#include "platform/video/VideoPictureHandOff.h"

void VideoPictureHandOff::put (const juce::Image& picture, double seconds)
{
    juce::Image old;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (waiting.isValid())
            ++replaced;
        old = std::exchange (waiting, picture);
        waitingSeconds = seconds;
    }
    // old is released outside the lock: it may be the last reference to its pixels.
}

bool VideoPictureHandOff::take (juce::Image& picture, double& seconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! waiting.isValid())
        return false;
    picture = std::exchange (waiting, juce::Image());
    seconds = waitingSeconds;
    return true;
}

juce::int64 VideoPictureHandOff::takeReplaced()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (replaced, (juce::int64) 0);
}
