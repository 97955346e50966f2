#include "platform/video/VideoAudioTracks.h"

#include "base/TonariumLog.h"
#include "platform/video/VideoTakeStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

VideoAudioTracks::VideoAudioTracks (MovieWriter& writerToUse, int tracks, double rate, VideoRecorder::PullAudio pullAudio)
    : writer (writerToUse)
    , numTracks (juce::jmax (1, tracks))
    , sampleRate (rate)
    , pull (std::move (pullAudio))
    , pulled ((size_t) kPullFrames * 2 * (size_t) numTracks)
    , track ((size_t) kPullFrames * 2)
    , waiting (pulled.size())
{
}

void VideoAudioTracks::dropPreRoll()
{
    anchored = true;
    const auto limit = (juce::int64) (kMaxPreRollSeconds * sampleRate);
    juce::int64 dropped = 0;

    while (dropped < limit)
    {
        double madeSeconds = 0.0;
        const int got = pull (pulled.data(), kPullFrames, madeSeconds);
        if (got <= 0)
            break;
        dropped += got;
    }

    appended = 0;
    pulledSinceDrop = 0;
    placed = false;
    waitingFrames = 0;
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

        double startSeconds = 0.0;
        const int got = pullChunk (pulled, startSeconds);
        if (got <= 0)
            return;

        // The chunk before waits for this one's word on the device's clock.
        const bool wrote = waitingFrames <= 0 || writeWaiting (startSeconds);
        waiting.swap (pulled);
        waitingFrames = got;
        waitingFirst = pulledSinceDrop - got;
        waitingStartSeconds = startSeconds;
        if (! wrote)
            return;
        if (! byClock)
            flush();
    }
}

void VideoAudioTracks::flush()
{
    if (waitingFrames > 0 && ! writerFailed)
        writeWaiting (waitingStartSeconds);
    waitingFrames = 0;
}

int VideoAudioTracks::pullChunk (std::vector<float>& into, double& startSeconds)
{
    double madeSeconds = std::numeric_limits<double>::quiet_NaN();
    const int got = juce::jmin (kPullFrames, pull (into.data(), kPullFrames, madeSeconds));
    if (got <= 0)
        return 0;
    startSeconds = madeSeconds - (double) pulledSinceDrop / sampleRate;
    pulledSinceDrop += got;
    return got;
}

void VideoAudioTracks::placeByClock (double startSeconds)
{
    byClock = true;
    movieStartSeconds = startSeconds;
}

bool VideoAudioTracks::writeWaiting (double nextStartSeconds)
{
    const int got = std::exchange (waitingFrames, 0);
    int early = 0;

    // A chunk made late tells a later start than the truth, and so does every chunk after lost
    // cycles: the earlier of its own and the next chunk's tells the device's clock.
    const double start = std::isfinite (nextStartSeconds) ? juce::jmin (waitingStartSeconds, nextStartSeconds) : waitingStartSeconds;
    if (byClock && std::isfinite (start))
    {
        const auto wanted = (juce::int64) std::llround ((start - movieStartSeconds) * sampleRate) + waitingFirst;
        if (! placed || std::abs ((double) (wanted - appended)) > kResyncSeconds * sampleRate)
        {
            // Later: the device lost time, which becomes silence; earlier: sound already written
            // overlaps and the writer drops it.
            if (placed && ++movesLogged <= kMaxMoveLines)
                TonariumLog::write ("Video: audio moved " + VideoTakeStats::general ((double) (wanted - appended) * 1000.0 / sampleRate) + " ms to the time it was made.");
            appended = wanted;
            placed = true;
        }
        if (appended < 0) // made before the movie's start
        {
            early = (int) juce::jmin ((juce::int64) got, -appended);
            appended += early;
        }
    }

    const int count = got - early;
    if (count <= 0)
        return true;
    const int channels = 2 * numTracks;
    return writeToEveryTrack (count, [this, early, count, channels] (int t)
                              {
                                  for (int f = 0; f < count; ++f)
                                  {
                                      const auto from = (size_t) ((early + f) * channels + 2 * t);
                                      track[(size_t) (2 * f)] = waiting[from];
                                      track[(size_t) (2 * f + 1)] = waiting[from + 1];
                                  } });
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
