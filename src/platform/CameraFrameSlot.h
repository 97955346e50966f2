#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>

/** The latest picture of a capture and the count of pictures published, shared between the
    capture's frame thread (publish) and the message thread (read). The lock is held only to swap
    or copy the image reference; a published picture is never changed again. [[ any_thread ]]
*/
class CameraFrameSlot
{
public:
    /** Makes `picture` the latest, then counts it. */
    void publish (juce::Image picture);

    /** Drops the latest picture; the count stays. */
    void clear();

    juce::Image latest() const;
    juce::uint64 count() const noexcept { return frames.load (std::memory_order_acquire); }

private:
    mutable std::mutex lock;
    juce::Image picture;
    std::atomic<juce::uint64> frames { 0 };
};
