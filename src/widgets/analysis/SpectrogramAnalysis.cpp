/*
 * Turns a block of mono samples into one level in dB per logarithmically spaced row. `prepare`
 * builds the transform and windows and `setRows` sizes the row vectors; until both have run,
 * `analyse` returns without touching the levels. Each analysis gathers power per row in `energy`
 * by one of two methods, blends it with the smoothed energies kept from earlier calls, and only
 * then converts to dB and adds the tilt. The work buffers are members reused by each transform, so
 * a result must be read before its slot is filled again.
 */
#include "widgets/analysis/SpectrogramAnalysis.h"

#include "widgets/analysis/RealFft.h"
#include "widgets/analysis/SpectrumAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kGramHighestHz = 20000.0;
constexpr double kGramLowestTopHz = 40.0; // fmax never falls below it, however low the rate
constexpr double kGramTiltPivotHz = 1000.0;
constexpr float kGramFloorDb = SpectrumAnalyzer::kFloorDb;
constexpr double kGramSpreadShare = 0.05;           // of N: the least time spread a "Sharp" bin may lie off centre
constexpr double kGramSpreadRateShare = 1.0 / 60.0; // of the rate: a frame's worth of samples
constexpr double kGramHannEnergy = 0.375;           // mean square of the Hann window

/** The rows' spacing: den = R − 1 from three rows on, else 1. */
double denominatorFor (int rows)
{
    // A single row would give a spacing of 0 and a division by zero in r / den; for two rows, 1 is
    // R − 1 anyway.
    return rows >= 3 ? (double) (rows - 1) : 1.0;
}

/** Row position p (0 at fmax, 1 at 20 Hz) to frequency. */
double frequencyAt (double p, double fmax)
{
    // Equal steps of p are equal frequency ratios: with fmax at 20000 Hz, p = 0.5 gives about 632
    // Hz, the geometric mean of the two ends.
    return fmax * std::pow ((double) SpectrogramAnalysis::kLowestHz / fmax, p);
}
} // namespace

SpectrogramAnalysis::SpectrogramAnalysis() = default;
SpectrogramAnalysis::~SpectrogramAnalysis() = default;

double SpectrogramAnalysis::fmaxFor (double sampleRate)
{
    // A rate that is not finite counts as the 20 kHz top. The 40 Hz minimum keeps fmax / 20 above
    // 1, so its logarithm, a divisor in `analyseSharp`, stays positive.
    const auto half = std::isfinite (sampleRate) ? sampleRate * 0.5 : kGramHighestHz;
    return juce::jmax (kGramLowestTopHz, juce::jmin (kGramHighestHz, half));
}

void SpectrogramAnalysis::prepare (int order)
{
    order = juce::jlimit (kMinOrder, kMaxOrder, order);
    if (order == currentOrder && fft != nullptr)
        return;

    currentOrder = order;
    n = 1 << order;
    // The rest record holds the rate and settings but not the order, so a new order has to drop it
    // here.
    rest.reset();
    fft = std::make_unique<RealFft> (order);

    const auto size = (size_t) n;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    hann.resize (size);
    for (size_t i = 0; i < size; ++i)
        hann[i] = (float) (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) n));

    // Unit-energy sine tapers scaled to the energy of an N-point Hann window, so both modes read
    // a tone alike; each with its derivative and its time-ramped companion for the reassignment.
    const auto gain = std::sqrt (kGramHannEnergy * n) * std::sqrt (2.0 / (n + 1.0));
    const auto centre = (n - 1) * 0.5;
    for (int k = 0; k < kTapers; ++k)
    {
        // Taper k runs through k + 1 half cycles over n + 1 steps. With the angle taken at i + 1,
        // its zeros fall one sample outside each end of the block.
        const auto step = (k + 1) * juce::MathConstants<double>::pi / (n + 1.0);
        auto& h = tapers[k];
        auto& d = derivativeTapers[k];
        auto& t = rampedTapers[k];
        h.resize (size);
        d.resize (size);
        t.resize (size);
        for (size_t i = 0; i < size; ++i)
        {
            const auto angle = step * (double) (i + 1);
            const auto value = gain * std::sin (angle);
            h[i] = (float) value;
            d[i] = (float) (gain * step * std::cos (angle));
            t[i] = (float) (((double) i - centre) * value);
        }
    }

    // Twice the block length, because `transform` asks for all N bins as (re, im) pairs.
    for (auto& w : work)
        w.assign (size * 2, 0.0f);
    binPower.assign (size / 2, 0.0f);
}

