#include "engine/audio/PeakLimiter.h"

#include <cmath>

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

    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            float& sample = channels[c][i];
            if (! std::isfinite (sample))
                sample = 0.0f;
            peak = std::max (peak, std::abs (sample));
        }

        // The reduction that just meets the ceiling is taken at once; a smaller one is
        // approached by the release, never undercut.
        const float needed = peak > kCeiling ? 1.0f - kCeiling / peak : 0.0f;
        reduction = std::max (needed, reduction * releaseCoefficient);

        // Within a float's step of unity: rest, so the next quiet block passes as it is.
        if (reduction < kRestingReduction)
            reduction = 0.0f;

        // Clamped as well: the gain's rounding may leave a sample one step past the ceiling.
        const float g = 1.0f - reduction;
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = juce::jlimit (-kCeiling, kCeiling, channels[c][i] * g);
    }

    gain = 1.0f - reduction;
}
