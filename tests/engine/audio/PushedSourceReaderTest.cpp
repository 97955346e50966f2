#include "engine/audio/PushedSourceReader.h"
#include "support/SourceMixerProbe.h"

#include <gtest/gtest.h>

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
    void push (int frames, double rate, float value = 0.5f)
    {
        std::vector<float> data (128, value);
        const float* channels[] { data.data() };

        for (int done = 0; done < frames; done += 128)
            mixer.pushSource (kSlot, channels, 1, std::min (128, frames - done), rate);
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

TEST (PushedSourceReader, AProducerThatRunsAheadIsCutBackToTheCushion)
{
    ReaderFixture f;
    auto& slot = SourceMixerProbe::slot (f.mixer, kSlot);
    f.push (1000, 48000.0);
    ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);

    f.push (20000, 48000.0);
    ASSERT_EQ (PushedSourceReader::read (f.mixer, kSlot, 256), 256);
    EXPECT_EQ (slot.overruns.load(), 1);

    const int need = 256 + slot.targetFill + 4;
    EXPECT_NEAR (slot.fill(), need - 256, 2);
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
