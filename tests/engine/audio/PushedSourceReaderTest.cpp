#include "engine/audio/PushedSourceReader.h"
#include "engine/audio/SourceFaultLog.h"
#include "support/AllocationCounter.h"
#include "support/CapturedLog.h"
#include "support/SourceMixerProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int kSlot = SourceMixer::kDesktopSource;

struct ReaderFixture
{
    explicit ReaderFixture (double engineRate = 48000.0, int block = 256)
    {
        mixer.prepare (engineRate, block);
        mixer.controls (kSlot).enabled = true;
    }

    /** Pushes in chunks of 128 frames, as a capture thread would. */
    void push (int frames, double rate, float value = 0.5f, int chunk = 128)
    {
        std::vector<float> data ((size_t) chunk, value);
        const float* channels[] { data.data() };

        for (int done = 0; done < frames; done += chunk)
            mixer.pushSource (kSlot, channels, 1, std::min (chunk, frames - done), rate);
    }

    SourceMixer mixer;
};
} // namespace

TEST (PushedSourceReader, SameRateConstantComesOutUnchangedOncePrimed)
{
    ReaderFixture f;
    f.push (64, 48000.0);
    EXPECT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 0) << "silent until the cushion is there";
    EXPECT_FALSE (SourceMixerProbe::slot (f.mixer, kSlot).primed);

    f.push (2048, 48000.0);
    int produced = 0;
    for (int block = 0; block < 4; ++block)
    {
        f.push (256, 48000.0);
        produced = PushedSourceReader::read (f.mixer, kSlot, 256);
    }

    ASSERT_EQ (produced, 256);
    EXPECT_TRUE (SourceMixerProbe::slot (f.mixer, kSlot).primed);
    for (int i = 0; i < produced; ++i)
        ASSERT_NEAR (SourceMixerProbe::convertedLeft (f.mixer)[(size_t) i], 0.5f, 1.0e-5f) << i;
}

TEST (PushedSourceReader, LagrangeInterpolatesACubicExactly)
{
    SourceMixer::Interpolator state;
    // History from oldest (node -2) to newest (node +2) of x³ - x.
    for (int j = 0; j < SourceMixer::Interpolator::kHistory; ++j)
    {
        const double x = j - 2;
        state.history[j] = (float) (x * x * x - x);
    }

    for (double t : { 0.0, 0.25, 0.5, 0.9 })
        EXPECT_NEAR (PushedSourceReader::interpolate (state, t), t * t * t - t, 1.0e-5) << t;
}

TEST (PushedSourceReader, EachFrameIsTheInterpolationOfTheFramesInAtItsPosition)
{
    // Noise, different on each side, at rates below, near and above the engine's: every frame out
    // is interpolate() over the last five frames in, as they arrive one by one, at the position
    // the steps (the rate's ratio with this block's drift) have reached, to the bit.
    for (const double rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ReaderFixture f (48000.0, 256);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        double pushed = 0.0;
        int blocksChecked = 0;

        // The reference's own history and position, carried from block to block.
        auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
        auto nodesLeft = slot.interpL, nodesRight = slot.interpR;
        double position = nodesLeft.position;

        for (int block = 0; block < 60; ++block)
        {
            // A block's worth of frames at the source's rate, as its device would push them.
            const auto wanted = (int) (std::floor ((block + 1) * 256.0 * rate / 48000.0) - pushed);
            std::vector<float> left ((size_t) wanted), right ((size_t) wanted);
            for (int i = 0; i < wanted; ++i)
                left[(size_t) i] = noise (rng), right[(size_t) i] = noise (rng);
            const float* channels[] { left.data(), right.data() };
            f.mixer.pushSource (kSlot, channels, 2, wanted, rate);
            pushed += wanted;

            const int produced = PushedSourceReader::read (f.mixer, kSlot, 256);

            if (produced == 0)
                continue;

            ASSERT_EQ (produced, 256) << "block " << block;
            const auto& in = SourceMixerProbe::drainedLeft (f.mixer);
            const auto& inRight = SourceMixerProbe::drainedRight (f.mixer);
            const double step = rate / 48000.0 * (1.0 + slot.drift);
            size_t consumed = 0;

            for (int i = 0; i < produced; ++i)
            {
                for (; position >= 1.0; position -= 1.0, ++consumed)
                {
                    for (auto* nodes : { &nodesLeft, &nodesRight })
                    {
                        nodes->history[nodes->historyIndex] = (nodes == &nodesLeft ? in : inRight)[consumed];
                        nodes->historyIndex = (nodes->historyIndex + 1) % SourceMixer::Interpolator::kHistory;
                    }
                }

                ASSERT_EQ (SourceMixerProbe::convertedLeft (f.mixer)[(size_t) i], PushedSourceReader::interpolate (nodesLeft, position)) << "block " << block << ", frame " << i;
                ASSERT_EQ (SourceMixerProbe::convertedRight (f.mixer)[(size_t) i], PushedSourceReader::interpolate (nodesRight, position)) << "block " << block << ", frame " << i;
                position += step;
            }

            EXPECT_EQ (slot.interpL.position, position);
            ++blocksChecked;
        }

        EXPECT_GT (blocksChecked, 40);
    }
}

TEST (PushedSourceReader, ASourceFarFasterThanTheEngineNeverReadsPastWhatWasCopied)
{
    // 20 input frames per output frame; the scratch holds only 8 blocks' worth.
    ReaderFixture f (48000.0, 64);
    const double rate = 48000.0 * 20.0;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (slot.capacity - 1, rate);
    PushedSourceReader::read (f.mixer, kSlot, 64); // primes, and cuts the excess back to the cushion
    ASSERT_EQ (slot.overruns.load(), 1);

    const int before = slot.fill();
    const int produced = PushedSourceReader::read (f.mixer, kSlot, 64);
    const int consumed = before - slot.fill();

    EXPECT_GT (produced, 0);
    EXPECT_LE (consumed, (int) SourceMixerProbe::drainedLeft (f.mixer).size());
    EXPECT_LE (produced, (int) SourceMixerProbe::drainedLeft (f.mixer).size() / 20 + 1);
    EXPECT_LT (produced, 64) << "output is capped by the input that was copied";
}

