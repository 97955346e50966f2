#include "widgets/analysis/SpectrogramAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kGramTestRate = 48000.0;

/** N samples of a sine of amplitude and frequency, starting at phase 0. */
std::vector<float> gramSine (int n, double hz, double amplitude, double rate = kGramTestRate)
{
    std::vector<float> block ((size_t) n);
    for (int i = 0; i < n; ++i)
        block[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return block;
}

/** An analysis of one order over a number of rows, with tilt and smoothing off. */
struct GramDsp
{
    GramDsp (int order, int rows)
    {
        dsp.prepare (order);
        dsp.setRows (rows);
    }

    const std::vector<float>& run (const std::vector<float>& block, SpectrogramAnalysis::Mode mode, double rate = kGramTestRate)
    {
        dsp.analyse (block.data(), rate, { mode, 1.0f, 0.0f });
        return dsp.levels();
    }

    SpectrogramAnalysis dsp;
};

int loudestGramRow (const std::vector<float>& levels)
{
    return (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
}

/** Rows within `rangeDb` of the loudest. */
int gramRowsWithin (const std::vector<float>& levels, float rangeDb)
{
    const auto top = *std::max_element (levels.begin(), levels.end());
    return (int) std::count_if (levels.begin(), levels.end(), [&] (float v)
                                { return v > top - rangeDb; });
}

/** Where a frequency lies on the rows: 0 at fmax, rows − 1 at 20 Hz, logarithmically. */
double gramRowOf (double hz, int rows, double fmax)
{
    return std::log (fmax / hz) / std::log (fmax / 20.0) * (rows - 1);
}

bool gramAtFloor (const std::vector<float>& levels)
{
    return std::all_of (levels.begin(), levels.end(), [] (float v)
                        { return v == -100.0f; });
}

using Mode = SpectrogramAnalysis::Mode;
} // namespace

TEST (SpectrogramAnalysis, TheTopFrequencyIsHalfTheRateLimitedTo40To20000Hz)
{
    const std::pair<double, double> cases[] { { 44100.0, 20000.0 }, { 48000.0, 20000.0 }, { 32000.0, 16000.0 }, { 60.0, 40.0 }, { 8000.0, 4000.0 } };
    for (const auto& [rate, fmax] : cases)
        EXPECT_DOUBLE_EQ (SpectrogramAnalysis::fmaxFor (rate), fmax) << rate;
}

TEST (SpectrogramAnalysis, ClassicReadsAFullScaleOnBinSineAtMinus6dBAndTakesARowsLargestBin)
{
    // A full-scale sine on bin k through an unnormalised Hann window: |X| = N / 4, so the level
    // sqrt (P) × 2 / N is 0.5, −6.02 dB. Its neighbours hold N / 8 each: a row summing the three
    // would read 1.76 dB louder. At 4 kHz a row spans several bins.
    for (const int order : { 11, 12, 13 })
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        const auto bin = n / 12;
        GramDsp gram (order, 300);
        const auto& levels = gram.run (gramSine (n, bin * kGramTestRate / n, 1.0), Mode::classic);
        EXPECT_NEAR (*std::max_element (levels.begin(), levels.end()), -6.02f, 0.02f);
        EXPECT_NEAR (loudestGramRow (levels), gramRowOf (bin * kGramTestRate / n, 300, 20000.0), 1.0);
    }
}

TEST (SpectrogramAnalysis, SharpGathersAToneOffCentreIntoItsRowsWhereClassicSpreadsIt)
{
    // 100..200 Hz at 300 rows and order 12: a bin (11.7 Hz) spans over three rows.
    const auto n = 4096;
    for (const auto bin : { 9.3, 13.3, 16.7 })
    {
        const auto hz = bin * kGramTestRate / n;
        SCOPED_TRACE (hz);
        const auto block = gramSine (n, hz, 0.5);
        const auto truth = gramRowOf (hz, 300, 20000.0);

        GramDsp sharp (12, 300);
        const auto sharpLevels = sharp.run (block, Mode::sharp);
        EXPECT_LE (std::abs (loudestGramRow (sharpLevels) - truth), 1.0);
        EXPECT_LE (gramRowsWithin (sharpLevels, 20.0f), 3);

        GramDsp classic (12, 300);
        const auto classicLevels = classic.run (block, Mode::classic);
        EXPECT_GE (gramRowsWithin (classicLevels, 20.0f), 10);
    }
}

TEST (SpectrogramAnalysis, SharpIgnoresBinsUnderMinus78dBAndEnergyOutside20HzToFmax)
{
    struct Case
    {
        double hz, amplitudeDb, rate;
        int order;
        bool shown;
    };
    const Case cases[] {
        { 1000.0, -70.0, 48000.0, 12, true },  // the taper's peak bin reads about −75 dB
        { 1000.0, -84.0, 48000.0, 12, false }, // every bin under −78 dB
        { 15000.0, -6.0, 48000.0, 12, true },
        { 21000.0, -6.0, 48000.0, 12, false }, // above fmax, 20 kHz
        { 21000.0, -6.0, 44100.0, 12, false }, // above fmax, below half the rate
        { 30000.0, -6.0, 96000.0, 13, false },
        { 14000.0, -6.0, 32000.0, 12, true }, // fmax 16 kHz
        { 10.0, -6.0, 48000.0, 14, false },   // below 20 Hz
        { 40.0, -6.0, 48000.0, 14, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.amplitudeDb) + " dB, rate " + juce::String (c.rate));
        GramDsp gram (c.order, 300);
        const auto block = gramSine (1 << c.order, c.hz, std::pow (10.0, c.amplitudeDb / 20.0), c.rate);
        EXPECT_EQ (! gramAtFloor (gram.run (block, Mode::sharp, c.rate)), c.shown);
        // Classic has no such floor: the quiet tone shows there.
        if (c.amplitudeDb < -78.0)
            EXPECT_FALSE (gramAtFloor (gram.run (block, Mode::classic, c.rate)));
    }
}

