// The processor's side of video takes: the start with its checks, and the callbacks the recorder
// reports through.

#include "engine/PluginProcessor.h"

#include "base/TonariumLog.h"
#include "engine/VideoTakePlan.h"
#include "platform/VideoRecorder.h"

#include <array>

bool AudioPluginAudioProcessor::hasVideoRecorder()
{
    if (videoRecorder == nullptr)
        videoRecorder = videoSeams.makeVideoRecorder != nullptr ? videoSeams.makeVideoRecorder() : VideoRecorder::create();
    return videoRecorder != nullptr;
}

void AudioPluginAudioProcessor::reportVideoError (const juce::String& text)
{
    TonariumLog::write ("Video capture failed: " + text);
    {
        const juce::ScopedLock guard (videoTake.videoLock);
        videoTake.videoError = text;
        videoTake.videoErrorExplained = true;
    }
    videoTake.videoErrorPending = true;
}

bool AudioPluginAudioProcessor::startVideoRecording (void* nativeView, int titleBarPoints)
{
    auto& take = videoTake;

    if (take.videoRecording.load())
        return true;

    if (nativeView == nullptr)
    {
        reportVideoError ("No window to record. Try again once the Tonarium window is on screen.");
        return false;
    }

    if (! hasVideoRecorder())
    {
        reportVideoError ("Video recording isn't available on this system.");
        return false;
    }

    const auto& video = settings.video;
    const auto ids = VideoTakePlan::alphaCodecIds();
    const int trackCount = juce::jmax (1, recordTracks.activeRecordTrackCount);
    const auto budget = videoBudgetBitrateBps();

    auto config = VideoTakePlan::makeConfig (video, ids, preparedSampleRate, trackCount, titleBarPoints, budget);
    const auto folder = getVideoSaveDir();
    folder.createDirectory();
    config.output = VideoTakePlan::outputFile (folder, video, ids, videoSeams.videoClock != nullptr ? videoSeams.videoClock() : juce::Time::getCurrentTime());
    take.videoAudioTracks = config.numAudioTracks;
    take.videoSizeLimitHit = false;

    const auto freeBytes = videoSeams.bytesFreeOn != nullptr ? videoSeams.bytesFreeOn (folder) : folder.getBytesFreeOnVolume();
    const auto perMinute = VideoTakePlan::bytesPerMinute (video, ids, budget);

    switch (VideoTakePlan::judgeDisk (freeBytes, perMinute))
    {
        case VideoTakePlan::DiskVerdict::refused:
            reportVideoError (VideoTakePlan::diskFloorMessage (freeBytes));
            TonariumLog::write (VideoTakePlan::diskFloorLogLine (freeBytes, folder));
            return false;
        case VideoTakePlan::DiskVerdict::low:
            TonariumLog::write (VideoTakePlan::lowDiskLogLine (freeBytes, folder, perMinute));
            break;
        case VideoTakePlan::DiskVerdict::unknown:
        case VideoTakePlan::DiskVerdict::enough:
            break;
    }

    take.videoReadFrame = take.videoAudioRing.totalFrames.load();
    take.beginTakeAt (take.videoReadFrame.load());
    take.videoErrorPending = false;
    {
        // A take that ends without writing must not announce the previous take's file again.
        const juce::ScopedLock guard (take.videoLock);
        take.videoFinishedFile = {};
    }
    take.videoRecording = true;
    const int id = ++take.videoTakeId;

    // Each picture goes where the music it shows was in the take's sound.
    config.pictureSoundFrame = [this, token = alive, id]() -> juce::int64
    { return token->load() && videoTake.videoTakeId.load() == id ? videoTake.pictureFrame() : -1; };
    config.pictureShowsNewNotes = [this, token = alive]
    { return token->load() && videoTake.pictureShowedNewNotes(); };

    // Where the last loss reported ends: a reader still catching up to it loses no news.
    auto pullAudio = [this, token = alive, id, silentUntil = std::make_shared<juce::int64> (0)] (float* dest, int frames) -> int
    {
        if (! token->load())
            return 0;

        // A device restart replaces the ring's storage only once no pull is inside; an older
        // take still ending reads nothing of the new one's ring.
        if (! videoTake.enterReader())
            return 0;
        const struct Leave
        {
            VideoTakeAudio& take;
            ~Leave() { take.leaveReader(); }
        } leave { videoTake };
        if (videoTake.videoTakeId.load() != id)
            return 0;

        auto& ring = videoTake.videoAudioRing;
        const int channels = 2 * juce::jlimit (1, VideoTakeAudio::kRingChannels / 2, videoTake.videoAudioTracks.load());
        const auto written = ring.totalFrames.load (std::memory_order_acquire);
        auto readFrame = videoTake.videoReadFrame.load();
        const int count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, frames), written - readFrame);

        // Frames the ring no longer holds (a reader that fell a whole ring behind, or frames the
        // writer lapped while they were copied) come as silence: the sound keeps its length, so
        // the pictures placed by it stay with it.
        std::array<float*, VideoTakeAudio::kRingChannels> out {};
        for (int c = 0; c < channels; ++c)
            out[(size_t) c] = dest + c;
        const int lost = ring.read (readFrame, count, out.data(), channels, channels);

        // One loss is told once, with all it takes so far, past what this pull asked for. The
        // pull runs on the recorder's worker, never the audio thread, so it may log.
        if (lost > 0)
        {
            const auto lostUntil = juce::jmax (readFrame + lost, ring.claimedFrames.load (std::memory_order_acquire) - ring.capacity);
            if (readFrame >= *silentUntil)
                TonariumLog::write ("Video: audio ring overran -- " + juce::String (lostUntil - readFrame)
                                    + " frames lost; silence stands in for them, so the pictures stay with the sound.");
            *silentUntil = juce::jmax (*silentUntil, lostUntil);
        }

        videoTake.videoReadFrame = readFrame + count;
        return count;
    };

    auto onError = [this, token = alive, id] (const juce::String& text)
    {
        if (! token->load() || videoTake.videoTakeId.load() != id)
            return;

        TonariumLog::write ((VideoTakePlan::isWarning (text) ? "Video take warning: " : "Video capture failed: ") + text);
        const bool explained = VideoTakePlan::explainsItself (text);
        if (! explained)
            pendingPermission.report (Permission::screenRecording);
        {
            const juce::ScopedLock guard (videoTake.videoLock);
            videoTake.videoError = text;
            videoTake.videoErrorExplained = explained;
        }
        videoTake.videoErrorPending = true;
        videoTake.videoRecording = false;
    };

    auto onStopped = [this, token = alive, id] (const juce::File& file, bool wroteFile, bool stoppedAtCap)
    {
        if (! token->load() || videoTake.videoTakeId.load() != id)
            return;

        if (wroteFile)
        {
            const juce::ScopedLock guard (videoTake.videoLock);
            videoTake.videoFinishedFile = file.getFullPathName();
        }
        if (stoppedAtCap)
            videoTake.videoSizeLimitHit = true;
        videoTake.videoRecording = false;
    };

    take.admitReaders();
    if (! videoRecorder->start (nativeView, config, std::move (pullAudio), std::move (onError), std::move (onStopped)))
    {
        take.videoRecording = false;
        return false;
    }

    return true;
}