TEST (PushedSourceReader, AStalledProducerUnderrunsWithAFadeThenFallsSilent)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (1200, 48000.0);
    for (int k = 0; k < 2 * 48000 / 256; ++k) // steady past the cushion's first second
    {
        f.push (256, 48000.0);
        ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);
    }

    int produced = 256;
    int reads = 0;
    while (produced == 256 && reads++ < 20)
        produced = PushedSourceReader::read (f.mixer, kSlot, 256);

    ASSERT_LT (produced, 256);
    ASSERT_GT (produced, 0);
    EXPECT_EQ (slot.underruns.load(), 1);
    EXPECT_EQ (SourceMixerProbe::convertedLeft (f.mixer)[(size_t) produced - 1], 0.0f) << "the very last sample fades to zero";
    EXPECT_GT (SourceMixerProbe::convertedLeft (f.mixer)[(size_t) produced - 33], 0.4f) << "only the last 32 samples fade";
    EXPECT_GT (slot.targetFill, slot.publishedTarget.load()) << "the cushion grows by a step";

    EXPECT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 0);
}

// A producer that really runs ahead keeps the fill far past the cushion while the engine reads
// on: once it has stood there for half a second it is cut back, so the latency never grows.
TEST (PushedSourceReader, AProducerThatRunsAheadIsCutBackToTheCushion)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (1000, 48000.0);
    ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);

    f.push (20000, 48000.0);
    int reads = 0;
    for (; slot.overruns.load() == 0 && reads < 200; ++reads)
    {
        f.push (256, 48000.0);
        ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);
    }
    EXPECT_EQ (slot.overruns.load(), 1);
    EXPECT_NEAR (reads * 256 / 48000.0, 0.5, 0.02) << "cut once the fill has stood high for half a second";

    const int need = 256 + slot.targetFill + 4;
    EXPECT_NEAR (slot.fill(), need - 256, 2);
}

// A loaded machine holds the engine's callbacks back for 1.5 s while the source pushes on, then
// the engine catches up, reading four blocks per block of time: the ring keeps all that came,
// and the backlog drains by itself as the engine catches up, so no frame is trimmed or cut and
// the tone runs on without a jump in its phase.
TEST (PushedSourceReader, AnEngineStallAndItsCatchUpBurstLoseNoFrameAndKeepThePhase)
{
    constexpr double kEngineRate = 48000.0, kTone = 440.0, kStallFrom = 2.0, kStallSeconds = 1.5;
    constexpr int kBlock = 256, kChunk = 480;
    ReaderFixture f (kEngineRate, kBlock);
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    std::vector<float> chunk ((size_t) kChunk);
    const float* channels[] { chunk.data() };
    std::int64_t pushed = 0, stored = 0;
    const auto pushUntil = [&] (double seconds)
    {
        for (; (double) pushed / kEngineRate < seconds; pushed += kChunk)
        {
            for (int i = 0; i < kChunk; ++i)
                chunk[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * kTone * (double) (pushed + i) / kEngineRate);
            stored += f.mixer.pushSource (kSlot, channels, 1, kChunk, kEngineRate);
        }
    };

    std::vector<float> out;
    std::int64_t engineFrames = 0;
    double now = 0.0;
    const auto readBlock = [&]
    {
        const int produced = PushedSourceReader::read (f.mixer, kSlot, kBlock);
        const auto& converted = SourceMixerProbe::convertedLeft (f.mixer);
        if (produced > 0)
            out.insert (out.end(), converted.begin(), converted.begin() + produced);
        engineFrames += kBlock;
    };

    for (; now < 8.0; now += kBlock / kEngineRate)
    {
        pushUntil (now + 0.001);
        if (now < kStallFrom)
            readBlock();
        else if (now >= kStallFrom + kStallSeconds)
            for (int burst = 0; burst < 4 && (double) engineFrames / kEngineRate < now; ++burst)
                readBlock();
    }
    ASSERT_GE ((double) engineFrames / kEngineRate, now - 0.01) << "the engine caught up";

    EXPECT_EQ (stored, pushed);
    EXPECT_EQ (slot.pushDrops.load(), 0) << "no trim";
    EXPECT_EQ (slot.overruns.load(), 0) << "no frame cut";
    EXPECT_EQ (slot.underruns.load(), 0);

    // A sine obeys x[n+1] = 2 cos(w) x[n] - x[n-1]; a jump in its phase breaks that at once.
    ASSERT_GT (out.size(), (size_t) (7.0 * kEngineRate));
    const double twoCos = 2.0 * std::cos (2.0 * M_PI * kTone / kEngineRate);
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t n = PushedSourceReader::kFadeFrames + 4; n + 1 < out.size(); ++n) // past the start from silence
    {
        const double residual = std::abs (out[n + 1] - (twoCos * out[n] - out[n - 1]));
        if (residual > worst)
            worst = residual, worstAt = n;
    }
    EXPECT_LT (worst, 1.0e-3) << "at output frame " << worstAt;
}

// A caller asking for more frames than the mixer's output holds gets at most a block's worth:
// the output scratch is never written past its end.
TEST (PushedSourceReader, AskingForMoreThanTheOutputHoldsProducesOneBlock)
{
    ReaderFixture f (48000.0, 256);
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (1500, 48000.0); // a cushion for over five blocks, short of the cut-back
    ASSERT_EQ (SourceMixerProbe::convertedLeft (f.mixer).size(), 256u);

    const int before = slot.fill();
    const int produced = PushedSourceReader::read (f.mixer, kSlot, 1024);

    EXPECT_EQ (produced, 256);
    EXPECT_NEAR (before - slot.fill(), 256, 4) << "input is taken for the frames produced only";
    EXPECT_EQ (SourceMixerProbe::convertedLeft (f.mixer).size(), 256u);
    EXPECT_EQ (slot.underruns.load(), 0);
    EXPECT_NEAR (SourceMixerProbe::convertedLeft (f.mixer)[255], 0.5f, 1.0e-5f);
}

TEST (PushedSourceReader, ASwitchedOffSlotLosesItsCushion)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (2000, 48000.0);
    ASSERT_GT (PushedSourceReader::read (f.mixer, kSlot, 256), 0);

    slot.enabled = false;
    EXPECT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 0);
    EXPECT_FALSE (slot.primed);
}

