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
    if (videoRecording.load (std::memory_order_relaxed) && numFrames > 0 && numTrackChannels > 0 && videoAudioRing.capacity > 0)
        videoAudioRing.write (trackChannels, numTrackChannels, numFrames);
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
