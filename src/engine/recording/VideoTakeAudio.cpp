#include "engine/recording/VideoTakeAudio.h"

#include <thread>

void VideoTakeAudio::prepare (double sampleRate)
{
    // A take that is still ending may be pulling from the storage about to be replaced.
    lockOutReaders();
    videoAudioRing.prepare (sampleRate, kRingSeconds, kRingChannels);
}

bool VideoTakeAudio::enterReader() noexcept
{
    readersInside.fetch_add (1);
    if (readersAdmitted.load())
        return true;
    readersInside.fetch_sub (1);
    return false;
}

void VideoTakeAudio::leaveReader() noexcept
{
    readersInside.fetch_sub (1);
}

void VideoTakeAudio::lockOutReaders()
{
    readersAdmitted.store (false);
    // A pull copies a few thousand frames: a reader inside leaves within microseconds.
    while (readersInside.load() != 0)
        std::this_thread::yield();
}

void VideoTakeAudio::admitReaders() noexcept
{
    readersAdmitted.store (true);
}

void VideoTakeAudio::write (const float* const* trackChannels, int numTrackChannels, int numFrames)
{
    if (! videoRecording.load (std::memory_order_relaxed) || numFrames < 1 || numTrackChannels < 1 || videoAudioRing.capacity < 1 || ! videoAudioRing.isFilled())
        return;
    videoAudioRing.write (trackChannels, numTrackChannels, numFrames);
}

void VideoTakeAudio::noteEventAt (int sampleInBlock) noexcept
{
    if (videoRecording.load (std::memory_order_relaxed) && videoAudioRing.isFilled())
        noteEventFrame.store (videoAudioRing.totalFrames.load (std::memory_order_relaxed) + juce::jmax (0, sampleInBlock), std::memory_order_release);
}

void VideoTakeAudio::beginTakeAt (juce::int64 firstFrame) noexcept
{
    takeFirstFrame = takenRead = takenChange = lastPictureRead = firstFrame;
}

void VideoTakeAudio::musicStateTaken() noexcept
{
    // Read after the notes: a change may stand a block ahead of the sound, whose block is still
    // being made; pictureFrame allows for it.
    takenRead = videoAudioRing.totalFrames.load (std::memory_order_acquire);
    takenChange = noteEventFrame.load (std::memory_order_acquire);
}

juce::int64 VideoTakeAudio::pictureFrame() noexcept
{
    const auto changed = takenChange > lastPictureRead;
    const auto at = changed ? juce::jmin (takenChange, takenRead + videoAudioRing.capacity) : takenRead;
    lastPictureRead = juce::jmax (lastPictureRead, takenRead);
    return juce::jmax ((juce::int64) 0, at - takeFirstFrame);
}

double VideoTakeAudio::takeSeconds() const noexcept
{
    const auto rate = videoAudioRing.sampleRate;
    return rate > 0.0 ? (double) juce::jmax ((juce::int64) 0, videoAudioRing.totalFrames.load (std::memory_order_relaxed) - takeFirstFrame) / rate : 0.0;
}

bool VideoTakeAudio::endWithError (const juce::String& text)
{
    if (! videoRecording.exchange (false))
        return false;

    {
        const juce::ScopedLock guard (videoLock);
        videoError = text;
        videoErrorExplained = true;
    }

    videoErrorPending = true;
    return true;
}
