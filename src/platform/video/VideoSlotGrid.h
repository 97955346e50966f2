#pragma once

#include "platform/video/VideoTakeSeams.h"
#include "platform/video/VideoTakeStats.h"

#include <functional>

/** Turns pictures that come when the window changes, at irregular moments, into a video track of
    constant frame rate. Time is cut into slots of 1/fps from the first picture on; each slot gets
    exactly one frame, the picture held when it is written, so a picture repeats until a newer one
    comes. The grid ticks three slots behind real time, so a picture up to three intervals late
    still finds its slot open, and the finish pads the track to the end of the take.

    Times are seconds on the pictures' clock. Runs on the take's worker thread only.
*/
class VideoSlotGrid
{
public:
    /** The writer outlives the grid; clockMs bounds the finish's padding. */
    VideoSlotGrid (MovieWriter& writer, int fps, std::function<double()> clockMs);

    /** A new picture taken at captureSeconds, handed over at nowSeconds. The first one fixes the
        movie's start (on the frame grid) and takes slot 0. */
    void addPicture (const juce::Image& picture, double captureSeconds, double nowSeconds);

    /** Writes the slots up to three behind nowSeconds with the held picture. */
    void tick (double nowSeconds);

    /** Pads the track to endSeconds (the movie ends where its audio ends when audioFrames is above
        0), within kFinishBudgetMs, releases the picture and logs the take's statistics. */
    VideoTakeStats::Ending finish (double nowSeconds, juce::int64 audioFrames, double sampleRate);

    /** A picture the hand-off replaced before the grid saw it. */
    void countLost (juce::int64 pictures);

    bool started() const { return sessionStarted; }
    /** The movie's start on the pictures' clock, valid once started. */
    double startSeconds() const { return sessionStartSeconds; }
    bool failed() const { return writerFailed; }
    const juce::String& failure() const { return writerError; }
    juce::int64 nextSlot() const { return nextSlotIndex; }
    const VideoTakeStats& stats() const { return counts; }

    /** The movie's start a first picture captured at captureSeconds gives: the frame grid's
        moment at or before it, so that every slot time is a whole number of frames. */
    double startFor (double captureSeconds) const;

    /** The slot a picture taken at a time belongs to: the last whose moment has come by then.
        The window's pictures are taken as each slot's moment comes, a little late when the
        machine is busy; rounding would put one over half a frame late a slot after its own,
        showing what happened up to two frames late. Valid once started. */
    juce::int64 slotForTime (double seconds) const;

    /** A time within this many frames before a slot's moment counts as the moment itself, so
        rounding in the clocks' arithmetic never puts a picture a slot early. */
    static constexpr double kOnTheGrid = 1.0e-6;

    static constexpr int kSlotsBehind = 3;
    static constexpr double kFinishBudgetMs = 250.0;
    static constexpr int kNotReadySleepMs = 2;

private:
    void appendThrough (juce::int64 lastSlot);
    bool appendAt (juce::int64 slot);

    MovieWriter& writer;
    const int fps;
    std::function<double()> clockMs;

    VideoTakeStats counts;
    bool sessionStarted = false;
    double sessionStartSeconds = 0.0;
    juce::Image held; // the newest picture, invalid before the first and after the finish
    bool heldPlaced = false;
    bool hasLastPicture = false;
    double lastPictureSeconds = 0.0;
    bool hasLastCallback = false;
    double lastCallbackSeconds = 0.0;
    juce::int64 nextSlotIndex = 0;
    bool writerFailed = false;
    juce::String writerError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoSlotGrid)
};