// A restart asked for between two reads, as a source switched on again asks while the audio
// thread runs: the message thread leaves the read state alone, and the next read drops what the
// old producer left and forgets its cushion, drift, interpolation and counters, so the new
// producer's sound plays from its first frame.
TEST (PushedSourceReader, ARestartTakesEffectOnTheNextReadAndTheNewSoundPlaysFromItsStart)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);

    // The old producer: 44.1 kHz in blocks of 1024; it stalls once (the cushion grows) and resumes.
    f.push (4096, 44100.0, 0.5f, 1024);
    for (int block = 0; block < 20; ++block)
        PushedSourceReader::read (f.mixer, kSlot, 256);
    f.push (4096, 44100.0, 0.5f, 1024);
    for (int block = 0; block < 4; ++block)
        PushedSourceReader::read (f.mixer, kSlot, 256);

    ASSERT_TRUE (slot.primed);
    ASSERT_GE (slot.underruns.load(), 1);
    ASSERT_GT (slot.targetFill, 384);
    ASSERT_NE (slot.drift, 0.0);
    ASSERT_NE (slot.interpL.position, 1.0);
    ASSERT_GT (slot.fill(), 0) << "old frames wait in the ring";

    f.mixer.restartSource (kSlot);
    EXPECT_EQ (slot.pushBlock.load(), 0) << "the producer's fields are cleared at once";
    EXPECT_TRUE (slot.primed) << "the audio thread's state is left to the audio thread";

    // The new producer: 48 kHz in blocks of 128, a ramp; its cushion is 384 frames (8 ms), so a
    // read primes at 256 + 384 + 4 frames.
    std::vector<float> sound (644);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = (float) (i + 1) / 1024.0f;
    const auto pushSound = [&] (int from, int to)
    {
        for (int i = from; i < to; i += 128)
        {
            const float* channels[] { sound.data() + i };
            f.mixer.pushSource (kSlot, channels, 1, std::min (128, to - i), 48000.0);
        }
    };

    pushSound (0, 643);
    EXPECT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 0) << "one frame short of the new cushion";
    EXPECT_FALSE (slot.primed);
    EXPECT_EQ (slot.fill(), 643) << "only the new sound is left";
    EXPECT_EQ (slot.underruns.load(), 0);
    EXPECT_EQ (slot.overruns.load(), 0);
    EXPECT_EQ (slot.publishedDrift.load(), 0.0);

    pushSound (643, 644);
    ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);
    EXPECT_EQ (slot.publishedTarget.load(), 384);
    EXPECT_EQ (slot.publishedDrift.load(), 0.0);

    // Same rate and no drift: the interpolator's two frames of delay, then the sound itself.
    const auto out = PushedSourceReader::lastRead (f.mixer);
    for (int i = 0; i < 256; ++i)
    {
        const float expected = i < 2 ? 0.0f : sound[(size_t) i - 2];
        ASSERT_EQ (out.left[i], expected) << i;
        ASSERT_EQ (out.right[i], expected) << i;
    }
}

TEST (PushedSourceReader, ReadsThatCarryOutRestartsAllocateNothing)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    std::vector<float> data (441, 0.25f);
    const float* channels[] { data.data() };
    f.mixer.pushSource (kSlot, channels, 1, 441, 44100.0);
    PushedSourceReader::read (f.mixer, kSlot, 256);

    int produced = 0;
    ScopedAllocationCount allocations;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 40 == 39)
            f.mixer.restartSource (kSlot);

        for (int p = 0; p < 2; ++p)
            f.mixer.pushSource (kSlot, channels, 1, 441, 44100.0);
        produced += PushedSourceReader::read (f.mixer, kSlot, 256);
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (slot.restartsTaken, 10u);
    EXPECT_GT (produced, 0);
}

