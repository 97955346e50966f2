#pragma once

#include "platform/VideoRecorder.h"
#include "platform/video/VideoTakeSeams.h"

#include <atomic>
#include <vector>

/** The audio of a video take: one stereo track per record track, pulled from the engine in
    chunks, every frame in the order the engine made it, stamped in frames from the movie's start.
    The sound is the take's clock: nothing is inserted and nothing moved, so the tracks hold
    exactly what a WAV take of the same run holds, and where the device lost cycles the sound is
    what it made.

    Until startAt nothing is pulled (the engine keeps the audio); then the frames before the
    movie's start are pulled and dropped as pre-roll and every later one appended. A chunk is
    pulled only when every track can take it, so the tracks stay aligned. The take's audio thread
    only, but framesPulled, which any thread may read.
*/
class VideoAudioTracks
{
public:
    /** The writer outlives the tracks; pull delivers frames of 2 × numTracks interleaved channels. */
    VideoAudioTracks (MovieWriter& writer, int numTracks, double sampleRate, VideoRecorder::PullAudio pull);

    /** The movie starts at this frame of the take's sound (counted from the first the pull
        delivers): the frames before it are dropped. */
    void startAt (juce::int64 firstFrame);

    /** Pulls and appends what the engine holds; nothing before startAt. */
    void tick();

    /** Frames appended to each track, from the movie's start. */
    juce::int64 framesAppended() const { return appended; }

    /** Frames of the take's sound pulled so far, those dropped included. [[ any_thread ]] */
    juce::int64 framesPulled() const noexcept { return pulled.load (std::memory_order_acquire); }

    /** Appends silence to every track up to frames from the movie's start; nothing when the
        sound already reaches it. */
    void padTo (juce::int64 frames);

    bool failed() const { return writerFailed; }
    const juce::String& failure() const { return writerError; }

    static constexpr int kPullFrames = 4096;

private:
    /** Appends count frames of `track` to each track in turn, after fill (t) has laid out track
        t's. False, and nothing more written, once the writer fails. */
    template <typename Fill>
    bool writeToEveryTrack (int count, Fill&& fill);

    MovieWriter& writer;
    const int numTracks;
    const double sampleRate;
    VideoRecorder::PullAudio pull;
    std::vector<float> chunk; // one pull, all tracks interleaved
    std::vector<float> track; // one track's stereo frames of that pull
    bool started = false;
    juce::int64 toDrop = 0;   // pre-roll frames still to pull and drop
    juce::int64 dropped = 0;  // pre-roll dropped, for the log
    juce::int64 appended = 0; // frames per track since the movie's start
    std::atomic<juce::int64> pulled { 0 };
    bool writerFailed = false;
    juce::String writerError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoAudioTracks)
};
