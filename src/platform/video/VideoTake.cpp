#include "platform/video/VideoTake.h"

#include "base/TonariumLog.h"
#include "platform/video/VideoAudioTracks.h"
#include "platform/video/VideoSlotGrid.h"
#include "platform/video/VideoTakeTexts.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
constexpr juce::uint64 kDiskNoteBelowBytes = 20001000000ull;
} // namespace

VideoTake::VideoTake (Plan takePlan, std::unique_ptr<MovieWriter> movieWriter, VideoRecorder::PullAudio pull, Reports takeReports, std::function<double()> clock)
    : plan (std::move (takePlan))
    , writer (std::move (movieWriter))
    , pullAudio (std::move (pull))
    , reports (std::move (takeReports))
    , clockMs (std::move (clock))
{
    beganSeconds = clockMs() / 1000.0;
}

VideoTake::~VideoTake()
{
    // The last share may be the worker's own, after release() let it go.
    if (worker.joinable())
    {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

juce::String VideoTake::diskSpaceNote (juce::int64 freeBytes)
{
    // Unknown free space (negative) reads as plenty, as an unsigned count.
    if ((juce::uint64) freeBytes >= kDiskNoteBelowBytes)
        return {};
    return juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 only ")) + juce::String (freeBytes / 1000000) + " MB free on disk.";
}

void VideoTake::begin()
{
    worker = std::thread ([self = shared_from_this()]
                          { self->run(); });
}

void VideoTake::offer (const juce::Image& picture, double seconds, juce::int64 soundFrame, bool newNotes)
{
    if (stopRequested.load())
        return;
    handOff.put ({ picture, seconds, soundFrame, newNotes });
    wake.signal();
}

juce::int64 VideoTake::wallFrame (double seconds) const
{
    return (juce::int64) std::llround ((seconds - beganSeconds) * plan.movie.sampleRate);
}

void VideoTake::requestStop()
{
    stopRequested = true;
    wake.signal();
}

bool VideoTake::waitUntilFinished (int timeoutMs)
{
    return done.wait (timeoutMs);
}

void VideoTake::release()
{
    if (! worker.joinable())
        return;
    if (done.wait (0))
        worker.join();
    else
        worker.detach(); // it holds its own share and ends when the writer lets it
}

void VideoTake::run()
{
    const auto& movie = plan.movie;
    juce::String error;

    if (! writer->open (movie, error))
    {
        reports.error (error.isNotEmpty() ? error : VideoTakeTexts::cannotCreateFile);
        reports.finished (false, false);
        done.signal();
        return;
    }

    TonariumLog::write ("Video: take started -- " + juce::String (movie.width) + "x" + juce::String (movie.height) + " @ " + juce::String (movie.fps) + " fps, "
                        + plan.codecName + ", " + juce::String (movie.audioTracks) + " audio track(s), queue depth " + juce::String ((int) VideoPictureHandOff::kDepth) + ".");

    VideoSlotGrid grid (*writer, movie.fps, movie.sampleRate, clockMs);
    std::optional<VideoAudioTracks> audio;
    std::thread audioThread;
    if (plan.includeAudio && movie.audioTracks > 0)
    {
        audio.emplace (*writer, movie.audioTracks, movie.sampleRate, pullAudio);
        audioThread = std::thread ([this, &audio]
                                   { runAudio (*audio); });
    }
    const auto soundNow = [this, &audio]
    { return audio.has_value() ? audio->framesPulled() : wallFrame (clockMs() / 1000.0); };

    const double gridIntervalMs = 1000.0 / movie.fps;
    const double start = clockMs();
    double nextGrid = start + gridIntervalMs;
    // Without a cap there is no size to check: the loop sleeps until the grid's next slot.
    double nextSize = plan.cap.applies() ? start + VideoSizeCap::kCheckMs : std::numeric_limits<double>::infinity();
    bool capped = false;
    juce::String failure;

    while (! stopRequested.load())
    {
        grid.countLost (handOff.takeReplaced());
        VideoPictureHandOff::Offer offered;
        while (handOff.take (offered))
        {
            const auto frame = offered.soundFrame >= 0 ? offered.soundFrame : juce::jmax ((juce::int64) 0, wallFrame (offered.seconds));
            // The audio thread drops the pre-roll as soon as the start is known, before the first
            // picture is encoded (a real encoder's first frame can take tens of milliseconds).
            if (! grid.started() && ! grid.failed())
            {
                movieStartFrame = frame;
                movieStarted = true;
                audioWake.signal();
            }
            grid.addPicture (offered.picture, frame, offered.seconds, clockMs() / 1000.0);
        }

        auto now = clockMs();
        if (now >= nextGrid)
        {
            grid.tick (soundNow());
            nextGrid += gridIntervalMs;
            if (nextGrid <= now) // fell behind: the next tick catches up on every slot at once
                nextGrid = now + gridIntervalMs;
        }
        if (plan.cap.applies() && now >= nextSize)
        {
            if (plan.cap.reached (writer->bytesWritten()))
            {
                capped = true;
                break;
            }
            nextSize = now + VideoSizeCap::kCheckMs;
        }

        if (grid.failed() || audioFailed.load())
            break;

        // Sleeps until the next deadline, rounded up to a whole millisecond, so the loop never
        // spins through the last fraction of one.
        now = clockMs();
        if (const auto wait = juce::jmin (nextGrid, nextSize) - now; wait > 0.0)
            wake.wait ((int) std::ceil (wait));
    }

    // The audio thread takes the audio up to the stop, so the last pictures, which already reach
    // it, are not cut; the track's padding needs its full length.
    audioStopRequested = true;
    audioWake.signal();
    if (audioThread.joinable())
        audioThread.join();
    if (grid.failed())
        failure = grid.failure();
    else if (audio.has_value() && audio->failed())
        failure = audio->failure();

    // A picture still waiting missed the take.
    grid.countLost (handOff.takeReplaced());
    VideoPictureHandOff::Offer late;
    while (handOff.take (late))
        grid.countLost (1);

    if (failure.isNotEmpty())
    {
        grid.finish (grid.startFrame(), false);
        // Closing the broken file frees its encoders and, once the user removes it, its disk
        // space at once rather than at the next take.
        juce::String ignored;
        writer->finish (ignored);
        writer.reset();
        endBroken (failure, grid.nextSlot() > 0, capped);
        return;
    }

    // The movie ends where its sound ends; without sound, at the stop.
    const bool soundEnds = audio.has_value() && audio->framesAppended() > 0;
    grid.finish (soundEnds ? grid.startFrame() + audio->framesAppended() : wallFrame (clockMs() / 1000.0), soundEnds);
    const auto standIns = grid.stats().standIns;

    // The last slot reaches up to a frame past the sound's end: the sound is padded with silence
    // to the pictures' end, so the two tracks end together.
    if (audio.has_value() && grid.nextSlot() > 0)
        audio->padTo ((juce::int64) std::llround ((double) grid.nextSlot() * movie.sampleRate / movie.fps));

    bool finishedWhole = writer->finish (error);
    if (finishedWhole && audio.has_value() && audio->failed())
    {
        finishedWhole = false;
        error = audio->failure();
    }
    writer.reset();

    // A take stopped before its first picture holds no movie: nothing to announce or keep.
    const bool hasFrames = grid.nextSlot() > 0;
    if (! finishedWhole)
    {
        endBroken (error, hasFrames, capped);
        return;
    }
    if (! hasFrames)
        movie.file.deleteFile();
    // A whole file with frames that lack their own pictures, during the take or at its end, is
    // kept, and the user is told so in place of the success.
    if (hasFrames && standIns > 0)
        reports.error (VideoTakeTexts::picturesDropped (standIns));
    reports.finished (hasFrames, capped);
    done.signal();
}

void VideoTake::endBroken (const juce::String& reason, bool recordedFrames, bool capped)
{
    const auto& file = plan.movie.file;
    const bool kept = recordedFrames && file.getSize() > 0;
    if (! kept)
        file.deleteFile();
    reports.error (VideoTakeTexts::writeFailed (reason, file.getParentDirectory().getBytesFreeOnVolume(), file, kept));
    reports.finished (false, capped);
    done.signal();
}

void VideoTake::runAudio (VideoAudioTracks& audio)
{
    for (;;)
    {
        const bool stopping = audioStopRequested.load();
        if (movieStarted.load())
            audio.startAt (movieStartFrame.load());
        audio.tick();

        if (audio.failed())
        {
            audioFailed = true;
            wake.signal();
            return;
        }
        if (stopping)
            return;
        audioWake.wait ((int) kAudioTickMs);
    }
}
