#include "engine/recording/VideoTakeAudio.h"

void VideoTakeAudio::prepare (double sampleRate)
{
    videoAudioRing.prepare (sampleRate, kRingSeconds, kRingChannels);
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
