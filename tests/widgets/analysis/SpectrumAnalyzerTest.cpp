#include "widgets/analysis/SpectrumAnalyzer.h"
#include "support/AllocationCounter.h"
#include "widgets/analysis/RealFft.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace
{
constexpr float kTick = 1.0f / 60.0f;

/** N samples of a sine at `bin` bins (fractional: between two), amplitude `amplitude`. */
std::vector<float> sineAtBin (int n, double bin, float amplitude = 1.0f)
{
    std::vector<float> samples ((size_t) n);
    for (int i = 0; i < n; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / n + 0.3);
    return samples;
}

/** Each bin's level as worked out from the analyser's transform of the windowed samples through
    hypot: what a tick's curve starts from. */
std::vector<float> levelsThroughHypot (const SpectrumAnalyzer& a, const std::vector<float>& samples)
{
    const auto n = a.size;
    std::vector<float> data ((size_t) n * 2, 0.0f);
    std::copy (samples.begin(), samples.begin() + n, data.begin());
    const auto window = a.windowTable();
    for (int i = 0; i < n; ++i)
        data[(size_t) i] *= window[(size_t) i];
    RealFft (a.order).performRealOnlyForwardTransform (data.data(), false);
    std::vector<float> levels ((size_t) n / 2);
    for (int i = 0; i < n / 2; ++i)
    {
        const auto magnitude = std::hypot (data[(size_t) (2 * i)], data[(size_t) (2 * i + 1)]) * (2.0f / (float) n);
        levels[(size_t) i] = magnitude > 0.0f ? juce::jmax (20.0f * std::log10 (magnitude), SpectrumAnalyzer::kFloorDb) : SpectrumAnalyzer::kFloorDb;
    }
    return levels;
}

/** Each bin's level for these samples as the analyser takes it: the curve of a fresh analyser
    after one tick, which rises from the floor to every level. */
std::vector<float> levelsOf (int order, const std::vector<float>& samples)
{
    SpectrumAnalyzer fresh;
    fresh.setFFTOrder (order);
    fresh.process (samples.data(), (int) samples.size(), kTick);
    return fresh.fallDb;
}

/** An analyser of 2048 points one tick after a full-scale sine centred on bin 64. */
struct AfterATone
{
    static constexpr int n = 2048, bin = 64;

    AfterATone()
    {
        a.setFFTOrder (11);
        tick (sineAtBin (n, bin));
        top = curve();
    }

    void tick (const std::vector<float>& samples, float dt = kTick) { a.process (samples.data(), n, dt); }
    float curve() const { return a.fallDb[bin]; }
    float peak() const { return a.peakDb[bin]; }

    SpectrumAnalyzer a;
    const std::vector<float> silence = std::vector<float> ((size_t) n, 0.0f);
    float top = 0.0f;
};
} // namespace

TEST (SpectrumAnalyzer, AFullScaleSineReadsTheHannWindowsLevelsOnTheFirstTick)
{
    // Hann at a bin centre: 0 dB; half a bin off: the scalloping loss, 20 log10 (8 / 3π) =
    // −1.42 dB; the neighbour of a centred sine: half the amplitude, −6.02 dB.
    constexpr int n = 2048, k = 100;
    struct Case
    {
        double bin;
        int read;
        float db;
        float tolerance;
    };
    const Case cases[] { { k, k, 0.0f, 0.01f }, { k + 0.5, k, -1.42f, 0.01f }, { k, k + 1, -6.02f, 0.02f }, { k, k - 1, -6.02f, 0.02f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bin) + " read at " + juce::String (c.read));
        SpectrumAnalyzer a;
        a.setFFTOrder (11);
        ASSERT_EQ (a.size, n);
        const auto samples = sineAtBin (n, c.bin);
        a.process (samples.data(), n, kTick);
        EXPECT_NEAR (a.fallDb[(size_t) c.read], c.db, c.tolerance);
    }
}

TEST (SpectrumAnalyzer, SilenceReadsTheFloorInEveryBin)
{
    SpectrumAnalyzer a;
    a.setFFTOrder (11);
    const std::vector<float> silence (2048, 0.0f);
    a.process (silence.data(), (int) silence.size(), kTick);
    ASSERT_EQ (a.fallDb.size(), 1024u);
    for (size_t i = 0; i < a.fallDb.size(); ++i)
    {
        ASSERT_EQ (a.fallDb[i], SpectrumAnalyzer::kFloorDb) << i;
        ASSERT_EQ (a.peakDb[i], SpectrumAnalyzer::kFloorDb) << i;
    }
}