// The message thread restarts the slot in bursts while a producer stamps every frame with its
// sequence number and the audio thread reads. Once a restart call has returned, no later read may
// take a frame pushed before it, and what the reads take stays whole and in order.
TEST (PushedSourceReader, RestartsDuringReadsLetNoEarlierFrameThrough)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    constexpr int kBursts = 300;
    constexpr int kMaxStamp = 1 << 24; // frame k carries k + 1, exact in a float below this
    std::atomic<int> pushed { 0 };     // frames stored so far
    std::atomic<int> floor { 0 };      // frames stored before the last restart call returned
    std::atomic<int> sounding { 0 };   // reads that produced frames
    std::atomic<bool> done { false };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    std::thread producer ([&]
                          {
        std::vector<float> left (512), right (512);
        juce::Random random (1);
        int next = 0;

        while (! done.load() && next < kMaxStamp - 512)
        {
            // Stay near the cushion, as a real-time source does, so the reads never cut back.
            if (slot.fill() > 1500)
            {
                std::this_thread::yield();
                continue;
            }

            const int n = 1 + random.nextInt (512);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = (float) (next + i + 1);
                right[(size_t) i] = -left[(size_t) i];
            }
            const float* channels[] { left.data(), right.data() };
            next += f.mixer.pushSource (kSlot, channels, 2, n, 48000.0);
            pushed.store (next, std::memory_order_release);
        } });

    std::thread restarter ([&]
                           {
        juce::Random random (2);

        for (int burst = 0; burst < kBursts && ! done.load() && std::chrono::steady_clock::now() < deadline; ++burst)
        {
            for (int n = 1 + random.nextInt (8); --n >= 0;)
            {
                const int before = pushed.load (std::memory_order_acquire);
                f.mixer.restartSource (kSlot);
                floor.store (before, std::memory_order_release);
            }

            // Now and then the slot primes again and sounds for a few reads before the next burst.
            const int until = sounding.load() + random.nextInt (4);
            while (sounding.load() < until && ! done.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        done = true; });

    int checkedReads = 0;
    int restartsHeard = 0;
    bool coherent = true;
    bool restarted = false;
    juce::String fault;

    while (! done.load() && coherent)
    {
        const int earliest = floor.load (std::memory_order_acquire);
        const auto taken = slot.restartsTaken;
        const int produced = PushedSourceReader::read (f.mixer, kSlot, 256);
        restarted = restarted || slot.restartsTaken != taken;

        if (produced < 1)
            continue;

        sounding.fetch_add (1);

        // The first sample after a restart comes from a cleared interpolator.
        const auto out = PushedSourceReader::lastRead (f.mixer);
        if (std::exchange (restarted, false))
        {
            ++restartsHeard;
            if (out.left[0] != 0.0f)
                fault << "sample " << out.left[0] << " left over from before a restart; ";
        }

        // The frames this read drained start at the oldest it kept: newer than the restart.
        const auto& inL = SourceMixerProbe::drainedLeft (f.mixer);
        const auto& inR = SourceMixerProbe::drainedRight (f.mixer);
        if (inL[0] <= (float) earliest)
            fault << "frame " << inL[0] << " read after a restart at " << earliest << "; ";

        for (int i = 1; i < produced / 2; ++i)
            if (inL[(size_t) i] != inL[(size_t) i - 1] + 1.0f || inR[(size_t) i] != -inL[(size_t) i])
            {
                fault << "frames torn at " << i << "; ";
                break;
            }

        for (int i = 0; i < produced; ++i)
            if (! std::isfinite (out.left[i]) || ! std::isfinite (out.right[i]))
            {
                fault << "output not finite at " << i << "; ";
                break;
            }

        coherent = fault.isEmpty();
        checkedReads += earliest > 0 ? 1 : 0;
    }

    done = true;
    restarter.join();
    producer.join();

    EXPECT_TRUE (coherent) << fault;
    EXPECT_GE (checkedReads, 10) << "the reads sounded between restarts";
    EXPECT_GE (restartsHeard, 10);
}

namespace
{
/** A source device with a clock of its own: it pushes blocks of blockFrames at its nominal rate,
    its clock drift apart from the engine's, and the engine reads 256 frames at 48 kHz. Each
    source block arrives once its last frame has been made by the engine's time, and then up to
    lateSeconds later still, as its device's thread wakes. */
struct ClockedSource
{
    double nominalRate;
    double drift;
    int blockFrames;
    std::function<float (std::int64_t)> sample; // the source's frame n
    double lateSeconds = 0.0;
    std::int64_t made = 0; // frames made so far
    int blocks = 0;
    std::mt19937 wakes { 17 };
    double nextLate = 0.0;

    /** Pushes every block finished by engine time seconds; skip and twice pick blocks lost or
        pushed twice (a glitch of the source's device). */
    void pushUntil (SourceMixer& mixer, double seconds, const std::function<bool (int)>& skip = {}, const std::function<bool (int)>& twice = {})
    {
        std::vector<float> block ((size_t) blockFrames);
        const float* channels[] { block.data() };
        const double actualRate = nominalRate * (1.0 + drift);

        while ((double) (made + blockFrames) / actualRate + nextLate <= seconds)
        {
            nextLate = std::uniform_real_distribution<double> (0.0, lateSeconds) (wakes);
            for (int i = 0; i < blockFrames; ++i)
                block[(size_t) i] = sample (made + i);
            made += blockFrames;
            const int index = blocks++;
            if (skip && skip (index))
                continue;
            mixer.pushSource (kSlot, channels, 1, blockFrames, nominalRate);
            if (twice && twice (index))
                mixer.pushSource (kSlot, channels, 1, blockFrames, nominalRate);
        }
    }
};
} // namespace

// The drift the reader measures is the source clock's, not its cushion's: sources 0, ±100 and
// ±1000 ppm off their nominal rate, at the engine's rate and at others, in blocks of their own
// size. The measurement is near the truth after 10 s; the drift the reader follows comes to it
// as the measurement grows certain, never past it on the way, and the cushion holds once it has
// (a source 1000 ppm slow may run it dry now and then in the first minute, while it grows).
TEST (PushedSourceReader, TheDriftEstimateFollowsTheSourcesClock)
{
    struct Case
    {
        double nominalRate;
        int blockFrames;
        double drift;
    };

    const Case cases[] {
        { 48000.0, 480, 0.0 },
        { 48000.0, 480, 100.0e-6 },
        { 48000.0, 480, -100.0e-6 },
        { 48000.0, 480, 1000.0e-6 },
        { 48000.0, 480, -1000.0e-6 },
        { 44100.0, 441, 0.0 },
        { 44100.0, 441, 100.0e-6 },
        { 44100.0, 441, -100.0e-6 },
        { 44100.0, 441, 1000.0e-6 },
        { 44100.0, 441, -1000.0e-6 },
        { 44100.0, 1024, 100.0e-6 },
        { 96000.0, 960, -1000.0e-6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nominalRate) + " Hz in blocks of " + juce::String (c.blockFrames) + ", " + juce::String (c.drift * 1.0e6) + " ppm");
        ReaderFixture f (48000.0, 256);
        auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
        ClockedSource source { c.nominalRate, c.drift, c.blockFrames, [] (std::int64_t)
                               { return 0.25f; } };

        int shortReads = 0;
        double measuredAtTen = 0.0, overshoot = 0.0;
        const int reads = 120 * 48000 / 256;
        for (int k = 1; k <= reads; ++k)
        {
            source.pushUntil (f.mixer, k * 256.0 / 48000.0);
            const int produced = PushedSourceReader::read (f.mixer, kSlot, 256);
            if (k > 60 * 48000 / 256)
                shortReads += slot.primed && produced < 256 ? 1 : 0;
            if (k == 10 * 48000 / 256)
                measuredAtTen = slot.clock.measuredDrift();
            const double followed = f.mixer.published (kSlot).publishedDrift.load();
            overshoot = std::max (overshoot, std::abs (followed) - std::abs (c.drift));
        }

        const double followedPpm = f.mixer.published (kSlot).publishedDrift.load() * 1.0e6;
        // Whole blocks arrive: one 10 ms block in 10 s is 1000 ppm, a line through the bins of
        // those 10 s about 10. What is followed still leans toward none by a few percent.
        EXPECT_NEAR (measuredAtTen * 1.0e6, c.drift * 1.0e6, 15.0);
        EXPECT_NEAR (followedPpm, c.drift * 1.0e6, 5.0 + 0.03 * std::abs (c.drift) * 1.0e6) << "after two minutes";
        EXPECT_LT (overshoot * 1.0e6, 10.0) << "the followed drift never goes past the truth by more than 10 ppm";
        std::cout << c.nominalRate << " Hz, blocks of " << c.blockFrames << ", " << c.drift * 1.0e6 << " ppm: measured "
                  << measuredAtTen * 1.0e6 << " ppm after 10 s, followed " << followedPpm << " ppm after 120 s" << std::endl;
        EXPECT_EQ (shortReads, 0) << "the cushion ran dry after the first minute";
        EXPECT_EQ (slot.overruns.load(), 0);
    }
}

