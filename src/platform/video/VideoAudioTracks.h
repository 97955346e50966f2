#pragma once

#include "platform/VideoRecorder.h"
#include "platform/video/VideoTakeSeams.h"

#include <vector>

/** The audio of a video take: one stereo track per record track, pulled from the engine in
    chunks and stamped in samples from the movie's first frame.

    Until the first picture nothing is pulled (the engine keeps the audio); the first tick after it
    drops that pre-roll, so the movie's audio starts with its first frame. A chunk is pulled only
    when every track can take it, so the tracks stay aligned. The take's audio thread only.
*/
class VideoAudioTracks
{
public:
    /** The writer outlives the tracks; pull delivers frames of 2 × numTracks interleaved channels. */
    VideoAudioTracks (MovieWriter& writer, int numTracks, double sampleRate, VideoRecorder::PullAudio pull);

    /** Pulls and appends what the engine holds; does nothing until sessionStarted. */
    void tick (bool sessionStarted);

    juce::int64 framesAppended() const { return appended; }

    /** Right after dropPreRoll: the audio from then on begins this many frames into the movie,
        with silence before it. */
    void startLate (juce::int64 frames)
    {
        if (appended == 0)
            appended = juce::jmax ((juce::int64) 0, frames);
    }
    /** From now on a chunk the pull stamps is placed by the moment it was made, against the
        movie's start on the same clock, rather than after the chunk before it: a device that
        lost cycles, or a take aligned late, would otherwise shift every later sound early and end
        the track short. A chunk waits for the next pull before it is written, so that a block the
        device merely called late (the next one is on time again) moves nothing, while lost cycles
        (the next one is late as well) become silence where they were lost. */
    void placeByClock (double movieStartSeconds);

    /** Writes the chunk still waiting for the next pull; at the end of the take. */
    void flush();

    /** Appends silence to every track up to frames from the movie's start; nothing when the
        sound already reaches it. */
    void padTo (juce::int64 frames);

    bool failed() const { return writerFailed; }
    const juce::String& failure() const { return writerError; }

    static constexpr int kPullFrames = 4096;
    static constexpr double kMaxPreRollSeconds = 5.0;
    static constexpr double kResyncSeconds = 0.004; // drift tolerated before the sound is moved
    static constexpr int kMaxMoveLines = 5;

    /** Drops what the engine holds from before the movie's start; the first tick after the
        start does it when nothing else has. */
    void dropPreRoll();

private:
    /** Pulls one chunk into `into`; its frame count, and in startSeconds when its first frame
        after the pre-roll was made as the chunk tells it (NaN when unknown). */
    int pullChunk (std::vector<float>& into, double& startSeconds);

    /** Places and writes the waiting chunk, its start told by itself and by the chunk after it. */
    bool writeWaiting (double nextStartSeconds);

    /** Appends count frames of `track` to each track in turn, after fill (t) has laid out track
        t's. False, and nothing more written, once the writer fails. */
    template <typename Fill>
    bool writeToEveryTrack (int count, Fill&& fill);

    MovieWriter& writer;
    const int numTracks;
    const double sampleRate;
    VideoRecorder::PullAudio pull;
    std::vector<float> pulled; // one pull, all tracks interleaved
    std::vector<float> track;  // one track's stereo frames of that pull
    bool anchored = false;
    juce::int64 appended = 0; // frames per track since the movie's start
    bool byClock = false;
    bool placed = false;
    double movieStartSeconds = 0.0;
    juce::int64 pulledSinceDrop = 0;
    int movesLogged = 0;
    std::vector<float> waiting; // the chunk waiting for the next pull, tracks interleaved
    int waitingFrames = 0;
    juce::int64 waitingFirst = 0; // its first frame's number since the pre-roll
    double waitingStartSeconds = 0.0;
    bool writerFailed = false;
    juce::String writerError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoAudioTracks)
};
