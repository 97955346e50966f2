/*
 * Drives VideoAudioTracks with a scripted engine and checks the chunks that reach a fake movie.
 * Each test adds frames to the engine's count, calls startAt and tick, then reads back the stamps
 * and samples. As a sample's value tells its channel and frame number, a lost, repeated or
 * misplaced frame shows up as a wrong number. Between them the tests cover the sound dropped
 * before the start, uneven delivery, several stereo tracks and a track that is not ready.
 */
#include "platform/video/VideoAudioTracks.h"
#include "support/CapturedLog.h"
#include "support/FakeVideoSeams.h"

#include <gtest/gtest.h>

namespace
{
/** The engine's side: frames wait until pulled; sample value = 1000 × channel + frame number. */
struct FakeEngineAudio
{
    explicit FakeEngineAudio (int tracksToDeliver)
        : channels (2 * tracksToDeliver)
    {
    }

    VideoRecorder::PullAudio pull()
    {
        // The closure keeps a pointer to this object, so the engine must stay where it is for as
        // long as the tracks may pull.
        return [this] (float* dest, int frames)
        {
            ++pulls;
            // Delivers what is there, down to 0 frames when nothing waits; the minimum is taken in
            // 64 bits, so the narrowing cannot overflow.
            const int n = (int) juce::jmin ((juce::int64) frames, waiting);
            for (int f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    dest[f * channels + c] = (float) (1000 * c) + (float) (next + f);
            next += n;
            waiting -= n;
            return n;
        };
    }

    int channels;
    juce::int64 waiting = 0; // frames the engine holds
    juce::int64 next = 0;    // number of the next frame to deliver
    int pulls = 0;
};

/** Tracks over a fake movie, fed by a fake engine. */
struct Rig
{
    explicit Rig (int tracks)
        : engine (tracks)
        , audio (writer, tracks, 48000.0, engine.pull())
    {
    }

    // The order of these members matters twice: audio is built from writer and engine, so it comes
    // last, and the tests unpack the rig by position.
    std::shared_ptr<FakeMovie> movie = std::make_shared<FakeMovie>();
    FakeMovieWriter writer { movie };
    FakeEngineAudio engine;
    VideoAudioTracks audio;
};
} // namespace

TEST (VideoAudioTracks, NothingIsPulledBeforeTheStartAndTheSoundBeforeItIsDroppedToTheFrame)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;
    CapturedLog log;

    engine.waiting = 20000;
    audio.tick();
    EXPECT_EQ (engine.pulls, 0);

    // The first picture belongs 300 ms into the take's sound.
    audio.startAt (14400);
    audio.tick();
    EXPECT_EQ (audio.framesPulled(), 20000);
    EXPECT_EQ (audio.framesAppended(), 20000 - 14400);
    EXPECT_TRUE (log.contains ("Video: dropped 300 ms of pre-roll audio (capture start latency) to align A/V."));

    const auto chunks = movie->chunksCopy();
    ASSERT_FALSE (chunks.empty());
    EXPECT_EQ (chunks[0].startFrame, 0); // the movie's audio starts at its first picture's frame
    EXPECT_EQ (chunks[0].samples[0], 14400.0f);
    EXPECT_EQ (log.countContaining ("pre-roll"), 1);
}

TEST (VideoAudioTracks, APreRollTheEngineHasNotMadeYetIsDroppedAsItComes)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;
    CapturedLog log;

    // All 6000 frames fall inside the 10000 to drop, so nothing is appended, and the log line
    // waits until the drop is complete.
    engine.waiting = 6000;
    audio.startAt (10000);
    audio.tick();
    EXPECT_TRUE (movie->chunksCopy().empty());
    EXPECT_EQ (log.countContaining ("pre-roll"), 0);

    // Now 11000 frames have come: 4000 finish the drop and the last 1000 are appended as one
    // chunk, stamped from 0.
    engine.waiting = 5000;
    audio.tick();
    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 1u);
    EXPECT_EQ (chunks[0].startFrame, 0);
    EXPECT_EQ (chunks[0].samples[0], 10000.0f);
    EXPECT_EQ (audio.framesAppended(), 1000);
    EXPECT_EQ (log.countContaining ("Video: dropped 208.333 ms of pre-roll"), 1);
}

