#pragma once

#include "platform/VideoRecorder.h"
#include "platform/video/VideoPictureHandOff.h"
#include "platform/video/VideoSizeCap.h"
#include "platform/video/VideoTakeSeams.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class VideoAudioTracks;

/** One video take on a worker thread of its own: opens the movie, turns the pictures handed over
    into the constant-frame-rate track, watches the size cap, and at the end pads the track,
    finishes the file and reports. The audio tracks are pulled and written on a second thread the
    worker starts and joins, so a slow picture never holds up the sound (the engine keeps only a
    little of it). The sound is the take's clock: each picture goes where in the sound it belongs,
    and the slots are written as the sound comes, so the pictures follow the sound wherever the
    device ran slow or stopped.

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

    /** A new picture of the window, its capture time in seconds and the frame of the take's
        sound it belongs at (negative: unknown, placed by its capture time); newNotes when it is
        the first to show the notes it shows. [[ any_thread ]] */
    void offer (const juce::Image& picture, double seconds, juce::int64 soundFrame, bool newNotes = false);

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
    void runAudio (VideoAudioTracks& audio);

    /** Where the take's sound stands at a moment of the wall clock, for takes without sound
        or pictures without a place in it. */
    juce::int64 wallFrame (double seconds) const;

    /** Reports a take whose file could not be written whole: the error names the file, kept when
        it holds what was recorded, and the take ends as not completed. */
    void endBroken (const juce::String& reason, bool recordedFrames, bool capped);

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

    double beganSeconds = 0.0; // the take's start on the wall clock

    // Between the worker and its audio thread: the movie's start once the first picture fixed it,
    // and the audio's stop and failure.
    std::atomic<bool> movieStarted { false };
    std::atomic<juce::int64> movieStartFrame { 0 };
    std::atomic<bool> audioStopRequested { false };
    std::atomic<bool> audioFailed { false };
    juce::WaitableEvent audioWake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoTake)
};