TEST (SpectrumAnalyzer, TheWindowIsTheSymmetricHannScaledToSumN)
{
    for (const auto order : { 10, 12 })
    {
        SpectrumAnalyzer a;
        a.setFFTOrder (order);
        const auto table = a.windowTable();
        const auto n = (int) table.size();
        ASSERT_EQ (n, 1 << order);
        EXPECT_NEAR (std::accumulate (table.begin(), table.end(), 0.0), (double) n, 1.0e-3 * n);

        double hannSum = 0.0;
        for (int i = 0; i < n; ++i)
            hannSum += 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        for (const auto i : { 0, 1, n / 4, n / 2, n - 1 })
        {
            const auto hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
            EXPECT_NEAR (table[(size_t) i], hann * n / hannSum, 1.0e-4) << i;
        }
    }
}

TEST (SpectrumAnalyzer, OrdersAreClampedAndOnlyANewOneRestartsTheDisplay)
{
    struct Case
    {
        int asked, order, size;
    };
    const Case cases[] { { 9, 10, 1024 }, { -3, 10, 1024 }, { 10, 10, 1024 }, { 14, 14, 16384 }, { 20, 14, 16384 } };
    for (const auto& c : cases)
    {
        SpectrumAnalyzer a;
        a.setFFTOrder (c.asked);
        EXPECT_EQ (a.order, c.order) << c.asked;
        EXPECT_EQ (a.size, c.size) << c.asked;
        EXPECT_EQ ((int) a.fallDb.size(), c.size / 2) << c.asked;
    }

    SpectrumAnalyzer a;
    a.setFFTOrder (11);
    const auto tone = sineAtBin (2048, 64);
    a.process (tone.data(), 2048, kTick);
    const auto curve = a.fallDb;
    const auto peaks = a.peakDb;
    const auto holds = a.peakHoldLeft;
    a.setFFTOrder (11);
    EXPECT_EQ (a.fallDb, curve);
    EXPECT_EQ (a.peakDb, peaks);
    EXPECT_EQ (a.peakHoldLeft, holds);

    a.setFFTOrder (12);
    for (size_t i = 0; i < a.fallDb.size(); ++i)
    {
        ASSERT_EQ (a.fallDb[i], SpectrumAnalyzer::kFloorDb);
        ASSERT_EQ (a.peakDb[i], SpectrumAnalyzer::kFloorDb);
        ASSERT_EQ (a.peakHoldLeft[i], 0.0f);
    }
}

TEST (SpectrumAnalyzer, ASilencedBinFallsAndItsPeakHoldsThenFallsAtSixtyTicksASecond)
{
    AfterATone t;
    ASSERT_NEAR (t.top, 0.0f, 0.01f);
    for (int tick = 1; tick <= 60; ++tick)
    {
        t.tick (t.silence);
        EXPECT_NEAR (t.curve(), juce::jmax (t.top - 2.4f * (float) tick, -100.0f), 1.0e-3f) << tick;
        // The hold of 0.75 s is 45 ticks; the peak stays through them, then falls 1.008 dB a tick.
        const auto expectedPeak = tick <= 45 ? t.top : t.top - 1.008f * (float) (tick - 45);
        EXPECT_NEAR (t.peak(), expectedPeak, 1.0e-3f) << tick;
    }
    for (int tick = 0; tick < 200; ++tick)
        t.tick (t.silence);
    EXPECT_EQ (t.curve(), SpectrumAnalyzer::kFloorDb);
    EXPECT_EQ (t.peak(), SpectrumAnalyzer::kFloorDb);
}

TEST (SpectrumAnalyzer, AFallingPeakStopsOnACurveHeldByASteadyTone)
{
    AfterATone t;
    const auto quiet = sineAtBin (AfterATone::n, AfterATone::bin, 0.1f); // −20 dB
    for (int tick = 0; tick < 200; ++tick)
        t.tick (quiet);
    EXPECT_NEAR (t.curve(), -20.0f, 0.01f);
    EXPECT_EQ (t.peak(), t.curve());
}

