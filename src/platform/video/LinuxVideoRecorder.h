#pragma once

#include "platform/VideoRecorder.h"
#include "platform/video/VideoTakeSeams.h"

#include <atomic>
#include <functional>
#include <memory>

class VideoTake;

/** Records takes of the application's window through two seams: a frame source that pictures the
    window behind the native view, and a movie writer. Each take runs on threads of its own
    (VideoTake); this class starts and stops takes on the message thread and posts their ends back
    to it, guarded so that nothing arrives once the recorder is gone.
*/
class LinuxVideoRecorder final : public VideoRecorder
{
public:
    /** The frame source of the window behind a native view; null when there is none. */
    using FrameSourceFactory = std::function<std::unique_ptr<VideoFrameSource> (void* nativeView)>;
    using MovieWriterFactory = std::function<std::unique_ptr<MovieWriter>()>;

    LinuxVideoRecorder (FrameSourceFactory makeFrameSource, MovieWriterFactory makeMovieWriter);

    /** Waits for a take's file like stopAndWait. [[ message_thread ]] */
    ~LinuxVideoRecorder() override;

    /** Waits for an earlier take's file first (stopAndWait). [[ message_thread ]] */
    bool start (void* nativeView, const Config& config, PullAudio pullAudio, ErrorCallback onError, StoppedCallback onStopped) override;
    void stop() override;

    /** Stops a take and waits for its file, at most kFinishWaitMs. [[ message_thread ]] */
    void stopAndWait();

    /** The take settings a Config stands for, its defaults filled in. */
    static Config normalised (Config config);
    static MovieWriter::Container containerFor (const Config& config);

    static constexpr int kFinishWaitMs = 5000;
    static constexpr int kDefaultFps = 60;
    static constexpr double kDefaultSampleRate = 48000.0;
    static constexpr int kDefaultAudioBitrateBps = 256000;

private:
    void stopSource();
    void takeEnded (int number);

    FrameSourceFactory makeFrameSource;
    MovieWriterFactory makeMovieWriter;
    std::unique_ptr<VideoFrameSource> source;
    std::shared_ptr<VideoTake> take;
    int takeNumber = 0; // of the current take
    int takesStarted = 0;
    // Read by the calls a take posts to the message thread: false once the recorder is gone.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxVideoRecorder)
};
