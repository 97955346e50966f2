#include "engine/recording/RecordRing.h"

#include <algorithm>
#include <cstring>

int RecordRing::capacityFor (double sampleRate, double seconds)
{
    const double frames = juce::jlimit (kMinSeconds, kMaxSeconds, seconds) * std::max (sampleRate, 0.0);

    // Beyond 2^30 frames a channel would not be addressable with an int; no real rate gets there.
    const int wanted = (int) std::min (frames, (double) (1 << 30));
    return wanted <= kMinCapacityFrames ? kMinCapacityFrames : juce::nextPowerOfTwo (wanted);
}

void RecordRing::prepare (double newSampleRate, double seconds, int newNumChannels)
{
    const int channels = std::max (1, newNumChannels);
    const int frames = capacityFor (newSampleRate, seconds);
    std::vector<float> fresh ((size_t) channels * (size_t) frames, 0.0f);
    install (fresh, frames, channels, newSampleRate);
    restartPosition();
}

void RecordRing::install (std::vector<float>& newData, int newCapacity, int newNumChannels, double newSampleRate)
{
    jassert (juce::isPowerOfTwo (newCapacity) && newData.size() == (size_t) newCapacity * (size_t) newNumChannels);

    data.swap (newData);
    capacity = newCapacity;
    mask = newCapacity - 1;
    numChannels = newNumChannels;

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

void RecordRing::restartPosition()
{
    writeIndex.store (0);
    totalFrames.store (0);
}

void RecordRing::write (const float* const* channels, int channelCount, int numFrames)
{
    if (capacity <= 0 || channels == nullptr || numFrames < 1)
        return;

    const int count = std::min (numFrames, capacity);
    const int start = writeIndex.load (std::memory_order_relaxed);
    const int first = std::min (count, capacity - start);

    for (int c = 0; c < std::min (channelCount, numChannels); ++c)
    {
        if (channels[c] == nullptr)
            continue;

        float* ring = data.data() + (size_t) c * (size_t) capacity;
        std::memcpy (ring + start, channels[c], (size_t) first * sizeof (float));
        std::memcpy (ring, channels[c] + first, (size_t) (count - first) * sizeof (float));
    }

    writeIndex.store ((start + count) & mask, std::memory_order_release);
    totalFrames.fetch_add (count, std::memory_order_release);
}
