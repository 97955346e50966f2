/*
 * Sizes the ring and appends each audio block to it, moving writeIndex and totalFrames on together
 * so that a reader can work back from them to the newest frames.
 */
#include "engine/RecordRing.h"

void RecordRing::prepare (double newSampleRate, double seconds, int channels)
{
    const int numCh = juce::jmax (1, channels);
    const auto frames = (juce::int64) (juce::jlimit (1.0, 600.0, seconds) * juce::jmax (0.0, newSampleRate));
    int newCapacity = kMinCapacity;

    // Doubling from kMinCapacity keeps the capacity a power of two, which mask relies on: 10 s at
    // 48000 Hz is 480000 frames and gives 524288.
    while (newCapacity < frames)
        newCapacity *= 2;

    std::vector<float> fresh ((size_t) numCh * (size_t) newCapacity, 0.0f);
    data.swap (fresh);
    capacity = newCapacity;
    mask = newCapacity - 1;
    numChannels = numCh;

    if (newSampleRate > 0)
        sampleRate = newSampleRate;

    writeIndex = 0;
    totalFrames = 0;
}

void RecordRing::write (const float* const* channels, int numSourceChannels, int numFrames) noexcept
{
    if (capacity <= 0 || numFrames <= 0)
        return;

    const int k = juce::jmin (numFrames, capacity);
    const int start = writeIndex.load (std::memory_order_relaxed);
    // With capacity 32768, start 32000 and 1000 frames, 768 fit before the end, 232 go to the
    // front and writeIndex becomes 232.
    const int first = juce::jmin (k, capacity - start);

    for (int c = 0; c < juce::jmin (numSourceChannels, numChannels); ++c)
    {
        const float* source = channels[c];
        std::copy (source, source + first, channel (c) + start);
        std::copy (source + first, source + k, channel (c));
    }

    writeIndex.store ((start + k) & mask, std::memory_order_relaxed);
    totalFrames.fetch_add (k, std::memory_order_relaxed);
}
