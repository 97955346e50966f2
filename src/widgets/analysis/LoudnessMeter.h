#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Loudness after ITU-R BS.1770 and an unweighted RMS level, over 100 ms blocks: each stereo
    frame runs through the K-weighting (a high shelf, then a high-pass) and, beside it, unweighted;
    the mean squares of the last 30 blocks are kept, so a reading averages the newest 4 (momentary,
    400 ms), 30 (short-term, 3 s), 3 (RMS fast) or 10 (RMS slow) blocks, or as many as there are
    while the ring fills. Everything is in double precision; a stage's output is rounded to single
    precision before the next.

    Plain data, no allocation after construction. [[ message_thread ]] (one owner)
*/
class LoudnessMeter
{
public:
    static constexpr int kBlocks = 30;
    static constexpr double kBlockSeconds = 0.1;

    enum class Reading
    {
        momentary, // LUFS, 4 blocks
        shortTerm, // LUFS, 30 blocks
        rmsFast,   // dBFS, 3 blocks
        rmsSlow    // dBFS, 10 blocks
    };

    /** One biquad of the weighting, direct form II transposed. */
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** The K-weighting's shelf and high-pass for a rate, from their analogue prototypes (so they
        hold at any rate, not only at 48 kHz), with cleared states. */
    static Stage shelfFor (double sampleRate);
    static Stage highPassFor (double sampleRate);

    /** Designs the filters for the rate (48000 when not positive and finite) and clears the
        blocks, the ring and the sample peak. */
    void reset (double sampleRate);

    /** Takes frames in order; a partial block carries over to the next call. */
    void process (const float* left, const float* right, int numFrames) noexcept;

    /** A reading over its newest blocks: LUFS for the weighted readings (10·log10 (mean) − 0.691),
        dBFS for the plain ones; −120 before the first block or for a mean not above 1e-12. */
    double reading (Reading which) const noexcept;

    /** The largest absolute sample since the last reset, linear. */
    float samplePeak() const noexcept { return peak; }
    int blockCount() const noexcept { return ringCount; }
    int blockSize() const noexcept { return blockFrames; }
    double rate() const noexcept { return designedRate; }
    const Stage& leftShelf() const noexcept { return stages[0]; }
    const Stage& leftHighPass() const noexcept { return stages[1]; }

private:
    std::array<Stage, 4> stages {}; // left shelf, left high-pass, right shelf, right high-pass
    double designedRate = 48000.0;
    int blockFrames = 4800;
    int fill = 0;
    double weightedSum = 0.0, plainSum = 0.0;
    std::array<double, kBlocks> weightedRing {}, plainRing {};
    int ringIndex = 0;
    int ringCount = 0;
    float peak = 0.0f;
};