// A full-scale sine whose device loses a block now and then and repeats another as often: the
// steps in it come out as they went in, never louder than the source.
TEST (PushedSourceReader, LostAndRepeatedBlocksNeverRingPastTheSourcesPeak)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ReaderFixture f (48000.0, 256);
        const double frequency = 997.0;
        ClockedSource source { rate, 0.0, 512, [&] (std::int64_t n)
                               { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) n / rate); } };

        float sourcePeak = 0.0f, peak = 0.0f;
        for (std::int64_t n = 0; n < (std::int64_t) rate; ++n)
            sourcePeak = std::max (sourcePeak, std::abs (source.sample (n)));

        int sounding = 0;
        for (int k = 1; k <= 10 * 48000 / 256; ++k)
        {
            source.pushUntil (
                f.mixer, k * 256.0 / 48000.0, [] (int block)
                { return block % 7 == 6; },
                [] (int block)
                { return block % 7 == 3; });
            const int produced = PushedSourceReader::read (f.mixer, kSlot, 256);
            const auto out = PushedSourceReader::lastRead (f.mixer);
            for (int i = 0; i < produced; ++i)
                peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
            sounding += produced > 0 ? 1 : 0;
        }

        EXPECT_GT (sounding, 1000);
        EXPECT_LE (juce::Decibels::gainToDecibels (peak) - juce::Decibels::gainToDecibels (sourcePeak), 0.1);
    }
}

// A producer that stalls and comes back: its sound fades out where it ran dry and back in.
TEST (PushedSourceReader, SoundAfterAnUnderrunFadesBackIn)
{
    ReaderFixture f;
    f.push (1200, 48000.0);

    int produced = 256;
    for (int reads = 0; produced == 256 && reads < 20; ++reads)
        produced = PushedSourceReader::read (f.mixer, kSlot, 256);
    ASSERT_LT (produced, 256);

    f.push (4096, 48000.0);
    ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);
    const auto& out = SourceMixerProbe::convertedLeft (f.mixer);
    EXPECT_LT (out[0], 0.5f / 16.0f) << "the first sample after the gap is faded";
    for (int i = 1; i < PushedSourceReader::kFadeFrames; ++i)
        ASSERT_GE (out[(size_t) i], out[(size_t) i - 1]) << i;
    EXPECT_NEAR (out[PushedSourceReader::kFadeFrames + 1], 0.5f, 1.0e-5f);
}

// A capture thread that a loaded machine holds back now and then: after the first late block
// has run the cushion dry, the sound waits for a cushion that covers such a wait, so the next
// one as late passes unheard; played on dry, every late block would be a gap.
TEST (PushedSourceReader, AfterRunningDryTheCushionCoversTheWaitThatEmptiedIt)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    constexpr int kBlock = 256, kLateReads = 8;
    f.push (1200, 48000.0);

    // Steady, then one block of frames per read except for runs of reads with none: the frames
    // held back come all at once after each.
    std::vector<int> produced;
    int heldBack = 0;
    const auto readsWith = [&] (int reads, bool late)
    {
        for (int r = 0; r < reads; ++r)
        {
            if (late)
                heldBack += kBlock;
            else
            {
                f.push (kBlock + heldBack, 48000.0);
                heldBack = 0;
            }
            produced.push_back (PushedSourceReader::read (f.mixer, kSlot, kBlock));
        }
    };
    readsWith (2 * 48000 / kBlock, false); // steady past the cushion's first second
    ASSERT_EQ (slot.underruns.load(), 0);
    readsWith (kLateReads, true);
    readsWith (60, false);
    ASSERT_GE (slot.underruns.load(), 1);
    EXPECT_GE (slot.targetFill, kLateReads * kBlock) << "the cushion covers the wait that emptied it";
    EXPECT_GE (slot.fill(), kLateReads * kBlock) << "and has filled to it";

    const int underrunsBefore = slot.underruns.load();
    produced.clear();
    readsWith (kLateReads, true);
    readsWith (20, false);
    EXPECT_EQ (slot.underruns.load(), underrunsBefore);
    for (size_t r = 0; r < produced.size(); ++r)
        EXPECT_EQ (produced[r], kBlock) << "read " << r << " after the second late run began";
}

// An input through a sound server's bridge to ALSA delivers its 512-frame periods in its
// server's rhythm: six in 28 ms, then none for 42 ms, at 44.1 kHz, every 5 s 8 ms later still,
// while the engine's reads come up to 4 ms late. A cushion of two periods lasts through the
// pauses only just, and runs dry at the first later one, in whatever is being played or
// recorded; the cushion learns the pauses in its first second instead, where its growth fades
// the sound once, and never runs dry after it.
TEST (PushedSourceReader, ACushionLearnsTheSourcesPausesInItsFirstSecond)
{
    constexpr double kRate = 44100.0;
    constexpr int kPeriod = 512;
    ReaderFixture f (kRate, kPeriod);
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    std::vector<float> period ((size_t) kPeriod, 0.25f);
    const float* channels[] { period.data() };
    std::mt19937 random (5);
    std::uniform_real_distribution<double> late (0.0, 0.004);
    const double cycle = 6 * kPeriod / kRate; // six periods a cycle, two of them at its start
    const double offsets[] { 0.0, 0.0, 0.007, 0.014, 0.021, 0.028 };
    int pushed = 0, underrunsAfterFirstSecond = 0, shortAfterFirstSecond = 0, clicks = 0;
    float lastSample = 0.0f;

    for (int k = 0; k < (int) (60.0 * kRate / kPeriod); ++k)
    {
        const double now = k * kPeriod / kRate + late (random);
        // Every 5 s, a cycle's periods come 8 ms later still.
        const auto dueAt = [&] (int p)
        {
            const int c = p / 6;
            return c * cycle + offsets[p % 6] + (c % 72 == 71 ? 0.008 : 0.0);
        };
        while (dueAt (pushed) <= now)
        {
            f.mixer.pushSource (kSlot, channels, 1, kPeriod, kRate);
            ++pushed;
        }
        const int underrunsBefore = slot.underruns.load();
        const int produced = PushedSourceReader::read (f.mixer, kSlot, kPeriod, now);
        if (produced == 0 && lastSample != 0.0f)
            ++clicks; // the sound stopped without fading out
        if (produced > 0)
            lastSample = PushedSourceReader::lastRead (f.mixer).left[produced - 1];
        else
            lastSample = 0.0f;
        if (now > 1.5)
        {
            underrunsAfterFirstSecond += slot.underruns.load() - underrunsBefore;
            shortAfterFirstSecond += produced < kPeriod ? 1 : 0;
        }
    }

    EXPECT_EQ (underrunsAfterFirstSecond, 0);
    EXPECT_EQ (shortAfterFirstSecond, 0);
    EXPECT_GE (slot.underruns.load(), 1) << "the cushion grew in the first second";
    EXPECT_EQ (clicks, 0);
    EXPECT_GE (slot.targetFill, (int) (0.030 * kRate)) << "the cushion covers a pause";
}

