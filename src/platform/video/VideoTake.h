#pragma once

#include "platform/VideoRecorder.h"
#include "platform/video/VideoPictureHandOff.h"
#include "platform/video/VideoSizeCap.h"
#include "platform/video/VideoTakeSeams.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** One video take on its own worker thread: opens the movie, turns the pictures handed over into
    the constant-frame-rate track, pulls the audio tracks, watches the size cap, and at the end pads
    the track, finishes the file and reports.

    Pictures come through offer() (any thread); the reports are called on the worker, error at most
    once and then finished exactly once, after which waitUntilFinished returns true. The owner
    posts them on. Shared so that a worker that outlives its owner's wait keeps what it uses.
*/
class VideoTake : public std::enable_shared_from_this<VideoTake>
{
public:
    struct Plan
    {
        MovieWriter::Settings movie;
        bool includeAudio = true;
        VideoSizeCap cap;
        juce::String codecName; // for the log
    };

    struct Reports
    {
        std::function<void (const juce::String& message)> error;
        std::function<void (bool completed, bool stoppedAtSizeCap)> finished;
    };

    /** clockMs reads the pictures' clock (Time::getMillisecondCounterHiRes) in milliseconds. */
    VideoTake (Plan plan, std::unique_ptr<MovieWriter> writer, VideoRecorder::PullAudio pullAudio, Reports reports, std::function<double()> clockMs);
    ~VideoTake();

    /** Starts the worker. */
    void begin();

    /** A new picture of the window and its capture time in seconds. [[ any_thread ]] */
    void offer (const juce::Image& picture, double seconds);

    /** Ends the take soon; harmless when ending already. [[ any_thread ]] */
    void requestStop();

    /** True once the file is finished or abandoned and reported. */
    bool waitUntilFinished (int timeoutMs);

    /** Lets go of the worker: joined when finished, else left to end on its own. */
    void release();

    /** " — only N MB free on disk." below about 20 GB free, else empty. */
    static juce::String diskSpaceNote (juce::int64 freeBytes);

    static constexpr double kAudioTickMs = 8.0;

private:
    void run();

    Plan plan;
    std::unique_ptr<MovieWriter> writer;
    VideoRecorder::PullAudio pullAudio;
    Reports reports;
    std::function<double()> clockMs;
    VideoPictureHandOff handOff;
    juce::WaitableEvent wake;
    juce::WaitableEvent done { true }; // set once reported
    std::atomic<bool> stopRequested { false };
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoTake)
};
