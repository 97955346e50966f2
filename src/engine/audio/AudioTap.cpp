#include "engine/audio/AudioTap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// Readers copy the ring while the audio thread writes it. Each sample is an atomic of its own
// (relaxed: a plain move on common targets), so a block may show up partly new, never a torn float.
void storeSample (std::vector<float>& ring, size_t index, float value) noexcept
{
    std::atomic_ref<float> (ring[index]).store (value, std::memory_order_relaxed);
}

float loadSample (const std::vector<float>& ring, size_t index) noexcept
{
    return std::atomic_ref<float> (const_cast<float&> (ring[index])).load (std::memory_order_relaxed);
}

// NaN fails both comparisons, so it reads as 0 with the infinities and the absurd values.
float soundOf (float sample) noexcept
{
    const auto magnitude = std::abs (sample);
    return magnitude <= AudioTap::kLargestSample && magnitude >= std::numeric_limits<float>::min() ? sample : 0.0f;
}
} // namespace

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
    int lastSound = -1;

    for (int i = 0; i < numFrames; ++i)
    {
        storeSample (ringL, (size_t) index, left[i]);
        storeSample (ringR, (size_t) index, right[i]);
        if (left[i] != 0.0f || right[i] != 0.0f)
            lastSound = i;
        index = (index + 1) & kMask;
    }

    // Stored before the count moves, so a reader that sees the new count sees this mark too.
    const auto before = totalFrames.load (std::memory_order_relaxed);
    if (lastSound >= 0)
        soundEnd.store (before + lastSound + 1, std::memory_order_release);
    writeIndex.store (index, std::memory_order_release);
    totalFrames.store (before + numFrames, std::memory_order_release);
    hasData.store (true, std::memory_order_release);
}

bool AudioTap::silentFor (int numFrames) const noexcept
{
    // The ring starts zeroed: frames before the first write read as silence too.
    const auto total = totalFrames.load (std::memory_order_acquire);
    const auto end = soundEnd.load (std::memory_order_acquire);
    return end == 0 || total - end >= (juce::int64) juce::jlimit (0, kNumFrames, numFrames);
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
        left[i] = soundOf (loadSample (ringL, index));
        right[i] = soundOf (loadSample (ringR, index));
    }
}
