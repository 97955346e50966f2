#include "engine/audio/AudioTap.h"

#include <algorithm>

AudioTap::AudioTap()
    : ringL ((size_t) kNumFrames, 0.0f)
    , ringR ((size_t) kNumFrames, 0.0f)
{
}

void AudioTap::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);
}

void AudioTap::write (const float* left, const float* right, int numFrames)
{
    if (left == nullptr || numFrames < 1)
        return;

    if (right == nullptr)
        right = left;

    int index = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < numFrames; ++i)
    {
        ringL[(size_t) index] = left[i];
        ringR[(size_t) index] = right[i];
        index = (index + 1) & kMask;
    }

    writeIndex.store (index, std::memory_order_release);
    totalFrames.fetch_add (numFrames, std::memory_order_release);
    hasData.store (true, std::memory_order_release);
}

void AudioTap::readLatest (float* left, float* right, int numFrames) const
{
    if (numFrames < 1)
        return;

    const int count = std::min (numFrames, kNumFrames);

    if (! hasData.load (std::memory_order_acquire))
    {
        std::fill (left, left + count, 0.0f);
        std::fill (right, right + count, 0.0f);
        return;
    }

    const int end = writeIndex.load (std::memory_order_acquire);

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) ((end - count + i) & kMask);
        left[i] = ringL[index];
        right[i] = ringR[index];
    }
}
