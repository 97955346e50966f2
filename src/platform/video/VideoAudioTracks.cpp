/*
 * Moves sound from the pull callback into the writer, splitting the interleaved chunk into stereo
 * tracks on the way. startAt sets how many leading frames to discard; tick works these off, then
 * appends chunks until the pull runs dry or a track is not ready, and padTo fills the end with
 * silence. Both write through writeToEveryTrack, which keeps one position for all tracks and
 * remembers the first failure, after which neither writes again.
 */
#include "platform/video/VideoAudioTracks.h"

#include "base/TonariumLog.h"
#include "platform/video/VideoTakeStats.h"

#include <algorithm>

VideoAudioTracks::VideoAudioTracks (MovieWriter& writerToUse, int tracks, double rate, VideoRecorder::PullAudio pullAudio)
    : writer (writerToUse)
    , numTracks (juce::jmax (1, tracks))
    , sampleRate (rate)
    , pull (std::move (pullAudio))
    , chunk ((size_t) kPullFrames * 2 * (size_t) numTracks)
    , track ((size_t) kPullFrames * 2)
{
}

void VideoAudioTracks::startAt (juce::int64 firstFrame)
{
    if (started)
        return;
    started = true;
    // A firstFrame of 10000 makes tick drop 4096, 4096 and 1808 frames when the pull delivers in
    // full. Later calls change nothing.
    toDrop = juce::jmax ((juce::int64) 0, firstFrame - pulled.load());
}

void VideoAudioTracks::tick()
{
    if (! started || pull == nullptr || writerFailed)
        return;

    while (toDrop > 0)
    {
        // Asking for no more than toDrop keeps the last drop from swallowing the movie's first
        // frames.
        const int got = juce::jmin (kPullFrames, pull (chunk.data(), (int) juce::jmin ((juce::int64) kPullFrames, toDrop)));
        if (got <= 0)
            return; // the rest of the pre-roll is still to come
        pulled.fetch_add (got, std::memory_order_release);
        toDrop -= got;
        dropped += got;
        if (toDrop == 0)
            TonariumLog::write ("Video: dropped " + VideoTakeStats::general ((double) dropped * 1000.0 / sampleRate)
                                + " ms of pre-roll audio (capture start latency) to align A/V.");
    }

    for (;;)
    {
        for (int t = 0; t < numTracks; ++t)
            if (! writer.readyForAudio (t))
                return; // the engine keeps it for a later tick

        const int got = juce::jmin (kPullFrames, pull (chunk.data(), kPullFrames));
        if (got <= 0)
            return;
        pulled.fetch_add (got, std::memory_order_release);

        const int channels = 2 * numTracks;
        if (! writeToEveryTrack (got, [this, got, channels] (int t)
                                 {
                                     for (int f = 0; f < got; ++f)
                                     {
                                         // With two tracks, frame 5 of track 1 is read from
                                         // chunk[22] and chunk[23].
                                         const auto from = (size_t) (f * channels + 2 * t);
                                         track[(size_t) (2 * f)] = chunk[from];
                                         track[(size_t) (2 * f + 1)] = chunk[from + 1];
                                     } }))
            return;
    }
}

void VideoAudioTracks::padTo (juce::int64 frames)
{
    // The buffer is cleared once and the empty fill leaves it so for every pass.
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
            // Gives failure() a text whenever failed() is true.
            if (writerError.isEmpty())
                writerError = "unknown error";
            return false;
        }
    }

    // Advances only after every track has taken the chunk, so all share the same start frame.
    appended += count;
    return true;
}
