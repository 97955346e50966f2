/*
 * Measures loudness by filtering each stereo frame, summing squares over 100 ms blocks and
 * averaging recent blocks on demand. `reset` sets the filters and block length for a rate and has
 * to come before the first `process`, since the stages pass everything through until then.
 * `process` fills a weighted and a plain ring side by side with a shared index, so any reading can
 * be taken at any time without measuring again. `reading` changes nothing; the cost of a longer
 * window is a few more additions.
 */
#include "widgets/analysis/LoudnessMeter.h"

#include "widgets/analysis/FrameUnits.h"

#include <cmath>

namespace
{
// The K-weighting's analogue prototypes, from which BS.1770's 48 kHz coefficients follow.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfGainHigh = 1.5848647011308556; // +4 dB above the shelf
constexpr double kShelfGainBand = 1.2587209302325617; // kShelfGainHigh ^ 0.4996667741545416
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

constexpr double kLoudnessOffset = -0.691; // BS.1770: a 997 Hz sine at 0 dBFS in one channel reads −3.01 LUFS
constexpr double kSilentMean = 1.0e-12;
constexpr double kNoReading = -120.0;

int blocksOf (LoudnessMeter::Reading which)
{
    switch (which)
    {
        case LoudnessMeter::Reading::shortTerm:
            return 30;
        case LoudnessMeter::Reading::rmsFast:
            return 3;
        case LoudnessMeter::Reading::rmsSlow:
            return 10;
        case LoudnessMeter::Reading::momentary:
            break;
    }
    return 4;
}
} // namespace

LoudnessMeter::Stage LoudnessMeter::shelfFor (double sampleRate)
{
    // The tangent is the bilinear transform's frequency prewarping, which keeps the corner at its
    // analogue frequency whatever the sample rate.
    const auto k = std::tan (juce::MathConstants<double>::pi * kShelfHz / FrameUnits::usableRate (sampleRate));
    const auto a0 = 1.0 + k / kShelfQ + k * k;
    Stage s;
    // With these coefficients the gain is exactly 1 at DC and kShelfGainHigh at half the sample
    // rate, so lows pass unchanged.
    s.b0 = (kShelfGainHigh + kShelfGainBand * k / kShelfQ + k * k) / a0;
    s.b1 = 2.0 * (k * k - kShelfGainHigh) / a0;
    s.b2 = (kShelfGainHigh - kShelfGainBand * k / kShelfQ + k * k) / a0;
    s.a1 = 2.0 * (k * k - 1.0) / a0;
    s.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    return s;
}

LoudnessMeter::Stage LoudnessMeter::highPassFor (double sampleRate)
{
    const auto k = std::tan (juce::MathConstants<double>::pi * kHighPassHz / FrameUnits::usableRate (sampleRate));
    const auto a0 = 1.0 + k / kHighPassQ + k * k;
    Stage s;
    // The numerator is left unnormalised, as BS.1770 prints it: its gain well above the corner is 1.
    s.b0 = 1.0;
    // 1, −2, 1 sum to zero, so a constant offset in the signal adds nothing to the weighted
    // loudness once the filter has settled.
    s.b1 = -2.0;
    s.b2 = 1.0;
    s.a1 = 2.0 * (k * k - 1.0) / a0;
    s.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    return s;
}

void LoudnessMeter::reset (double sampleRate)
{
    designedRate = FrameUnits::usableRate (sampleRate);
    // 4410 frames at 44100 Hz. At least 1, as the block means divide by it.
    blockFrames = (int) juce::jlimit (1.0, 1.0e9, std::round (kBlockSeconds * designedRate));
    fill = 0;
    weightedSum = plainSum = 0.0;
    weightedRing.fill (0.0);
    plainRing.fill (0.0);
    ringIndex = 0;
    ringCount = 0;
    peak = 0.0f;
    // `process` addresses the stages by position, so this order has to match: shelf before
    // high-pass, left pair before right.
    stages = { shelfFor (designedRate), highPassFor (designedRate), shelfFor (designedRate), highPassFor (designedRate) };
}

void LoudnessMeter::process (const float* left, const float* right, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto l = left[i], r = right[i];
        // Taken from the raw input, before the weighting can change it.
        peak = juce::jmax (peak, std::abs (l), std::abs (r));

        const auto yl = (double) (float) stages[1].process ((double) (float) stages[0].process (l));
        const auto yr = (double) (float) stages[3].process ((double) (float) stages[2].process (r));
        weightedSum += yl * yl + yr * yr;
        plainSum += (double) l * l + (double) r * r;

        if (++fill >= blockFrames)
        {
            // Moves on before writing, so ringIndex names the newest finished block. The first one
            // after a reset goes to slot 1 and slot 0 is filled last.
            ringIndex = (ringIndex + 1) % kBlocks;
            // Weighted: the sum over both channels (BS.1770 adds the channels' powers);
            // plain: their mean, so a full-scale sine reads −3.01 dBFS.
            weightedRing[(size_t) ringIndex] = weightedSum / blockFrames;
            plainRing[(size_t) ringIndex] = plainSum / (2.0 * blockFrames);
            ringCount = juce::jmin (ringCount + 1, kBlocks);
            weightedSum = plainSum = 0.0;
            fill = 0;
        }
    }
}

double LoudnessMeter::reading (Reading which) const noexcept
{
    // Early readings average what exists: short-term after 5 blocks is the mean of those 5, not
    // diluted by the 25 empty slots.
    const auto count = juce::jmin (ringCount, blocksOf (which));
    if (count <= 0)
        return kNoReading;

    const auto weighted = which == Reading::momentary || which == Reading::shortTerm;
    const auto& ring = weighted ? weightedRing : plainRing;
    double sum = 0.0;
    for (int j = 0; j < count; ++j)
        sum += ring[(size_t) ((ringIndex - j + kBlocks) % kBlocks)];
    const auto mean = sum / count;
    if (! (mean > kSilentMean))
        return kNoReading;
    // A mean of 0.01 reads −20 dBFS plain, or −20.691 LUFS weighted.
    return 10.0 * std::log10 (mean) + (weighted ? kLoudnessOffset : 0.0);
}