void SpectrogramAnalysis::setRows (int count)
{
    const auto rowCount = (size_t) juce::jmax (1, count);
    if (levelsDb.size() == rowCount)
        return;
    energy.assign (rowCount, 0.0f);
    levelsDb.assign (rowCount, kGramFloorDb);
    smoothed.clear();
    rest.reset();
}

bool SpectrogramAnalysis::restsOnSilence (double sampleRate, const Settings& settings) const noexcept
{
    return rest.has_value() && rest->sampleRate == sampleRate && rest->settings == settings;
}

void SpectrogramAnalysis::transform (const float* mid, const std::vector<float>& window, int which)
{
    auto& buffer = work[which];
    juce::FloatVectorOperations::multiply (buffer.data(), mid, window.data(), n);
    juce::FloatVectorOperations::clear (buffer.data() + n, n);
    fft->performRealOnlyForwardTransform (buffer.data(), false);
}

void SpectrogramAnalysis::analyse (const float* mid, double sampleRate, const Settings& settings)
{
    if (fft == nullptr || levelsDb.empty() || mid == nullptr)
        return;

    const auto rowCount = (int) levelsDb.size();
    const auto fmax = fmaxFor (sampleRate);
    // `analyseSharp` adds into the rows, so energy left from the last call would pile up without
    // this.
    std::fill (energy.begin(), energy.end(), 0.0f);

    if (settings.mode == Mode::sharp)
        analyseSharp (mid, sampleRate, fmax);
    else
        analyseClassic (mid, sampleRate, fmax);

    if (settings.smoothAlpha < kSmoothingOff)
    {
        if ((int) smoothed.size() != rowCount)
            smoothed.assign ((size_t) rowCount, 0.0f); // capacity kept from the last size
        // The blend works on power, not dB: at a weight of 0.75, a row that falls silent keeps a
        // quarter of its energy per analysis, a drop of about 6 dB each time. After a reset the
        // first blend is with zeros, so it reads about 1.2 dB low.
        const auto alpha = settings.smoothAlpha;
        for (int r = 0; r < rowCount; ++r)
        {
            const auto s = energy[(size_t) r] * alpha + smoothed[(size_t) r] * (1.0f - alpha);
            energy[(size_t) r] = s;
            smoothed[(size_t) r] = s;
        }
    }

    // With no energy in and none smoothed, the levels depend on the rate and settings alone.
    if (std::all_of (energy.begin(), energy.end(), [] (float e)
                     { return e == 0.0f; }))
        rest = Rest { sampleRate, settings };
    else
        rest.reset();

    const auto den = denominatorFor (rowCount);
    const auto scale = 2.0 / n;
    for (int r = 0; r < rowCount; ++r)
    {
        const auto v = (double) energy[(size_t) r];
        auto level = (double) kGramFloorDb;
        if (v > 0.0)
        {
            // Power back to amplitude: for N = 1024, a full-scale sine centred on a bin has a Hann
            // magnitude of 256, and 256 × 2 / 1024 = 0.5, or −6.02 dB.
            const auto a = std::sqrt (v) * scale;
            if (a > 0.0)
                level = juce::jmax (20.0 * std::log10 (a), (double) kGramFloorDb);
        }
        const auto hz = frequencyAt (juce::jmin (1.0, r / den), fmax);
        // Rows at or below 1 kHz get no tilt; at 3 dB per octave, 4 kHz gets +6 dB. It is added
        // after the floor, so a silent row up there reads above the floor.
        level += settings.tiltDb * std::log2 (juce::jmax (1.0, hz / kGramTiltPivotHz));
        levelsDb[(size_t) r] = (float) level;
    }
}

void SpectrogramAnalysis::analyseClassic (const float* mid, double sampleRate, double fmax)
{
    transform (mid, hann, 0);
    const auto& spectrum = work[0];
    const auto bins = n / 2;
    for (int k = 0; k < bins; ++k)
    {
        const auto re = spectrum[(size_t) (2 * k)], im = spectrum[(size_t) (2 * k + 1)];
        binPower[(size_t) k] = re * re + im * im;
    }

    const auto rowCount = (int) energy.size();
    const auto den = denominatorFor (rowCount);
    const auto binsPerHz = n / sampleRate;
    // The limits keep bin 0 out and the index inside `binPower`, which stops short of the N/2 bin.
    const auto binOf = [&] (double hz)
    { return juce::jlimit (1, bins - 1, (int) std::floor (hz * binsPerHz)); };

    for (int r = 0; r < rowCount; ++r)
    {
        // Row 0 is the highest frequency, so the row's upper edge gives the higher bin.
        const auto binHi = binOf (frequencyAt (juce::jlimit (0.0, 1.0, (r - 0.5) / den), fmax));
        const auto binLo = binOf (frequencyAt (juce::jmin (1.0, (r + 0.5) / den), fmax));
        if (binHi > binLo)
        {
            // The largest bin, not the sum: a row over many bins reads like one of them.
            energy[(size_t) r] = *std::max_element (binPower.begin() + binLo, binPower.begin() + binHi + 1);
            continue;
        }
        // Both edges fall in one bin, so the row reads between two bins at its centre. For N =
        // 2048 at 48 kHz, 100 Hz gives x = 4.27: 0.73 of bin 4 plus 0.27 of bin 5. The upper limit
        // on i keeps i + 1 in range.
        const auto x = frequencyAt (juce::jmin (1.0, r / den), fmax) * binsPerHz;
        const auto i = juce::jlimit (1, bins - 2, (int) x);
        const auto a = (float) (x - i);
        energy[(size_t) r] = (1.0f - a) * binPower[(size_t) i] + a * binPower[(size_t) (i + 1)];
    }
}

