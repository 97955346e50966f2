/*
 * Exercises PeakLimiter from outside, feeding it synthetic stereo buffers block by block and
 * checking the samples, the gain and the count of limited blocks it leaves. A test prepares a
 * limiter, builds its input, then runs process over the buffer in place, so any signal to compare
 * against must be copied or generated apart. The gain carries over from one block to the next, so
 * blocks must go in order, and sizes vary to expose errors at the joins. One test goes beyond
 * ranges and compares bit for bit with SampleBySampleLimiter, a per-sample model whose only
 * changing state is its gain.
 */
#include "engine/audio/PeakLimiter.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// The generator, each prepare call and the reference's release coefficient share this rate; if
// they differed, the release of limiter and reference would drift apart.
constexpr double kLimiterRate = 48000.0;

/** A stereo sine: left at `amplitude`, right at half of it. */
juce::AudioBuffer<float> sine (float amplitude, int numSamples, double hz = 220.0)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the index rather than a running sum, so no error builds up and two
        // calls with the same arguments give identical samples, which lets a test regenerate its
        // original.
        const auto s = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / kLimiterRate);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, 0.5f * s);
    }
    return buffer;
}

/** Limits a buffer block by block. */
void limitInBlocks (PeakLimiter& limiter, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 4800 samples in blocks of 512 make nine full blocks and one
        // of 192.
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        // The pointers already include the block's offset, so process works in place from index 0.
        // The buffer must have two channels.
        float* const channels[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        limiter.process (channels, 2, n);
    }
}

/** The limiter as its definition reads, one sample at a time: non-finite samples silenced, the
    peak across the channels, the reduction that just meets the ceiling taken at once or else the
    previous one released, rest within a float's step of unity, the gain applied and clamped. The
    gain is what a block leaves for the next. */
struct SampleBySampleLimiter
{
    float gain = 1.0f;
    // The reduction decays by this factor per sample, so after kReleaseMs it has fallen to 1/e,
    // about 37 percent.
    float coefficient = (float) std::exp (-1000.0 / (PeakLimiter::kReleaseMs * kLimiterRate));

    void process (juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        // Deriving the reduction from the stored gain rounds it once per block. Exact agreement
        // with the limiter therefore needs the same block boundaries in both.
        float reduction = 1.0f - gain;

        for (int i = start; i < start + numSamples; ++i)
        {
            float peak = 0.0f;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                // This must come before the peak is taken: an infinite peak would need a reduction
                // of 1, muting both channels and leaving a long release behind it.
                if (! std::isfinite (buffer.getSample (c, i)))
                    buffer.setSample (c, i, 0.0f);
                peak = std::max (peak, std::abs (buffer.getSample (c, i)));
            }

            // For a peak of 4 the gain becomes a quarter of the ceiling, which brings that peak
            // just onto the ceiling. A peak at or below it asks for no reduction.
            const float needed = peak > PeakLimiter::kCeiling ? 1.0f - PeakLimiter::kCeiling / peak : 0.0f;
            reduction = std::max (needed, reduction * coefficient);
            if (reduction < 1.0e-5f)
                reduction = 0.0f;

            // Both channels get the same gain, which keeps the stereo balance. The clamp catches a
            // product that rounding has pushed just past the ceiling.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, juce::jlimit (-PeakLimiter::kCeiling, PeakLimiter::kCeiling, buffer.getSample (c, i) * (1.0f - reduction)));
        }

        gain = 1.0f - reduction;
    }
};
} // namespace