TEST (SpectrogramAnalysis, BothModesReadAToneAlike)
{
    // The tapers carry the Hann window's energy: a tone between bins reads within a few dB in both.
    const auto n = 4096;
    const auto block = gramSine (n, 2000.3, 0.5);
    GramDsp sharp (12, 200), classic (12, 200);
    const auto sharpTop = *std::ranges::max_element (sharp.run (block, Mode::sharp));
    const auto classicTop = *std::ranges::max_element (classic.run (block, Mode::classic));
    EXPECT_NEAR (sharpTop, classicTop, 4.0f);
    EXPECT_GT (classicTop, -16.0f);
}

TEST (SpectrogramAnalysis, SmoothingWeighsTheNewEnergyAndOffKeepsItAsItIs)
{
    // A tone, then silence: the smoothed energy keeps (1 − α) of the tone's, 10·log10 (1 − α) dB.
    struct Case
    {
        float alpha;
        float dropDb; // 0: falls to the floor
    };
    const Case cases[] { { 1.0f, 0.0f }, { 0.9995f, 0.0f }, { 0.75f, -6.02f }, { 0.5f, -3.01f }, { 0.2f, -0.97f } };
    const auto n = 2048;
    const auto tone = gramSine (n, 3000.0, 0.5);
    const std::vector<float> silence ((size_t) n, 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alpha);
        SpectrogramAnalysis dsp;
        dsp.prepare (11);
        dsp.setRows (120);
        dsp.analyse (tone.data(), kGramTestRate, { Mode::classic, c.alpha, 0.0f });
        const auto first = dsp.levels();
        const auto row = loudestGramRow (first);
        dsp.analyse (silence.data(), kGramTestRate, { Mode::classic, c.alpha, 0.0f });
        if (c.dropDb == 0.0f)
            EXPECT_EQ (dsp.levels()[(size_t) row], -100.0f);
        else
            EXPECT_NEAR (dsp.levels()[(size_t) row] - first[(size_t) row], c.dropDb, 0.05f);

        // A new row count starts the smoothing afresh.
        dsp.setRows (121);
        dsp.analyse (silence.data(), kGramTestRate, { Mode::classic, c.alpha, 0.0f });
        EXPECT_TRUE (gramAtFloor (dsp.levels()));
    }
}

TEST (SpectrogramAnalysis, TiltRaisesRowsAbove1kHzByTheirOctaves)
{
    // Silence reads −100 dB everywhere before the tilt; a row whose centre is 8 kHz is three
    // octaves up.
    const auto rows = 300;
    const std::vector<float> silence (4096, 0.0f);
    for (const auto tilt : { 0.0f, 3.0f, 6.0f })
    {
        SCOPED_TRACE (tilt);
        SpectrogramAnalysis dsp;
        dsp.prepare (12);
        dsp.setRows (rows);
        dsp.analyse (silence.data(), kGramTestRate, { Mode::sharp, 1.0f, tilt });
        for (int r = 0; r < rows; ++r)
        {
            const auto hz = 20000.0 * std::pow (20.0 / 20000.0, r / (rows - 1.0));
            const auto octaves = hz > 1000.0 ? std::log2 (hz / 1000.0) : 0.0;
            EXPECT_NEAR (dsp.levels()[(size_t) r], -100.0 + tilt * octaves, 1.0e-3) << r;
        }
        const auto at8k = (int) std::lround (gramRowOf (8000.0, rows, 20000.0));
        EXPECT_NEAR (dsp.levels()[(size_t) at8k], -100.0f + 3.0f * tilt, 0.1f * tilt + 1.0e-3f);
    }
}

TEST (SpectrogramAnalysis, TheOrderIsClampedAndBuiltOnce)
{
    const std::pair<int, int> cases[] { { 5, 10 }, { 10, 10 }, { 12, 12 }, { 14, 14 }, { 20, 14 } };
    for (const auto& [asked, built] : cases)
    {
        SpectrogramAnalysis dsp;
        EXPECT_EQ (dsp.order(), -1);
        dsp.prepare (asked);
        EXPECT_EQ (dsp.order(), built);
        EXPECT_EQ (dsp.size(), 1 << built);
        EXPECT_EQ (dsp.hannWindow().size(), (size_t) (1 << built));
    }

    // The periodic Hann window: 0 at the start, 1 at N / 2; the first taper peaks at C near N / 2.
    SpectrogramAnalysis dsp;
    dsp.prepare (10);
    EXPECT_FLOAT_EQ (dsp.hannWindow()[0], 0.0f);
    EXPECT_FLOAT_EQ (dsp.hannWindow()[512], 1.0f);
    EXPECT_NEAR (dsp.hannWindow()[256], 0.5f, 1.0e-6f);
    double energy = 0.0;
    for (const auto v : dsp.taper (0))
        energy += (double) v * v;
    EXPECT_NEAR (energy / 1024.0, 0.375, 1.0e-3); // the Hann window's energy
}
