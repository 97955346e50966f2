#include "engine/recording/VideoTakeAudio.h"

#include <thread>

void VideoTakeAudio::prepare (double sampleRate)
{
    // A take that is still ending may be pulling from the storage about to be replaced.
    lockOutReaders();
    videoAudioRing.prepare (sampleRate, kRingSeconds, kRingChannels);
    forgetStamp();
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
    if (videoRecording.load (std::memory_order_relaxed))
        writeAt (trackChannels, numTrackChannels, numFrames, juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void VideoTakeAudio::writeAt (const float* const* trackChannels, int numTrackChannels, int numFrames, double seconds)
{
    if (! videoRecording.load (std::memory_order_relaxed) || numFrames < 1 || numTrackChannels < 1 || videoAudioRing.capacity < 1 || ! videoAudioRing.isFilled())
        return;

    const auto first = videoAudioRing.totalFrames.load (std::memory_order_relaxed);
    stampSequence.fetch_add (1, std::memory_order_acq_rel);
    stampFrame.store (first, std::memory_order_relaxed);
    stampSeconds.store (seconds, std::memory_order_relaxed);
    stampSequence.fetch_add (1, std::memory_order_release);
    stamped.store (true, std::memory_order_release);

    videoAudioRing.write (trackChannels, numTrackChannels, numFrames);
}

bool VideoTakeAudio::timeOfFrame (juce::int64 frame, double& seconds) const noexcept
{
    if (! stamped.load (std::memory_order_acquire) || videoAudioRing.sampleRate <= 0.0)
        return false;

    for (;;)
    {
        const auto before = stampSequence.load (std::memory_order_acquire);
        const auto at = stampFrame.load (std::memory_order_relaxed);
        const auto when = stampSeconds.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if ((before & 1u) == 0 && stampSequence.load (std::memory_order_relaxed) == before)
        {
            seconds = when + (double) (frame - at) / videoAudioRing.sampleRate;
            return true;
        }
    }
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
