#include "engine/recording/VideoTakeAudio.h"

#include <thread>

void VideoTakeAudio::prepare (double sampleRate)
{
    // A take that is still ending may be pulling from the storage about to be replaced.
    lockOutReaders();
    videoAudioRing.prepare (sampleRate, kRingSeconds, kRingChannels);
    // The ring counts from 0 again: places in the old count would put the next take's pictures
    // far ahead of its sound.
    noteEventFrame.store (0);
    notesEndFrame.store (0);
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

void VideoTakeAudio::notesPublishing() noexcept
{
    notesSequence.fetch_add (1, std::memory_order_acq_rel);
}

void VideoTakeAudio::notesPublished (int changeInBlock, int numFrames) noexcept
{
    // The block's sound goes into the ring after this, unless no take records or the ring waits.
    const auto first = videoAudioRing.totalFrames.load (std::memory_order_relaxed);
    const bool written = videoRecording.load (std::memory_order_relaxed) && videoAudioRing.isFilled();
    if (written && changeInBlock >= 0)
        noteEventFrame.store (first + changeInBlock, std::memory_order_relaxed);
    notesEndFrame.store (first + (written ? juce::jmax (0, numFrames) : 0), std::memory_order_relaxed);
    notesSequence.fetch_add (1, std::memory_order_release);
}

void VideoTakeAudio::beginTakeAt (juce::int64 firstFrame) noexcept
{
    takeFirstFrame = takenRead = takenChange = lastPictureRead = firstFrame;
    lastPictureChanged = false;
}

juce::uint32 VideoTakeAudio::notesStamp() const noexcept
{
    return notesSequence.load (std::memory_order_acquire);
}

bool VideoTakeAudio::musicStateTaken (juce::uint32 stamp) noexcept
{
    if ((stamp & 1u) != 0)
        return false;
    const auto end = notesEndFrame.load (std::memory_order_relaxed);
    const auto change = noteEventFrame.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);
    if (notesSequence.load (std::memory_order_relaxed) != stamp)
        return false;
    takenRead = end;
    takenChange = change;
    return true;
}

juce::int64 VideoTakeAudio::pictureFrame() noexcept
{
    // A change counts only inside the sound taken with it (a ring restarted under a running
    // device may leave a place of its old count behind).
    const auto changed = takenChange > lastPictureRead && takenChange <= takenRead;
    lastPictureChanged = changed;
    const auto at = changed ? takenChange : takenRead;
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
