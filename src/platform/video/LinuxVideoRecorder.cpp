/*
 * Turns a recording request into a running take and takes it down again. start first ends any
 * earlier take, then fills in the settings, gets a frame source and a writer from the two
 * factories, and builds a VideoTake that owns the writer. Pictures reach the take through the
 * source's callback, which holds it only weakly; errors and the take's end come back through the
 * message queue. source, take and takeNumber are set only once the source has started, so a start
 * that fails past the null check leaves the recorder idle.
 */
#include "platform/video/LinuxVideoRecorder.h"

#include "platform/video/VideoCaptureGeometry.h"
#include "platform/video/VideoTake.h"
#include "platform/video/VideoTakeTexts.h"

#include <juce_events/juce_events.h>

namespace
{
juce::String codecName (const VideoRecorder::Config& config)
{
    // alphaCodec counts only with the alpha channel on; there, every value but 1 gives ProRes.
    if (! config.alphaChannel)
        return "H.264";
    return config.alphaCodec == 1 ? "HEVC with alpha" : "ProRes 4444";
}

double clockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

LinuxVideoRecorder::LinuxVideoRecorder (FrameSourceFactory frameSources, MovieWriterFactory movieWriters)
    : makeFrameSource (std::move (frameSources))
    , makeMovieWriter (std::move (movieWriters))
{
}

LinuxVideoRecorder::~LinuxVideoRecorder()
{
    // The wait comes first because it still needs the recorder. Calls the take posted meanwhile
    // run later on this same thread, find alive false and return before they touch the dead
    // pointer.
    stopAndWait();
    alive->store (false);
}

VideoRecorder::Config LinuxVideoRecorder::normalised (Config config)
{
    if (config.fps < 1)
        config.fps = kDefaultFps;
    if (config.audioSampleRate <= 0.0)
        config.audioSampleRate = kDefaultSampleRate;
    // Zero and negative counts also become one track; start drops the tracks altogether when audio
    // is not included.
    if (config.numAudioTracks < 2)
        config.numAudioTracks = 1;
    if (config.titleBarPoints < 1)
        config.titleBarPoints = 0;
    if (config.audioBitrateBps < 1)
        config.audioBitrateBps = kDefaultAudioBitrateBps;
    return config;
}

MovieWriter::Container LinuxVideoRecorder::containerFor (const Config& config)
{
    // Only the exact lower-case extension asks for MPEG-4; alpha needs QuickTime's codecs.
    if (! config.alphaChannel && config.output.getFileExtension() == ".mp4")
        return MovieWriter::Container::mpeg4;
    return MovieWriter::Container::quickTime;
}

bool LinuxVideoRecorder::start (void* nativeView, const Config& requested, PullAudio pullAudio, ErrorCallback onError, StoppedCallback onStopped)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (nativeView == nullptr)
        return false;

    // A null view has returned by now without disturbing a running take; from here the earlier
    // take is over even if this start fails.
    stopAndWait();

    // Calls onError directly, before start returns, whereas errors of a running take are posted.
    const auto fail = [&onError] (const juce::String& message)
    {
        if (onError != nullptr)
            onError (message);
        return false;
    };

    const auto config = normalised (requested);
    auto frameSource = makeFrameSource != nullptr ? makeFrameSource (nativeView) : nullptr;
    VideoFrameSource::Geometry window;
    if (frameSource == nullptr || ! frameSource->geometry (window))
        return fail (VideoTakeTexts::noWindow);

    auto writer = makeMovieWriter != nullptr ? makeMovieWriter() : nullptr;
    if (writer == nullptr)
        return fail (VideoTakeTexts::cannotCreateFile);

    const auto geometry = VideoCaptureGeometry::of (window, config.titleBarPoints, config.maxShortSidePx);

