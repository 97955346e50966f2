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
        return [this] (float* dest, int frames, double& madeSeconds)
        {
            ++pulls;
            const int n = (int) juce::jmin ((juce::int64) frames, waiting);
            if (madeAt != nullptr && n > 0)
                madeSeconds = madeAt (next);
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
    std::function<double (juce::int64 frame)> madeAt; // when the device made a frame; null: unknown
};

/** Tracks over a fake movie, fed by a fake engine. */
struct Rig
{
    explicit Rig (int tracks)
        : engine (tracks)
        , audio (writer, tracks, 48000.0, engine.pull())
    {
    }

    std::shared_ptr<FakeMovie> movie = std::make_shared<FakeMovie>();
    FakeMovieWriter writer { movie };
    FakeEngineAudio engine;
    VideoAudioTracks audio;
};
} // namespace

TEST (VideoAudioTracks, NothingIsPulledBeforeTheFirstPictureAndThePreRollIsDropped)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;
    CapturedLog log;

    engine.waiting = 14400; // 300 ms before the first picture
    audio.tick (false);
    EXPECT_EQ (engine.pulls, 0);

    audio.tick (true);
    EXPECT_TRUE (movie->chunksCopy().empty());
    EXPECT_EQ (audio.framesAppended(), 0);
    EXPECT_TRUE (log.contains ("Video: dropped 300 ms of pre-roll audio (capture start latency) to align A/V."));

    engine.waiting = 100;
    audio.tick (true);
    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 1u);
    EXPECT_EQ (chunks[0].startFrame, 0); // the movie's audio starts after the pre-roll
    EXPECT_EQ (chunks[0].samples[0], 14400.0f);
    EXPECT_EQ (audio.framesAppended(), 100);
    EXPECT_EQ (log.countContaining ("pre-roll"), 1); // only the first tick drops
}

TEST (VideoAudioTracks, ThePreRollDropStopsAfterFiveSecondsInWholePulls)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;

    engine.waiting = 1000000;
    audio.tick (true);
    // 240000 frames is five seconds; the pull that crosses it is whole: 59 pulls of 4096.
    const auto dropped = (juce::int64) 59 * VideoAudioTracks::kPullFrames;
    const auto chunks = movie->chunksCopy();
    ASSERT_FALSE (chunks.empty());
    EXPECT_EQ (chunks[0].samples[0], (float) dropped);
    EXPECT_EQ (chunks[0].startFrame, 0);
}

TEST (VideoAudioTracks, EachTrackGetsItsStereoPairWithTheSameStamps)
{
    Rig rig (2);
    auto& [movie, writer, engine, audio] = rig;
    audio.tick (true);

    engine.waiting = 5000; // more than one pull
    audio.tick (true);

    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 4u);
    struct Expect
    {
        int track;
        juce::int64 start;
        int frames;
        float left, right;
    };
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
    audio.tick (true);

    movie->audioReady = { true, false };
    engine.waiting = 300;
    audio.tick (true);
    EXPECT_TRUE (movie->chunksCopy().empty());
    EXPECT_EQ (engine.waiting, 300); // still in the engine

    movie->audioReady = { true, true };
    audio.tick (true);
    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 2u);
    EXPECT_EQ (chunks[0].track, 0);
    EXPECT_EQ (chunks[1].track, 1);
    EXPECT_EQ (chunks[1].samples.size(), 600u);
}

TEST (VideoAudioTracks, SoundIsPlacedWhenItWasMadeSoLostDeviceCyclesBecomeSilenceNotAnEarlyShift)
{
    Rig rig (1);
    auto& engine = rig.engine;
    auto& audio = rig.audio;
    CapturedLog log;
    constexpr double kStart = 10.0, kMadeRate = 48000.0;

    // The device made its first frame 200 ms into the movie, lost 300 ms of cycles after frame
    // 4800, and later called one block 30 ms late without losing anything.
    bool lateBlock = false;
    engine.madeAt = [&] (juce::int64 frame)
    {
        const double lost = frame >= 4800 ? 0.3 : 0.0;
        return kStart + 0.2 + lost + (double) frame / kMadeRate + (lateBlock ? 0.03 : 0.0);
    };
    audio.placeByClock (kStart);
    audio.tick (true);

    const auto deliver = [&] (int frames, bool late)
    {
        lateBlock = late;
        engine.waiting = frames;
        audio.tick (true);
    };
    deliver (4800, false); // two pulls: 4096 and 704
    deliver (480, false);  // made after the loss
    deliver (480, false);
    deliver (480, true);
    deliver (480, false);
    audio.flush();

    std::vector<juce::int64> starts;
    for (const auto& c : rig.movie->chunksCopy())
        starts.push_back (c.startFrame);
    const auto lostFrames = (juce::int64) (0.3 * kMadeRate);
    // The lost cycles are silence before the sound made after them; the late block stays where it follows.
    EXPECT_EQ (starts, (std::vector<juce::int64> { 9600, 9600 + 4096, 9600 + 4800 + lostFrames, 9600 + 4800 + lostFrames + 480, 9600 + 4800 + lostFrames + 960, 9600 + 4800 + lostFrames + 1440 }));
    EXPECT_TRUE (log.contains ("Video: audio moved 300 ms to the time it was made."));
    EXPECT_EQ (log.countContaining ("Video: audio moved"), 1);
    EXPECT_EQ (audio.framesAppended(), 9600 + 4800 + lostFrames + 1920);
}

TEST (VideoAudioTracks, SoundMadeBeforeTheMoviesStartIsDropped)
{
    Rig rig (1);
    auto& [movie, writer, engine, audio] = rig;
    engine.madeAt = [] (juce::int64 frame)
    { return 10.0 - 0.01 + (double) frame / 48000.0; }; // 480 frames before the start
    audio.placeByClock (10.0);
    audio.tick (true);

    engine.waiting = 1000;
    audio.tick (true);
    audio.flush();
    const auto chunks = movie->chunksCopy();
    ASSERT_EQ (chunks.size(), 1u);
    EXPECT_EQ (chunks[0].startFrame, 0);
    EXPECT_EQ (chunks[0].samples[0], 480.0f);
    EXPECT_EQ (audio.framesAppended(), 520);
}
