/*
 * Checks the transform against the discrete Fourier sum worked out term by term, on a size small
 * enough for that to be cheap. The window table that the transform hands out also weights the
 * expected samples, so its shape is checked before the bins are. A second test counts the heap
 * allocations of repeated calls.
 */
#include "widgets/analysis/WindowedTransform.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr int kSmallOrder = 5; // 32 samples: small enough to check against the plain sum

/** Bin k of the window times the samples, by the definition of the transform. */
std::complex<double> plainBin (const std::vector<double>& windowed, int k)
{
    std::complex<double> sum;
    const auto n = (double) windowed.size();
    for (size_t t = 0; t < windowed.size(); ++t)
        sum += windowed[t] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) k * (double) t / n);
    return sum;
}
} // namespace

TEST (WindowedTransform, TransformsTheNewestSamplesUnderTheWindowPaddedWithSilence)
{
    WindowedTransform transform (kSmallOrder);
    const int n = transform.size();
    ASSERT_EQ (n, 1 << kSmallOrder);

    const auto table = transform.windowTable();
    ASSERT_EQ ((int) table.size(), n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        sum += table[(size_t) i];
        EXPECT_NEAR (table[(size_t) i], table[(size_t) (n - 1 - i)], 1.0e-6) << i; // symmetric Hann
    }
    EXPECT_NEAR (sum, n, 1.0e-3); // mean 1
    EXPECT_NEAR (table.front(), 0.0f, 1.0e-6f);

    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    // More samples than N (only the newest count), exactly N, fewer (silence after them), none.
    for (const int count : { 3 * n + 5, n, n / 2 + 3, 1, 0 })
    {
        SCOPED_TRACE (count);
        // At least one element, so that the call with a count of 0 still passes a real pointer.
        std::vector<float> mono ((size_t) juce::jmax (count, 1));
        for (auto& s : mono)
            s = sample (random);

        std::vector<double> windowed ((size_t) n, 0.0);
        const int used = juce::jmin (count, n);
        // For count 101 the newest 32 samples start at index 69; for count 19 they start at 0 and
        // entries 19 to 31 stay zero.
        for (int i = 0; i < used; ++i)
            windowed[(size_t) i] = (double) mono[(size_t) (count - used + i)] * table[(size_t) i];

        const auto* bins = transform.transformNewest (mono.data(), count);
        // Bins are interleaved, the real part at 2k and the imaginary part at 2k + 1; the bin at n
        // / 2 is not compared.
        for (int k = 0; k < n / 2; ++k)
        {
            const auto want = plainBin (windowed, k);
            EXPECT_NEAR (bins[2 * k], want.real(), 1.0e-4) << k;
            EXPECT_NEAR (bins[2 * k + 1], want.imag(), 1.0e-4) << k;
        }
    }
}

TEST (WindowedTransform, ATransformAllocatesNothing)
{
    WindowedTransform transform (14);
    std::vector<float> mono (20000, 0.25f);
    // Whatever the first call sets up once happens before the counter exists and is not counted.
    transform.transformNewest (mono.data(), (int) mono.size()); // warm
    const ScopedAllocationCount allocations;
    transform.transformNewest (mono.data(), (int) mono.size());
    transform.transformNewest (nullptr, 0);
    EXPECT_EQ (allocations.count(), 0u);
}
