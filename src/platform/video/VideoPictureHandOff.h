#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <mutex>

/** Passes window pictures from the message thread to a take's worker, in order: a worker held
    up by its encoder still gets every picture, each with its place in the sound (the first to
    show a new chord must not be lost to a later one). Past kDepth waiting, one is dropped and
    counted as lost: the oldest that shows no new notes, so that a chord's first picture, which
    goes where the chord sounds, is kept; the oldest of all only when every one shows new notes
    (the newest, just come, is never dropped). The lock is held only to move image references,
    never while encoding. [[ any_thread ]]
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
        bool newNotes = false; // the first picture to show the notes it shows
    };

    /** Offers a picture; wakes nobody, the caller does that. */
    void put (const Offer& offer);

    static constexpr size_t kDepth = 4;

    /** Moves the oldest waiting picture out; false when there is none. */
    bool take (Offer& offer);

    /** Pictures dropped since the last call. */
    juce::int64 takeReplaced();

private:
    std::mutex lock;
    std::deque<Offer> waiting;
    juce::int64 replaced = 0;
};