TEST (PeakLimiter, BelowTheCeilingTheSignalPassesBitForBit)
{
    PeakLimiter limiter;
    limiter.prepare (kLimiterRate);
    const auto original = sine (0.98f, 4800);
    auto limited = original;

    limitInBlocks (limiter, limited, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (limited.getSample (c, i), original.getSample (c, i)) << c << ", " << i;
    EXPECT_EQ (limiter.limitedBlocks(), 0);
    EXPECT_EQ (limiter.currentGain(), 1.0f);
}

TEST (PeakLimiter, NoSampleLeavesBeyondTheCeilingAndTheChannelsKeepTheirBalance)
{
    struct Case
    {
        float amplitude;
        int blockSize;
        double hz;
    };
    // The cases run from a slight overshoot to a fortyfold one. Block size 1 makes the gain
    // survive a call boundary at every sample.
    const Case cases[] { { 1.0f, 512, 220.0 }, { 1.3f, 64, 440.0 }, { 4.0f, 512, 50.0 }, { 40.0f, 1, 3000.0 }, { 2.5f, 1024, 8000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amplitude);
        PeakLimiter limiter;
        limiter.prepare (kLimiterRate);
        auto buffer = sine (c.amplitude, 9600, c.hz);

        limitInBlocks (limiter, buffer, c.blockSize);

        EXPECT_LE (buffer.getMagnitude (0, 0, buffer.getNumSamples()), PeakLimiter::kCeiling);
        // Measured over the second half, once the gain has settled, so a limiter that simply
        // turned everything far down would fail.
        EXPECT_GT (buffer.getMagnitude (0, 4800, 4800), 0.9f * PeakLimiter::kCeiling) << "loud stays loud";
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (1, i), 0.5f * buffer.getSample (0, i), 1.0e-6f) << "one gain for both channels, at " << i;
        EXPECT_GT (limiter.limitedBlocks(), 0);
    }
}

TEST (PeakLimiter, TheGainRecoversAfterABurstAndQuietBlocksPassUntouchedAgain)
{
    PeakLimiter limiter;
    limiter.prepare (kLimiterRate);
    auto burst = sine (3.0f, 2400);
    limitInBlocks (limiter, burst, 256);
    const float afterBurst = limiter.currentGain();
    ASSERT_LT (afterBurst, 0.4f);

    // Within the release the quiet signal is still turned down, rising towards unity.
    auto soon = sine (0.5f, 480);
    limitInBlocks (limiter, soon, 480);
    // Sample 47 of this sine would reach about 0.49 untouched, so a bound of 0.3 over the first 48
    // samples shows the burst's gain still at work.
    EXPECT_LT (soon.getMagnitude (0, 0, 48), 0.5f * 0.6f);
    EXPECT_GT (limiter.currentGain(), afterBurst);
    EXPECT_LT (limiter.currentGain(), 1.0f);

    // Two seconds later the limiter rests: a quiet block comes out exactly as it went in.
    auto later = sine (0.5f, 2 * (int) kLimiterRate);
    limitInBlocks (limiter, later, 512);
    EXPECT_EQ (limiter.currentGain(), 1.0f);
    const auto original = sine (0.5f, 512);
    auto after = original;
    // The count accumulates over calls, so the resting block is judged by the count not moving.
    const int limitedBefore = limiter.limitedBlocks();
    limitInBlocks (limiter, after, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (after.getSample (0, i), original.getSample (0, i));
    EXPECT_EQ (limiter.limitedBlocks(), limitedBefore);

    // prepare brings it to rest at once.
    limitInBlocks (limiter, burst, 256);
    limiter.prepare (kLimiterRate);
    EXPECT_EQ (limiter.currentGain(), 1.0f);
    EXPECT_EQ (limiter.limitedBlocks(), 0);
}

TEST (PeakLimiter, ANegativeOvershootIsLimitedExactlyAsItsMirrorImage)
{
    // Blocks whose only overshoot points down: pulses below -1 on a quiet positive bed.
    const auto pulses = [] (float sign)
    {
        juce::AudioBuffer<float> buffer (2, 2048);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float bed = 0.2f + 0.1f * (float) std::sin (0.01 * i);
            // The pulses come in pairs. After -1.6 the gain is about 0.62 for a ceiling near 1,
            // which already puts -1.1 at about -0.68, so the second sample meets a releasing gain
            // and not a new attack. The right channel, at half level, stays below the ceiling by
            // itself.
            const float v = i % 500 == 100 ? -1.6f : (i % 500 == 101 ? -1.1f : bed);
            buffer.setSample (0, i, sign * v);
            buffer.setSample (1, i, sign * 0.5f * v);
        }
        return buffer;
    };

    PeakLimiter down, up;
    down.prepare (kLimiterRate);
    up.prepare (kLimiterRate);
    // The pulses point down by themselves, so sign 1 gives the negative signal and -1 its mirror.
    auto negative = pulses (1.0f), positive = pulses (-1.0f);
    limitInBlocks (down, negative, 256);
    limitInBlocks (up, positive, 256);

    EXPECT_GT (down.limitedBlocks(), 0) << "a block whose peak is negative is limited too";
    EXPECT_LT (negative.getSample (0, 100), -0.9f * PeakLimiter::kCeiling);
    EXPECT_GE (negative.getSample (0, 100), -PeakLimiter::kCeiling);
    // The bed at sample 102 is about 0.285 and would pass 0.2 unlimited; at a gain near 0.62 it is
    // about 0.18.
    EXPECT_LT (negative.getSample (0, 102), 0.2f) << "the gain is down after the pulse";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < negative.getNumSamples(); ++i)
        {
            ASSERT_GE (negative.getSample (c, i), -PeakLimiter::kCeiling) << c << ", " << i;
            ASSERT_EQ (negative.getSample (c, i), -positive.getSample (c, i)) << "the same gain either way, at " << c << ", " << i;
        }
    for (int i = 0; i < negative.getNumSamples(); ++i)
        ASSERT_NEAR (negative.getSample (1, i), 0.5f * negative.getSample (0, i), 1.0e-6f) << "one gain for both channels, at " << i;
    EXPECT_EQ (down.currentGain(), up.currentGain());
    EXPECT_LT (down.currentGain(), 1.0f);
}