namespace
{
/** A sound server's recording stream as the reader meets it: chunks of 10 to 40 ms, each handed
    over within 0.2 ms of its last frame, and now and then a stall of 200 ms after which the
    server hands over all it held back, or loses it. The source clock drifts from its nominal
    48 kHz. */
struct ServerStream
{
    enum class Stalls
    {
        holdBack,
        lose
    };

    ServerStream (double driftFromNominal, unsigned seed, Stalls stallKind)
        : drift (driftFromNominal)
        , random (seed)
        , stalls (stallKind)
    {
    }

    /** Hands over every chunk due by engine time seconds. */
    void pushUntil (SourceMixer& mixer, double seconds)
    {
        std::vector<float> chunk (2048, 0.25f);
        const float* channels[] { chunk.data() };
        for (;;)
        {
            if (nextFrames == 0)
            {
                nextFrames = (int) (std::uniform_real_distribution<double> (0.010, 0.040) (random) * kRate);
                const double madeAt = (double) (made + nextFrames) / (kRate * (1.0 + drift));
                dueAt = madeAt + std::uniform_real_distribution<double> (0.0, 0.0002) (random);
                lost = false;
                if (dueAt >= stallFrom && dueAt < stallFrom + kStallSeconds)
                {
                    lost = stalls == Stalls::lose;
                    dueAt = lost ? dueAt : stallFrom + kStallSeconds;
                }
                if (dueAt >= stallFrom + kStallSeconds)
                    stallFrom += kStallSeconds + (stalls == Stalls::lose ? std::uniform_real_distribution<double> (8.0, 15.0) (random) : std::uniform_real_distribution<double> (2.0, 5.0) (random));
            }
            if (dueAt > seconds)
                return;
            if (! lost)
                mixer.pushSource (kSlot, channels, 1, nextFrames, kRate);
            made += nextFrames;
            nextFrames = 0;
        }
    }

    static constexpr double kRate = 48000.0;
    static constexpr double kStallSeconds = 0.2;
    double drift;
    std::mt19937 random;
    std::int64_t made = 0;
    int nextFrames = 0;
    double dueAt = 0.0;
    double stallFrom = 3.0;
    Stalls stalls;
    bool lost = false;
};
} // namespace

// The estimate follows a sound server's clock through its irregular chunks and its stalls, and
// is never anywhere near the limit on the way, which would pitch the sound by it: whatever
// arrives late, or never, must not read as a slower clock. Chunks of 10 to 40 ms scatter each half
// second's arrivals by milliseconds, so the reader takes its time: the followed drift comes
// within 60 ppm of the truth after a minute and within 20 ppm after two, and never passes the
// truth by more than 40 ppm on the way. A server that loses what it held back, now and then,
// splits the measurement at each loss: it must never pass the truth nor take the clock for off.
TEST (PushedSourceReader, TheDriftEstimateFollowsASoundServerThroughItsChunksAndStalls)
{
    struct Case
    {
        double engineRate;
        int block;
    };
    const Case engines[] { { 48000.0, 256 }, { 44100.0, 512 } };
    double worstAfterMinute = 0.0, worstAtTwo = 0.0, worstOvershoot = 0.0;

    for (const auto& engine : engines)
        for (const double drift : { 0.0, 50.0e-6, -50.0e-6, 300.0e-6, -300.0e-6 })
            for (const auto stalls : { ServerStream::Stalls::holdBack, ServerStream::Stalls::lose })
                for (const unsigned seed : { 1u, 2u })
                {
                    SCOPED_TRACE (juce::String (engine.engineRate) + " Hz engine, " + juce::String (drift * 1.0e6) + " ppm, stalls "
                                  + (stalls == ServerStream::Stalls::lose ? "losing" : "holding back") + ", seed " + juce::String (seed));
                    ReaderFixture f (engine.engineRate, engine.block);
                    const auto& published = f.mixer.published (kSlot);
                    ServerStream server (drift, seed, stalls);
                    double errorAfterMinute = 0.0, overshoot = 0.0;

                    const int reads = (int) (120.0 * engine.engineRate / engine.block);
                    for (int k = 1; k <= reads; ++k)
                    {
                        const double now = k * engine.block / engine.engineRate;
                        server.pushUntil (f.mixer, now);
                        PushedSourceReader::read (f.mixer, kSlot, engine.block);
                        const double followed = published.publishedDrift.load();
                        overshoot = std::max (overshoot, std::abs (followed) - std::abs (drift));
                        if (now >= 60.0)
                            errorAfterMinute = std::max (errorAfterMinute, std::abs (followed - drift));
                    }

                    const double atTwo = std::abs (published.publishedDrift.load() - drift);
                    EXPECT_LT (overshoot * 1.0e6, 40.0);
                    EXPECT_EQ (published.fault.load(), SourceMixer::Fault::none);
                    worstOvershoot = std::max (worstOvershoot, overshoot);
                    if (stalls == ServerStream::Stalls::lose)
                        continue; // each loss splits the measurement: it stays uncertain, and is hardly followed

                    EXPECT_LT (errorAfterMinute * 1.0e6, 60.0);
                    EXPECT_LT (atTwo * 1.0e6, 20.0);
                    worstAfterMinute = std::max (worstAfterMinute, errorAfterMinute);
                    worstAtTwo = std::max (worstAtTwo, atTwo);
                }

    std::cout << "sound server chunks and stalls: worst error after a minute " << worstAfterMinute * 1.0e6 << " ppm, after two "
              << worstAtTwo * 1.0e6 << " ppm, largest overshoot " << worstOvershoot * 1.0e6 << " ppm" << std::endl;
}