    VideoTake::Plan plan;
    auto& movie = plan.movie;
    movie.file = config.output;
    movie.container = containerFor (config);
    movie.width = geometry.outWidth;
    movie.height = geometry.outHeight;
    movie.fps = config.fps;
    movie.alpha = config.alphaChannel;
    movie.alphaCodec = config.alphaCodec;
    movie.videoBitrateBps = juce::jmax (0, config.videoBitrateBps);
    movie.audioTracks = config.includeAudio ? config.numAudioTracks : 0;
    movie.sampleRate = config.audioSampleRate;
    movie.audioBitrateBps = config.audioBitrateBps;
    for (int t = 1; t <= movie.audioTracks; ++t)
        movie.trackTitles.add ("Tonarium T" + juce::String (t));
    plan.includeAudio = config.includeAudio;
    plan.cap.maxFileBytes = config.maxFileBytes;
    plan.codecName = codecName (config);

    // The take reports on its worker; both reports travel to the message thread and arrive only
    // while this recorder lives.
    VideoTake::Reports reports;
    // Captures the shared flag rather than the recorder, so the report may still be called after
    // the recorder is gone.
    reports.error = [token = alive, onError] (const juce::String& message)
    {
        juce::MessageManager::callAsync ([token, onError, message]
                                         {
                                             if (token->load() && onError != nullptr)
                                                 onError (message); });
    };

    // The number tells a late report from a current one: if take 1's end is still queued when take
    // 2 starts, takeEnded (1) finds takeNumber 2 and leaves the new source running.
    const int number = ++takesStarted;
    reports.finished = [token = alive, recorder = this, ended = number, onStopped, file = config.output] (bool completed, bool capped)
    {
        juce::MessageManager::callAsync ([token, recorder, ended, onStopped, file, completed, capped]
                                         {
                                             // Read when the call runs, not when it is posted,
                                             // since the recorder may be destroyed in between.
                                             if (! token->load())
                                                 return;
                                             recorder->takeEnded (ended);
                                             if (onStopped != nullptr)
                                                 onStopped (file, completed, capped); });
    };
    auto newTake = std::make_shared<VideoTake> (std::move (plan), std::move (writer), std::move (pullAudio), std::move (reports), clockMs);

    juce::String error;
    const std::weak_ptr<VideoTake> target = newTake;
    // The picture was painted just now, so the music it shows is the one the engine tells of now.
    const auto onPicture = [target, place = config.pictureSoundFrame, newNotes = config.pictureShowsNewNotes] (const juce::Image& picture, double seconds)
    {
        if (auto t = target.lock())
        {
            // Without a pictureSoundFrame callback the take gets -1 as the picture's sound frame.
            const auto frame = place != nullptr ? place() : -1;
            t->offer (picture, seconds, frame, newNotes != nullptr && newNotes());
        }
    };
    // The take begins only after the source has started, so a failure here drops a take that never
    // ran.
    if (! frameSource->start (geometry.areaPoints, geometry.outWidth, geometry.outHeight, config.fps, config.alphaChannel, onPicture, error))
        return fail (error.isNotEmpty() ? error : VideoTakeTexts::cannotStartCapture);

    source = std::move (frameSource);
    take = std::move (newTake);
    takeNumber = number;
    take->begin();
    return true;
}

void LinuxVideoRecorder::stopSource()
{
    if (source == nullptr)
        return;
    source->stop();
    source.reset();
}

// Only the source goes; the take object stays until stopAndWait releases it.
void LinuxVideoRecorder::takeEnded (int ended)
{
    // A take that stopped itself (size cap, failure) no longer needs its pictures.
    if (take != nullptr && takeNumber == ended)
        stopSource();
}

// Returns without waiting for the file. The take stays held so that a later stopAndWait can still
// wait for it.
void LinuxVideoRecorder::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopSource();
    if (take != nullptr)
        take->requestStop();
}

void LinuxVideoRecorder::stopAndWait()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stop();
    // Makes a second call harmless, so start and the destructor need not know whether a take
    // exists.
    if (take == nullptr)
        return;
    take->waitUntilFinished (kFinishWaitMs);
    take->release();
    take.reset();
}
