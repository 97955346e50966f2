#include "platform/CameraFrameSlot.h"

void CameraFrameSlot::publish (juce::Image newPicture)
{
    {
        const std::scoped_lock guard (lock);
        std::swap (picture, newPicture);
    }
    // The previous picture is released here, outside the lock, when no reader holds it.
    frames.fetch_add (1, std::memory_order_release);
}

void CameraFrameSlot::clear()
{
    juce::Image dropped;
    const std::scoped_lock guard (lock);
    std::swap (picture, dropped);
}

juce::Image CameraFrameSlot::latest() const
{
    const std::scoped_lock guard (lock);
    return picture;
}