TEST (VideoAudioTracks, EveryFrameIsAppendedOnceInOrderWhateverThePaceItComesAt)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;
    audio.startAt (0);

    // Blocks of every size, and stretches where the device made nothing (it lost cycles or
    // stopped): the sound is what it made, with nothing inserted.
    juce::Random random (3);
    juce::int64 made = 0;
    for (int i = 0; i < 200; ++i)
    {
        // About a third of the ticks bring no sound; the fixed seed makes each run the same.
        const int frames = random.nextInt (3) == 0 ? 0 : random.nextInt (9000);
        engine.waiting += frames;
        made += frames;
        audio.tick();
    }

    juce::int64 expectStart = 0;
    float expectSample = 0.0f;
    for (const auto& c : movie->chunksCopy())
    {
        ASSERT_EQ (c.startFrame, expectStart);
        // Steps over stereo pairs to read the left channel, whose value is the frame number. At
        // most 200 × 8999 frames come, few enough for a float to hold each number exactly.
        for (size_t f = 0; f < c.samples.size(); f += 2, expectSample += 1.0f)
            ASSERT_EQ (c.samples[f], expectSample);
        expectStart += (juce::int64) c.samples.size() / 2;
    }
    EXPECT_EQ (expectStart, made);
    EXPECT_EQ (audio.framesAppended(), made);
    EXPECT_EQ (audio.framesPulled(), made);
}

TEST (VideoAudioTracks, EachTrackGetsItsStereoPairWithTheSameStamps)
{
    Rig rig (2);
    auto& [movie, writer, engine, audio] = rig;
    audio.startAt (0);

    engine.waiting = 5000; // more than one pull
    audio.tick();

    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 4u);
    struct Expect
    {
        int track;
        juce::int64 start;
        int frames;
        float left, right;
    };
    // The 5000 frames split into 4096 and 904. Track 1 starts at channel 2, so its second chunk
    // begins with 2000 + 4096 on the left.
    const Expect expected[] = { { 0, 0, 4096, 0.0f, 1000.0f }, { 1, 0, 4096, 2000.0f, 3000.0f }, { 0, 4096, 904, 4096.0f, 1000.0f + 4096.0f }, { 1, 4096, 904, 2000.0f + 4096.0f, 3000.0f + 4096.0f } };
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (chunks[i].track, expected[i].track);
        EXPECT_EQ (chunks[i].startFrame, expected[i].start);
        EXPECT_EQ ((int) chunks[i].samples.size(), 2 * expected[i].frames);
        EXPECT_EQ (chunks[i].samples[0], expected[i].left);
        EXPECT_EQ (chunks[i].samples[1], expected[i].right);
    }
    EXPECT_EQ (audio.framesAppended(), 5000);
}

TEST (VideoAudioTracks, ATrackNotReadyHoldsTheChunkForAllUntilItIs)
{
    Rig rig (2);
    auto& [movie, writer, engine, audio] = rig;
    audio.startAt (0);

    // Only track 1 refuses, yet track 0 must get nothing either, or the two would drift apart.
    movie->audioReady = { true, false };
    engine.waiting = 300;
    audio.tick();
    EXPECT_TRUE (movie->chunksCopy().empty());
    EXPECT_EQ (engine.waiting, 300); // still in the engine

    movie->audioReady = { true, true };
    audio.tick();
    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 2u);
    EXPECT_EQ (chunks[0].track, 0);
    EXPECT_EQ (chunks[1].track, 1);
    EXPECT_EQ (chunks[1].samples.size(), 600u);
}