TEST (SpectrumAnalyzer, LongPausesCountAsATenthOfASecondAndShortOnesAsA240th)
{
    struct Case
    {
        float dt, fall;
    };
    const Case cases[] { { 2.0f, 14.4f }, { 0.1f, 14.4f }, { 0.0f, 0.6f }, { -1.0f, 0.6f }, { std::nanf (""), 14.4f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dt);
        AfterATone t;
        t.tick (t.silence, c.dt);
        EXPECT_NEAR (t.curve(), t.top - c.fall, 1.0e-3f);
    }
}

TEST (SpectrumAnalyzer, TheFallRateKeepsItsFloorAndNeverTakesANonFiniteValue)
{
    SpectrumAnalyzer a;
    struct Case
    {
        float asked, rate;
    };
    const Case cases[] { { 0.0f, 0.01f }, { -5.0f, 0.01f }, { 3.0f, 3.0f }, { std::nanf (""), 3.0f }, { INFINITY, 3.0f } };
    for (const auto& c : cases)
    {
        a.setFallRate (c.asked);
        EXPECT_FLOAT_EQ (a.fallRate, c.rate) << c.asked;
        EXPECT_FLOAT_EQ (a.peakFallRate, 0.42f * c.rate) << c.asked;
    }
}

TEST (SpectrumAnalyzer, ProcessAllocatesNothingAfterWarmUp)
{
    for (const auto order : { 10, 12, 14 })
    {
        SCOPED_TRACE (order);
        SpectrumAnalyzer a;
        a.setFFTOrder (order);
        const auto tone = sineAtBin (a.size, 37.3, 0.5f);
        a.process (tone.data(), a.size, kTick);

        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 30; ++tick)
            a.process (tone.data(), a.size, kTick);
        EXPECT_EQ (allocations.count(), 0u);
    }
}

TEST (SpectrumAnalyzer, EachBinReadsTheLevelOfHypotsMagnitudeWithinThreeFloatSteps)
{
    // The first tick's curve is each bin's level: worked out here from JUCE's transform of the
    // windowed samples through hypot and the library's log10, for a tone in noise, for parts
    // near the float range's ends, and for samples that are infinite or not numbers. Levels on
    // the floor and infinite ones are the same to the bit, the others within three float steps.
    constexpr int order = 12, n = 1 << order;
    juce::Random random (5);
    auto noisy = sineAtBin (n, 300.4, 0.5f);
    for (auto& s : noisy)
        s += 0.1f * (random.nextFloat() - 0.5f);
    auto huge = noisy, tiny = noisy, infinite = noisy, broken = noisy;
    for (auto& s : huge)
        s *= 1.0e18f;
    for (auto& s : tiny)
        s *= 1.0e-30f;
    infinite[100] = std::numeric_limits<float>::infinity();
    broken[100] = std::numeric_limits<float>::infinity();
    broken[900] = std::nanf ("");
    const std::pair<const char*, const std::vector<float>*> cases[] { { "a tone in noise", &noisy }, { "near the largest floats", &huge }, { "near the smallest floats", &tiny }, { "an infinite sample", &infinite }, { "infinite and not numbers", &broken } };
    for (const auto& [what, samples] : cases)
    {
        SCOPED_TRACE (what);
        SpectrumAnalyzer a;
        a.setFFTOrder (order);
        a.process (samples->data(), n, kTick);

        const auto levels = levelsThroughHypot (a, *samples);
        int differing = 0;
        for (int i = 0; i < n / 2; ++i)
        {
            const auto level = levels[(size_t) i], shown = a.fallDb[(size_t) i];
            const auto exact = level == SpectrumAnalyzer::kFloorDb || std::isinf (level);
            const auto step = std::nextafter (std::abs (level), INFINITY) - std::abs (level);
            const auto near = exact ? std::memcmp (&level, &shown, sizeof (level)) == 0 : std::abs (shown - level) <= 3.0f * step;
            differing += near ? 0 : 1;
        }
        EXPECT_EQ (differing, 0);
    }
}