// An engine held back is no change of the source's clock: a stall of about a second and a burst
// of reads catching up, seconds of reads slower than the clock, an engine that never makes the
// time up, all while a sound server hands over its chunks and stalls as ever. The reads come
// with their times: the drift followed never passes the truth by more than the sound server
// alone makes it (the table test above: 40 ppm), where the reads' frames alone took a catch-up
// for a clock thousands of ppm off; it comes as near the truth after a minute, and no burst of
// reads is taken for a source that stopped.
TEST (PushedSourceReader, AnEngineHeldBackMovesNoDriftEstimate)
{
    struct Pace
    {
        const char* name;
        double from, seconds; // the engine reads at pace × the clock's speed over this stretch
        double pace;
        int catchUp; // reads per block of time after it until the engine is level again; 0: never
    };
    const Pace paces[] {
        { "a 1 s stall and a burst four times as fast", 10.0, 1.0, 0.0, 4 },
        { "a 1 s stall and a burst of sixteen reads at once", 10.0, 1.0, 0.0, 16 },
        { "a 0.3 s stall and a burst twice as fast", 10.0, 0.3, 0.0, 2 },
        { "a 1 s stall never made up", 10.0, 1.0, 0.0, 0 },
        { "4 s at 0.9 of the clock, then a burst", 10.0, 4.0, 0.9, 4 },
        { "5 s at 0.8 of the clock, never made up", 10.0, 5.0, 0.8, 0 },
        { "1 s stalls every 10 s, bursts four times as fast", 10.0, 1.0, 0.0, -4 }, // negative: repeats
    };
    constexpr double kEngineRate = 48000.0;
    constexpr int kBlock = 256;
    double worstOvershoot = 0.0;

    for (const auto& pace : paces)
        for (const double drift : { 0.0, 300.0e-6, -300.0e-6 })
        {
            SCOPED_TRACE (juce::String (pace.name) + ", " + juce::String (drift * 1.0e6) + " ppm");
            ReaderFixture f (kEngineRate, kBlock);
            const auto& published = f.mixer.published (kSlot);
            ServerStream server (drift, 3u, ServerStream::Stalls::holdBack);
            const int catchUp = std::abs (pace.catchUp);
            double from = pace.from, lost = 0.0, overshoot = 0.0, errorAfterMinute = 0.0;
            std::int64_t engineFrames = 0;
            int stopped = 0;

            for (int step = 0; step < (int) (90.0 * kEngineRate / kBlock); ++step)
            {
                const double now = step * kBlock / kEngineRate;
                server.pushUntil (f.mixer, now);
                // Frames the engine has asked for by now, and how many reads it may make in this
                // block of time to get there.
                double due = (now - lost) * kEngineRate;
                int reads = 1;
                if (now >= from && now < from + pace.seconds)
                    due = (from - lost + pace.pace * (now - from)) * kEngineRate;
                else if (now >= from + pace.seconds)
                {
                    if (catchUp == 0 && lost < (1.0 - pace.pace) * pace.seconds)
                        lost = (1.0 - pace.pace) * pace.seconds;
                    due = (now - lost) * kEngineRate;
                    reads = std::max (catchUp, 1);
                    if (pace.catchUp < 0 && (double) engineFrames >= due - kBlock)
                        from += 10.0;
                }
                for (int r = 0; r < reads && (double) engineFrames < due + 0.5 * kBlock; ++r)
                {
                    PushedSourceReader::read (f.mixer, kSlot, kBlock, now + r * 0.0002);
                    engineFrames += kBlock;
                    const double followed = published.publishedDrift.load();
                    overshoot = std::max (overshoot, std::abs (followed) - std::abs (drift));
                    stopped += published.fault.load() == SourceMixer::Fault::stoppedArriving ? 1 : 0;
                    if (now >= 60.0)
                        errorAfterMinute = std::max (errorAfterMinute, std::abs (followed - drift));
                }
            }

            EXPECT_LT (overshoot * 1.0e6, 40.0);
            EXPECT_EQ (published.fault.load(), SourceMixer::Fault::none);
            EXPECT_EQ (stopped, 0) << "a burst of reads is no source that stopped";
            // Time lost for good splits the measurement, which then stays uncertain for longer.
            if (pace.catchUp != 0)
                EXPECT_LT (errorAfterMinute * 1.0e6, 60.0);
            worstOvershoot = std::max (worstOvershoot, overshoot);
        }

    std::cout << "an engine held back: largest overshoot of the followed drift " << worstOvershoot * 1.0e6 << " ppm" << std::endl;
}

namespace
{
/** A source at 48 kHz in chunks of 480 frames read in blocks of 256 at 48 kHz, read until it
    sounds steadily; then a fault of the table's kind. */
struct FaultRig
{
    FaultRig()
    {
        for (int k = 0; k < 400; ++k)
            step (48000.0, 48000.0);
    }

    /** One engine block: the source hands over what its clock made by now, reporting a rate. */
    int step (double reported, double delivered)
    {
        now += 256.0 / 48000.0;
        std::vector<float> chunk (480, 0.5f);
        const float* channels[] { chunk.data() };
        while (madeSeconds + 480.0 / delivered <= now)
        {
            madeSeconds += 480.0 / delivered;
            f.mixer.pushSource (kSlot, channels, 1, 480, reported);
        }
        const int produced = PushedSourceReader::read (f.mixer, kSlot, 256);
        faultLog.check (f.mixer);
        return produced;
    }

    ReaderFixture f { 48000.0, 256 };
    CapturedLog log;
    SourceFaultLog faultLog;
    double now = 0.0, madeSeconds = 0.0;
};
} // namespace