TEST (PeakLimiter, LimitsEachSampleExactlyAsTheSampleBySampleDefinition)
{
    // Bursts of noise over a sine, with a NaN and an infinity, in blocks that do and do not fill
    // the limiter's stretches: every sample the same to the bit, and the same gain left.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const int blockSize : { 1, 37, 128, 129, 512, 1000 })
    {
        SCOPED_TRACE (blockSize);
        auto buffer = sine (0.7f, 9600, 330.0);
        // Noise fills samples 700 to 1399 and again every 2100 samples. The burst starting at 9100
        // runs to the end of the buffer, which is why the final gain is still below unity. Each
        // channel draws its own noise, so either may set the peak.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if ((i / 700) % 3 == 1)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, buffer.getSample (c, i) + 2.5f * noise (rng));
        // The NaN falls in the release just after the first burst and the infinity in a later gap
        // between bursts, so both meet samples without noise.
        buffer.setSample (1, 1500, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (0, 4300, -std::numeric_limits<float>::infinity());
        // Copied once noise and non-finite samples are in, so both limiters start from the same
        // input.
        auto expected = buffer;

        PeakLimiter limiter;
        limiter.prepare (kLimiterRate);
        SampleBySampleLimiter reference;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            float* const channels[] { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            limiter.process (channels, 2, n);
            reference.process (expected, start, n);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << c << ", " << i;
        EXPECT_EQ (limiter.currentGain(), reference.gain);
        EXPECT_LT (limiter.currentGain(), 1.0f) << "ends limited, so the gain left is compared too";
    }
}

TEST (PeakLimiter, NonFiniteSamplesBecomeSilence)
{
    PeakLimiter limiter;
    limiter.prepare (kLimiterRate);
    auto buffer = sine (0.5f, 64);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());

    limitInBlocks (limiter, buffer, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) <= PeakLimiter::kCeiling);
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 20), 0.0f);
}

TEST (PeakLimiter, LimitingAllocatesNothing)
{
    PeakLimiter limiter;
    limiter.prepare (kLimiterRate);
    auto loud = sine (5.0f, 4096);
    auto quiet = sine (0.2f, 4096);

    // Declared after prepare and the buffers, whose own allocations would otherwise be counted.
    // The loud pass covers limiting and the quiet one the release that follows.
    const ScopedAllocationCount allocations;
    limitInBlocks (limiter, loud, 256);
    limitInBlocks (limiter, quiet, 256);
    EXPECT_EQ (allocations.count(), 0u);
}
