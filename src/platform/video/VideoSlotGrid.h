#pragma once

#include "platform/video/VideoTakeSeams.h"
#include "platform/video/VideoTakeStats.h"

#include <deque>
#include <functional>

/** Turns pictures that come when the window changes, at irregular moments, into a video track of
    constant frame rate that follows the take's sound. Every picture carries the frame of the
    take's sound it belongs at; the first fixes the movie's start, and from there the sound is cut
    into slots of 1/fps. Each slot gets exactly one frame: the newest picture whose place is nearest
    that slot or earlier, so a picture repeats until a newer one comes and, of two for one slot,
    only the newer shows. Pictures come in the order of their places, so a slot is written once a
    picture from past it has come; however late the window's pictures are handed over, each finds
    its slot open. Only when none comes (the window stopped painting) is a slot written without,
    kLongestWaitSeconds of sound after it. The finish pads the track to the end of the sound.

    A new picture the writer cannot take yet (its encoder is behind) keeps its slot open while
    the slots waiting fit in kMaxPending; past that the oldest slot repeats the last picture the
    writer took and the new picture waits for the next one. So the track always covers the sound
    but for a bounded backlog, a passing delay costs no picture, and while the encoder stays
    behind the pictures it could not take are dropped as they come, spread through the take, and
    counted (encoderDropped). At the finish the last pictures wait for the encoder
    kFinishBudgetMs at most; the slots left then repeat the last picture it took, so the track
    ends with the sound. Every slot that shows the picture before in place of its own is counted
    (standIns): the take warns of them.

    Sound frames count from the take's first; times in seconds (the wall clock) serve only the
    statistics. Runs on the take's worker thread only.
*/
class VideoSlotGrid
{
public:
    /** The writer outlives the grid; clockMs bounds the finish's padding. */
    VideoSlotGrid (MovieWriter& writer, int fps, double sampleRate, std::function<double()> clockMs);

    /** A new picture that belongs at soundFrame, painted at captureSeconds and handed over at
        nowSeconds. The first one fixes the movie's start and takes slot 0. The newest picture
        handed over again (the same pixels) is no new one: it says only that the window still
        shows it at soundFrame. */
    void addPicture (const juce::Image& picture, juce::int64 soundFrame, double captureSeconds, double nowSeconds);

    /** The sound has reached soundNow: writes every slot a picture has come from past, or that the
        sound has gone kLongestWaitSeconds past. */
    void tick (juce::int64 soundNow);

    /** Writes the slots up to endFrame (where the sound ends when soundEnds, else the take's end)
        within kFinishBudgetMs, releases the pictures and logs the take's statistics. */
    VideoTakeStats::Ending finish (juce::int64 endFrame, bool soundEnds);

    /** A picture the hand-off replaced before the grid saw it. */
    void countLost (juce::int64 pictures);

    bool started() const { return sessionStarted; }
    /** The sound frame the movie starts at, valid once started. */
    juce::int64 startFrame() const { return movieStart; }
    bool failed() const { return writerFailed; }
    const juce::String& failure() const { return writerError; }
    juce::int64 nextSlot() const { return nextSlotIndex; }
    const VideoTakeStats& stats() const { return counts; }

    /** The slot nearest a sound frame (halves go to the later slot). Valid once started. */
    juce::int64 slotFor (juce::int64 soundFrame) const;

    static constexpr double kLongestWaitSeconds = 1.0;
    /** Pictures waiting for their slots at most; more (the sound held up) fold into the held one.
        As many slots wait for a writer that takes no new picture before they repeat the last. */
    static constexpr size_t kMaxPending = 16;
    static constexpr double kFinishBudgetMs = 250.0;
    static constexpr int kNotReadySleepMs = 2;

private:
    struct Pending
    {
        juce::Image picture;
        juce::int64 slot = 0;
    };

    /** The sound frame from which no picture can still come for a slot. */
    double slotClosesAt (juce::int64 slot) const;
    /** The oldest waiting picture becomes the held one; a held one no slot showed is lost. */
    void holdOldestPending();
    /** What a slot whose own picture the writer has not taken does: stays open while the writer
        takes no new picture (wait), repeats the last picture written then (repeat), or repeats it
        without the new picture being offered (repeatOnly). */
    enum class Behind
    {
        wait,
        repeat,
        repeatOnly
    };

    /** Takes the pictures due by slot into the held one, then writes the slot with it, or as
        behind says when the writer is behind. A repeat in place of the slot's own picture counts
        as a stand-in. False when the slot stays open or the writer failed. */
    bool writeSlot (juce::int64 slot, Behind behind);
    bool appendAt (juce::int64 slot, const juce::Image& picture);
    /** The held picture goes without ever showing. */
    void dropHeld();

    MovieWriter& writer;
    const int fps;
    const double sampleRate;
    std::function<double()> clockMs;

    VideoTakeStats counts;
    bool sessionStarted = false;
    juce::int64 movieStart = 0;
    std::deque<Pending> pending; // in slot order, one per slot
    juce::Image held;            // the picture the slots repeat, invalid before the first
    bool heldPlaced = false;
    bool heldRefused = false; // the writer would not take it for a slot yet
    juce::Image shown;        // the last picture the writer took
    bool hasLastPicture = false;
    juce::int64 lastPictureFrame = 0;
    double lastPictureSeconds = 0.0;
    bool hasLastCallback = false;
    double lastCallbackSeconds = 0.0;
    juce::int64 soundReached = 0;
    juce::int64 nextSlotIndex = 0;
    bool writerFailed = false;
    juce::String writerError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoSlotGrid)
};