// A source the reader cannot follow goes silent with a fade, the log says why once, and its
// sound is never played at a pitch bent toward the limit: a rate no source has, frames arriving
// at a rate further from the one reported than clocks drift, nothing arriving at all. The source mending, it sounds again.
TEST (PushedSourceReader, ASourceItCannotFollowFallsSilentWithAFadeAndTheLogSaysWhyOnce)
{
    struct Case
    {
        const char* name;
        double reported;  // the rate the faulty source reports
        double delivered; // frames a second it hands over; 0: none
        SourceMixer::Fault fault;
        const char* line;
    };
    const Case cases[] {
        { "reports 1 Hz", 1.0, 48000.0, SourceMixer::Fault::absurdRate, "Capture source 1: silent: it reports a rate of 1.0 Hz, which no source has." },
        { "reports 10 GHz", 1.0e10, 48000.0, SourceMixer::Fault::absurdRate, "Capture source 1: silent: it reports a rate of 10000000000.0 Hz, which no source has." },
        { "reports infinity", INFINITY, 48000.0, SourceMixer::Fault::absurdRate, "Capture source 1: silent: it reports a rate of 0.0 Hz, which no source has." },
        { "reports 48 kHz, delivers 44.1", 48000.0, 44100.0, SourceMixer::Fault::clockOffRate, nullptr },
        { "reports 48 kHz, delivers 52", 48000.0, 52000.0, SourceMixer::Fault::clockOffRate, nullptr },
        // Just past what is followed: the estimate passes the limit on its way, and is found
        // certain only many seconds later.
        { "reports 48 kHz, delivers 0.6 % fast", 48000.0, 48288.0, SourceMixer::Fault::clockOffRate, nullptr },
        { "reports 48 kHz, delivers 0.6 % slow", 48000.0, 47712.0, SourceMixer::Fault::clockOffRate, nullptr },
        { "stops delivering", 48000.0, 0.0, SourceMixer::Fault::stoppedArriving, "Capture source 1: silent: nothing arrived for 0.5 s." },
    };

    // The most the played rate may differ from the reported one: the cushion's own pull and what
    // a settling estimate of a true clock gives, a fifth of the 0.5 % limit.
    constexpr double kNeverBent = 0.001;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FaultRig rig;
        auto& slot = SourceMixerProbe::slot (rig.f.mixer, kSlot);
        ASSERT_EQ (PushedSourceReader::read (rig.f.mixer, kSlot, 0), 0);
        ASSERT_EQ (rig.step (48000.0, 48000.0), 256) << "sounding before the fault";
        ASSERT_EQ (rig.log.lines().size(), 0);

        // Thirty seconds of the fault, the source's frames as it delivers them.
        int soundingAfterFault = 0, fadeBlocks = 0, blocks = 0;
        bool faded = false;
        for (; blocks < 30 * 48000 / 256; ++blocks)
        {
            const bool faultSeen = slot.fault.load() == c.fault;
            const int produced = c.delivered > 0.0 ? rig.step (c.reported, c.delivered) : (rig.now += 256.0 / 48000.0, PushedSourceReader::read (rig.f.mixer, kSlot, 256));
            if (c.delivered <= 0.0)
                rig.faultLog.check (rig.f.mixer);
            // Not followed at all, not even part of the way toward the limit.
            ASSERT_LT (std::abs (slot.drift), kNeverBent) << "block " << blocks;
            const auto out = PushedSourceReader::lastRead (rig.f.mixer);
            if (produced > 0 && produced < 256 && out.left[produced - 1] == 0.0f)
            {
                ++fadeBlocks;
                faded = true;
            }
            if (faultSeen)
                soundingAfterFault += produced > 0 ? 1 : 0;
        }

        EXPECT_EQ (slot.fault.load(), c.fault);
        EXPECT_TRUE (faded) << "the sound faded to zero";
        EXPECT_EQ (soundingAfterFault, 0) << "silent once the fault was found";
        ASSERT_EQ (rig.log.lines().size(), 1) << rig.log.lines().joinIntoString ("\n");
        if (c.line != nullptr)
            EXPECT_EQ (rig.log.lines()[0], c.line);
        else
            EXPECT_TRUE (rig.log.lines()[0].contains ("ppm off the rate it reports")) << rig.log.lines()[0];

        // Mended, it sounds again, and the log says so. A clock off its rate is that stream's for
        // good: it mends as a new stream, as a source started again.
        if (c.fault == SourceMixer::Fault::clockOffRate)
            rig.f.mixer.restartSource (kSlot);
        int sounding = 0;
        for (int k = 0; k < 10 * 48000 / 256; ++k)
            sounding += rig.step (48000.0, 48000.0) == 256 ? 1 : 0;
        EXPECT_GT (sounding, 10 * 48000 / 256 / 2);
        EXPECT_EQ (slot.fault.load(), SourceMixer::Fault::none);
        ASSERT_EQ (rig.log.lines().size(), 2);
        EXPECT_EQ (rig.log.lines()[1], "Capture source 1: sounds again.");
    }
}

// The reader's new work (the clock's hull and segments, shifts, faults and their fades, reads
// placed by their times) is the audio thread's: through stalls of the source and of the engine,
// irregular chunks, a rate off its word, an absurd rate and a source that stops, no read
// allocates.
TEST (PushedSourceReader, ReadsThroughStallsAndFaultsAllocateNothing)
{
    ReaderFixture f (48000.0, 256);
    std::vector<float> chunk (4096, 0.5f);
    const float* channels[] { chunk.data() };
    std::mt19937 random (9);
    std::uniform_int_distribution<int> chunkFrames (480, 1920);
    double now = 0.0, madeSeconds = 0.0, readUpTo = 0.0;
    int produced = 0;

    // Reads come with their times; an engine held back reads nothing for a second in four, then
    // four blocks per block of time until it is level again.
    const auto run = [&] (double seconds, double reported, double delivered, bool stalls, bool engineHeldBack = false)
    {
        for (const double end = now + seconds; now < end; now += 256.0 / 48000.0)
        {
            const bool stalled = stalls && std::fmod (now, 3.0) < 0.2;
            while (! stalled && delivered > 0.0 && madeSeconds <= now)
            {
                const int n = chunkFrames (random);
                f.mixer.pushSource (kSlot, channels, 1, n, reported);
                madeSeconds += n / delivered;
            }
            if (delivered <= 0.0)
                madeSeconds = now;
            const bool held = engineHeldBack && std::fmod (now, 4.0) < 1.0;
            for (int r = 0; r < (engineHeldBack ? 4 : 1) && ! held && readUpTo <= now + 1.0e-9; ++r)
            {
                produced += PushedSourceReader::read (f.mixer, kSlot, 256, now);
                readUpTo += 256.0 / 48000.0;
            }
        }
    };

    run (1.0, 48000.0, 48000.0, false); // warm up
    ScopedAllocationCount allocations;
    run (30.0, 48000.0, 48000.0 * (1.0 + 300.0e-6), true);
    run (12.0, 48000.0, 48000.0, true, true);
    run (6.0, 48000.0, 44100.0, false);
    run (1.0, 1.0, 48000.0, false);
    run (1.0, 48000.0, 0.0, false);
    run (3.0, 48000.0, 48000.0, false);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_GT (produced, 0);
}
