#include "engine/audio/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

void PeakLimiter::prepare (double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    releaseCoefficient = (float) std::exp (-1000.0 / (kReleaseMs * rate));
    gain = 1.0f;
    limited.store (0, std::memory_order_relaxed);
}

void PeakLimiter::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), std::min (numSamples, buffer.getNumSamples()));
}

void PeakLimiter::process (float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (gain >= 1.0f)
    {
        // At rest: leave the block alone when nothing in it reaches past the ceiling. A NaN
        // compares false here and takes the slow path, which silences it.
        bool within = true;
        for (int c = 0; c < numChannels && within; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numSamples);
            within = range.getStart() >= -kCeiling && range.getEnd() <= kCeiling;
        }

        if (within)
            return;
    }

    limit (channels, numChannels, numSamples);
    limited.fetch_add (1, std::memory_order_relaxed);
}

void PeakLimiter::limit (float* const* channels, int numChannels, int numSamples)
{
    // The release works on the reduction (1 - gain): near unity, 1 - gain itself would round back
    // to the same float and never arrive.
    float reduction = 1.0f - gain;

    // A stretch at a time: the peaks across the channels and the reductions they call for in
    // loops the compiler vectorises, then the release sample by sample, then the gains applied.
    constexpr int kStretch = 128;
    float peaks[kStretch], gains[kStretch];

    for (int start = 0; start < numSamples; start += kStretch)
    {
        const int n = std::min (kStretch, numSamples - start);
        std::fill (peaks, peaks + n, 0.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            float* const samples = channels[c] + start;

            for (int i = 0; i < n; ++i)
            {
                // Not finite (a NaN compares false too): silence.
                const float magnitude = std::abs (samples[i]);
                const bool finite = magnitude <= std::numeric_limits<float>::max();
                samples[i] = finite ? samples[i] : 0.0f;
                peaks[i] = std::max (peaks[i], finite ? magnitude : 0.0f);
            }
        }

        // The reduction that just meets the ceiling.
        for (int i = 0; i < n; ++i)
            peaks[i] = peaks[i] > kCeiling ? 1.0f - kCeiling / peaks[i] : 0.0f;

        for (int i = 0; i < n; ++i)
        {
            // Taken at once; a smaller one is approached by the release, never undercut.
            reduction = std::max (peaks[i], reduction * releaseCoefficient);

            // Within a float's step of unity: rest, so the next quiet block passes as it is.
            if (reduction < kRestingReduction)
                reduction = 0.0f;

            gains[i] = 1.0f - reduction;
        }

        // Clamped as well: the gain's rounding may leave a sample one step past the ceiling.
        for (int c = 0; c < numChannels; ++c)
        {
            float* const samples = channels[c] + start;

            for (int i = 0; i < n; ++i)
                samples[i] = juce::jlimit (-kCeiling, kCeiling, samples[i] * gains[i]);
        }
    }

    gain = 1.0f - reduction;
}
