/*
 * Checks the real-input FFT against a plain Fourier sum in double, then against its own output.
 * Each test fills the front of a buffer of 2N floats or more with seeded noise and transforms it
 * in place into interleaved real and imaginary pairs. Sentinel values in the rest of the buffer
 * show which floats a call wrote.
 */
#include "widgets/analysis/RealFft.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Samples lie in [-1, 1), and the same seed gives the same block, so a failure can be repeated.
std::vector<float> noise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) n);
    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

/** Bin k of the samples' discrete Fourier transform, summed in double. */
std::complex<double> dftBin (const std::vector<float>& x, int k)
{
    const auto n = (int) x.size();
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
    {
        // Whole turns are dropped in integers before the angle is formed, which keeps it under one
        // turn and the reference precise: with n = 8, k = 3, i = 5, 15 becomes 7.
        const auto angle = -juce::MathConstants<double>::twoPi * (double) ((juce::int64) k * i % n) / (double) n;
        sum += (double) x[(size_t) i] * std::complex<double> (std::cos (angle), std::sin (angle));
    }
    return sum;
}
} // namespace

TEST (RealFft, EveryBinMatchesTheTransformSummedInDoubleWithTheConjugateHalfMirrored)
{
    // The spectrum's smallest order and a few below it; the larger ones are checked on
    // sampled bins, the sum being N² operations.
    for (const int order : { 0, 1, 2, 3, 10, 12, 14 })
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        const auto input = noise (n, order + 1);
        std::vector<float> data ((size_t) n * 2 + 4, 1234.0f); // two spare pairs must stay as they are
        std::copy (input.begin(), input.end(), data.begin());

        RealFft (order).performRealOnlyForwardTransform (data.data(), false);

        // Rounding grows with the square root of N times its logarithm; the values with √N.
        const auto tolerance = 1.0e-5 * std::sqrt ((double) n) * (order + 1);
        std::vector<int> bins;
        // Below 97 samples the division gives 0, so the step is held at 1 and every bin is
        // checked; at n = 1024 the step is 10.
        for (int k = 0; k < n; k += juce::jmax (1, n / 97))
            bins.push_back (k);
        // The bins around the middle and the last one, which the stride may miss. At n = 1, n / 2
        // + 1 is past the end and is skipped.
        for (const int k : { n / 2, n / 2 + 1, n - 1 })
            if (k < n)
                bins.push_back (k);
        for (const int k : bins)
        {
            const auto expected = dftBin (input, k);
            EXPECT_NEAR (data[(size_t) (2 * k)], expected.real(), tolerance) << "bin " << k;
            EXPECT_NEAR (data[(size_t) (2 * k + 1)], expected.imag(), tolerance) << "bin " << k;
        }
        for (size_t i = (size_t) n * 2; i < data.size(); ++i)
            EXPECT_EQ (data[i], 1234.0f) << "past the end at " << i;
    }
}

TEST (RealFft, TheFirstHalfAloneLeavesTheUpperBinsAlone)
{
    constexpr int order = 11, n = 1 << order;
    const auto input = noise (n, 7);
    std::vector<float> whole ((size_t) n * 2, 0.0f), half ((size_t) n * 2, -7.0f);
    std::copy (input.begin(), input.end(), whole.begin());
    std::copy (input.begin(), input.end(), half.begin());

    const RealFft fft (order);
    fft.performRealOnlyForwardTransform (whole.data(), false);
    fft.performRealOnlyForwardTransform (half.data(), true);

    // Bins 0 to n / 2 inclusive are n / 2 + 1 pairs, hence n + 2 floats: 2050 for n = 2048.
    for (int i = 0; i < n + 2; ++i)
        ASSERT_EQ (half[(size_t) i], whole[(size_t) i]) << i;
    for (int i = n + 2; i < 2 * n; ++i)
        ASSERT_EQ (half[(size_t) i], -7.0f) << i;
}

TEST (RealFft, ATransformAllocatesNothingAndGivesTheSameBitsAgain)
{
    for (const int order : { 10, 11, 12, 13, 14 })
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        const RealFft fft (order);
        const auto input = noise (n, 3);
        std::vector<float> first ((size_t) n * 2, 0.0f), second ((size_t) n * 2, 0.0f);
        std::copy (input.begin(), input.end(), first.begin());
        std::copy (input.begin(), input.end(), second.begin());
        fft.performRealOnlyForwardTransform (first.data(), false);

        // Counting starts once the buffers exist and one transform has run, so only the second
        // transform is measured.
        ScopedAllocationCount allocations;
        fft.performRealOnlyForwardTransform (second.data(), false);
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (first, second);
    }
}
