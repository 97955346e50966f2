#pragma once

#include <juce_graphics/juce_graphics.h>

#include <mutex>

/** Passes window pictures from the message thread to a take's worker: one place, the newest
    picture wins and a picture replaced before the worker took it counts as lost. The lock is held
    only to swap an image reference, never while encoding. [[ any_thread ]]
*/
class VideoPictureHandOff
{
public:
    /** A picture, when it was painted (seconds on the wall clock) and where in the take's sound it
        belongs (negative when unknown). */
    struct Offer
    {
        juce::Image picture;
        double seconds = 0.0;
        juce::int64 soundFrame = -1;
    };

    /** Offers a picture; wakes nobody, the caller does that. */
    void put (const Offer& offer);

    /** Moves the waiting picture out; false when there is none. */
    bool take (Offer& offer);

    /** Pictures replaced since the last call. */
    juce::int64 takeReplaced();

private:
    std::mutex lock;
    Offer waiting;
    juce::int64 replaced = 0;
};
