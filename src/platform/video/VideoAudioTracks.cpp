#include "platform/video/VideoAudioTracks.h"

#include "base/TonariumLog.h"
#include "platform/video/VideoTakeStats.h"

#include <algorithm>

VideoAudioTracks::VideoAudioTracks (MovieWriter& writerToUse, int tracks, double rate, VideoRecorder::PullAudio pullAudio)
    : writer (writerToUse)
    , numTracks (juce::jmax (1, tracks))
    , sampleRate (rate)
    , pull (std::move (pullAudio))
    , pulled ((size_t) kPullFrames * 2 * (size_t) numTracks)
    , track ((size_t) kPullFrames * 2)
{
}

void VideoAudioTracks::dropPreRoll()
{
    anchored = true;
    const auto limit = (juce::int64) (kMaxPreRollSeconds * sampleRate);
    juce::int64 dropped = 0;

    while (dropped < limit)
    {
        const int got = pull (pulled.data(), kPullFrames);
        if (got <= 0)
            break;
        dropped += got;
    }

    appended = 0;
    if (dropped > 0)
        TonariumLog::write ("Video: dropped " + VideoTakeStats::general ((double) dropped * 1000.0 / sampleRate)
                            + " ms of pre-roll audio (capture start latency) to align A/V.");
}

void VideoAudioTracks::tick (bool sessionStarted)
{
    if (! sessionStarted || pull == nullptr || writerFailed)
        return;

    if (! anchored)
        dropPreRoll();

    for (;;)
    {
        for (int t = 0; t < numTracks; ++t)
            if (! writer.readyForAudio (t))
                return; // the engine keeps it for a later tick

        const int got = juce::jmin (kPullFrames, pull (pulled.data(), kPullFrames));
        if (got <= 0)
            return;

        const int channels = 2 * numTracks;
        const auto fromPull = [this, got, channels] (int t)
        {
            for (int f = 0; f < got; ++f)
            {
                track[(size_t) (2 * f)] = pulled[(size_t) (f * channels + 2 * t)];
                track[(size_t) (2 * f + 1)] = pulled[(size_t) (f * channels + 2 * t + 1)];
            }
        };

        if (! writeToEveryTrack (got, fromPull))
            return;
    }
}

void VideoAudioTracks::padTo (juce::int64 frames)
{
    std::fill (track.begin(), track.end(), 0.0f);
    while (appended < frames && ! writerFailed)
    {
        const int count = (int) juce::jmin ((juce::int64) kPullFrames, frames - appended);
        if (! writeToEveryTrack (count, [] (int) {}))
            return;
    }
}

template <typename Fill>
bool VideoAudioTracks::writeToEveryTrack (int count, Fill&& fill)
{
    for (int t = 0; t < numTracks; ++t)
    {
        fill (t);
        if (! writer.writeAudio (t, track.data(), count, appended, writerError))
        {
            writerFailed = true;
            if (writerError.isEmpty())
                writerError = "unknown error";
            return false;
        }
    }

    appended += count;
    return true;
}