void SpectrogramAnalysis::analyseSharp (const float* mid, double sampleRate, double fmax)
{
    if (n < 4)
        return;

    const auto rowCount = (int) energy.size();
    const auto den = denominatorFor (rowCount);
    // The wider of the two spreads wins: at 48 kHz a sixtieth of a second is 800 samples, which
    // outweighs 5% of N = 2048 (102) but not of N = 16384 (819).
    const auto sigma = juce::jmax (kGramSpreadShare * n, sampleRate * kGramSpreadRateShare);
    const auto twoSigmaSquared = 2.0 * sigma * sigma;
    // The bin power whose level sqrt (P) × 2 / N is the floor.
    const auto floorAmplitude = std::pow (10.0, kSharpFloorDb / 20.0) / (2.0 / n);
    const auto threshold = floorAmplitude * floorAmplitude;
    const auto hzPerBin = sampleRate / n;
    const auto radiansToHz = sampleRate / juce::MathConstants<double>::twoPi;
    // The inverse of `frequencyAt`, in rows: multiplying ln (fmax / hz) by this gives 0 at fmax
    // and den at 20 Hz.
    const auto rowsPerLog = den / std::log (fmax / kLowestHz);

    for (int k = 0; k < kTapers; ++k)
    {
        // Three transforms of the same samples per taper: the plain one gives the power, and its
        // ratios to the other two give the frequency and time corrections.
        transform (mid, tapers[k], 0);
        transform (mid, derivativeTapers[k], 1);
        transform (mid, rampedTapers[k], 2);
        const auto* xh = work[0].data();
        const auto* xd = work[1].data();
        const auto* xt = work[2].data();

        for (int b = 1; b < n / 2; ++b)
        {
            const double hRe = xh[2 * b], hIm = xh[2 * b + 1];
            const auto power = hRe * hRe + hIm * hIm;
            // Besides dropping quiet bins, this keeps the divisions by `power` below away from
            // zero.
            if (power < threshold)
                continue;

            const double dRe = xd[2 * b], dIm = xd[2 * b + 1];
            const double tRe = xt[2 * b], tIm = xt[2 * b + 1];
            // The imaginary part of xd / xh is the bin's distance from the tone in radians per
            // sample. For N = 2048 at 48 kHz, a steady 1000 Hz tone makes bin 43 (1007.8 Hz)
            // subtract 7.8 Hz and bin 42 (984.4 Hz) add 15.6 Hz, so both land on the tone.
            const auto hz = b * hzPerBin - radiansToHz * (dIm * hRe - dRe * hIm) / power;
            if (hz < kLowestHz || hz > fmax)
                continue;

            const auto tau = (hRe * tRe + hIm * tIm) / power; // samples from the block's centre
            // Energy measured one sigma from the centre keeps about 61%, two sigma about 14%.
            const auto e = power * std::exp (-tau * tau / twoSigmaSquared);
            const auto p = std::log (fmax / hz) * rowsPerLog;
            const auto i = (int) std::floor (p);
            // With fmax at 20000 Hz and 101 rows, 2000 Hz gives p = 33.33: two thirds of the
            // energy go to row 33 and one third to row 34. A share past the last row is dropped.
            const auto a = p - i;
            if (i >= 0 && i < rowCount)
                energy[(size_t) i] += (float) ((1.0 - a) * e);
            if (i + 1 >= 0 && i + 1 < rowCount)
                energy[(size_t) (i + 1)] += (float) (a * e);
        }
    }

    // The mean over the tapers, each scaled to the Hann window's energy, so the sum does not grow
    // with their number.
    for (auto& e : energy)
        e *= 1.0f / kTapers;
}