TEST (SpectrumAnalyzer, EveryBinFallsRisesAndHoldsAsTheRuleForOneBinSaysToTheBit)
{
    // Bursts of noise that swell and stop over ticks of every length, short and long ones
    // counted as their limits: each bin's curve, peak and hold left against the rule worked one
    // bin at a time from the levels the analyser takes, so rises, holds running out, falls onto
    // the curve and the floor all occur.
    constexpr int order = 11, n = 1 << order;
    SpectrumAnalyzer a;
    a.setFFTOrder (order);
    a.setFallRate (3.1f);
    std::vector<float> curve ((size_t) n / 2, SpectrumAnalyzer::kFloorDb), peak = curve, hold ((size_t) n / 2, 0.0f);
    const float ticks[] { 1.0f / 60.0f, 0.001f, 0.05f, 0.3f, 1.0f / 30.0f };
    const float limited[] { 1.0f / 60.0f, 1.0f / 240.0f, 0.05f, 0.1f, 1.0f / 30.0f };
    juce::Random random (17);
    std::vector<float> samples ((size_t) n);
    for (int tick = 0; tick < 150; ++tick)
    {
        SCOPED_TRACE (tick);
        const auto loudness = tick % 40 < 12 ? 0.05f * (float) (tick % 40) : 0.0f;
        for (auto& s : samples)
            s = loudness * (random.nextFloat() * 2.0f - 1.0f);
        const auto dt = ticks[tick % 5], t = limited[tick % 5];
        a.process (samples.data(), n, dt);

        const auto levels = levelsOf (order, samples);
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const auto level = levels[i];
            curve[i] = curve[i] < level ? level : juce::jmax (curve[i] - 3.1f * 60.0f * t, level);
            if (level > peak[i])
            {
                peak[i] = level;
                hold[i] = SpectrumAnalyzer::kPeakHoldSeconds;
            }
            else if (hold[i] > 0.0f)
            {
                hold[i] -= t;
                if (hold[i] < 1.0e-6f)
                    hold[i] = 0.0f;
            }
            else
                peak[i] = juce::jmax (peak[i] - SpectrumAnalyzer::kPeakFallShare * 3.1f * 60.0f * t, curve[i]);
        }
        ASSERT_EQ (std::memcmp (a.fallDb.data(), curve.data(), curve.size() * sizeof (float)), 0);
        ASSERT_EQ (std::memcmp (a.peakDb.data(), peak.data(), peak.size() * sizeof (float)), 0);
        ASSERT_EQ (std::memcmp (a.peakHoldLeft.data(), hold.data(), hold.size() * sizeof (float)), 0);
    }
}

TEST (SpectrumAnalyzer, TheLoudestBinIsTheLowestOfTheHighestAboveDcAndNeverOneThatIsNotANumber)
{
    // 1024 bins over a floor of -60 dB: levels set at a bin (the DC, a lane's edge, the last few
    // bins taken one by one), ties won by the lower bin, and levels that are not numbers.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> levels;
        int loudest;
    };
    const auto nan = std::nanf ("");
    const Case cases[] { { "the floor everywhere", {}, 1 },
                         { "the DC loudest", { { 0, 0.0f }, { 700, -20.0f } }, 700 },
                         { "a tie", { { 300, -10.0f }, { 12, -10.0f }, { 900, -10.0f } }, 12 },
                         { "among the last bins", { { 1023, -5.0f }, { 1020, -6.0f } }, 1023 },
                         { "a tie across the last bins", { { 1022, -5.0f }, { 1017, -5.0f } }, 1017 },
                         { "beside levels that are not numbers", { { 1, nan }, { 5, nan }, { 1023, nan }, { 40, -30.0f } }, 40 },
                         { "an infinite level", { { 333, INFINITY }, { 334, 10.0f } }, 333 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SpectrumAnalyzer a;
        a.setFFTOrder (11);
        std::fill (a.fallDb.begin(), a.fallDb.end(), -60.0f);
        for (const auto& [bin, level] : c.levels)
            a.fallDb[(size_t) bin] = level;
        EXPECT_EQ (a.loudestBin(), c.loudest);
    }

    SpectrumAnalyzer quiet;
    quiet.setFFTOrder (10);
    std::fill (quiet.fallDb.begin(), quiet.fallDb.end(), -2000.0f);
    EXPECT_EQ (quiet.loudestBin(), 0);
}

TEST (SpectrumAnalyzer, FewerSamplesThanThePointsArePaddedWithSilence)
{
    // After a tone, a block of silence shorter than N, or none at all, reads as N samples of
    // silence: nothing of the last transform is left where no sample came.
    AfterATone full;
    full.tick (full.silence);
    for (const auto count : { 0, 1, AfterATone::n / 4, AfterATone::n - 1 })
    {
        SCOPED_TRACE (count);
        AfterATone t;
        t.a.process (count > 0 ? t.silence.data() : nullptr, count, kTick);
        EXPECT_EQ (t.a.fallDb, full.a.fallDb);
        EXPECT_EQ (t.a.peakDb, full.a.peakDb);
    }
}
