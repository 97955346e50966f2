#include "engine/recording/RecordRing.h"

#include <algorithm>
#include <atomic>

namespace
{
// The worker maps this much between looks at a cancel, so a re-prepare waits at most that long.
constexpr size_t kFillChunkFloats = (size_t) 1 << 18;
} // namespace

RecordRing::RecordRing (Fill mode)
    : fillMode (mode)
{
}

RecordRing::~RecordRing()
{
    stopFill();
}

int RecordRing::capacityFor (double sampleRate, double seconds)
{
    const double frames = juce::jlimit (kMinSeconds, kMaxSeconds, seconds) * std::max (sampleRate, 0.0);

    // Beyond 2^30 frames a channel would not be addressable with an int; no real rate gets there.
    const int wanted = (int) std::min (frames, (double) (1 << 30));
    return wanted <= kMinCapacityFrames ? kMinCapacityFrames : juce::nextPowerOfTwo (wanted);
}

void RecordRing::prepare (double newSampleRate, double seconds, int newNumChannels)
{
    stopFill();

    const int channels = std::max (1, newNumChannels);
    const int frames = capacityFor (newSampleRate, seconds);
    Storage fresh ((size_t) channels * (size_t) frames);
    install (fresh, frames, channels, newSampleRate, Pages::toMap);
    restartPosition();
}

void RecordRing::install (Storage& newData, int newCapacity, int newNumChannels, double newSampleRate, Pages pages)
{
    jassert (juce::isPowerOfTwo (newCapacity) && newData.size() == (size_t) newCapacity * (size_t) newNumChannels);

    // The worker may still be filling the storage that is about to leave.
    stopFill();

    data.swap (newData);
    capacity = newCapacity;
    mask = newCapacity - 1;
    numChannels = newNumChannels;
    filled.store (pages == Pages::mapped, std::memory_order_release);

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    if (pages == Pages::toMap && fillMode == Fill::background)
        startFill();
}

void RecordRing::restartPosition()
{
    writeIndex.store (0);
    totalFrames.store (0);
    claimedFrames.store (0);
    for (auto& fed : fedUntil)
        fed.store (0);
}

void RecordRing::markFed (int pairMask) noexcept
{
    const auto written = totalFrames.load (std::memory_order_relaxed);
    for (int pair = 0; pair < kMaxPairs; ++pair)
        if ((pairMask >> pair) & 1)
            fedUntil[(size_t) pair].store (written, std::memory_order_relaxed);
}

bool RecordRing::fedWithin (int pair, juce::int64 numFrames) const noexcept
{
    if (! juce::isPositiveAndBelow (pair, kMaxPairs))
        return false;
    const auto fed = fedUntil[(size_t) pair].load (std::memory_order_relaxed);
    return fed > 0 && fed > totalFrames.load (std::memory_order_acquire) - numFrames;
}

void RecordRing::write (const float* const* channels, int channelCount, int numFrames)
{
    if (capacity <= 0 || channels == nullptr || numFrames < 1 || ! filled.load (std::memory_order_acquire))
        return;

    const int count = std::min (numFrames, capacity);
    const int start = writeIndex.load (std::memory_order_relaxed);
    const auto total = totalFrames.load (std::memory_order_relaxed);

    // The claim is seen by any reader that sees one of the samples stored after it.
    claimedFrames.store (total + count, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int c = 0; c < std::min (channelCount, numChannels); ++c)
    {
        if (channels[c] == nullptr)
            continue;

        float* ring = data.data() + (size_t) c * (size_t) capacity;
        for (int f = 0; f < count; ++f)
            std::atomic_ref<float> (ring[(start + f) & mask]).store (channels[c][f], std::memory_order_relaxed);
    }

    writeIndex.store ((start + count) & mask, std::memory_order_release);
    totalFrames.store (total + count, std::memory_order_release);
}

int RecordRing::read (juce::int64 firstFrame, int numFrames, float* const* out, int numOut, int step) const noexcept
{
    if (numFrames < 1)
        return 0;

    // Frames below this were overwritten, or are being, by the write that claimed up to it.
    const auto overwritten = [this, firstFrame, numFrames] (std::memory_order order)
    { return (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, claimedFrames.load (order) - capacity - firstFrame); };

    const int skipped = overwritten (std::memory_order_acquire);
    for (int c = 0; c < numOut; ++c)
    {
        float* dest = out[c];
        if (c >= numChannels)
        {
            for (int f = 0; f < numFrames; ++f)
                dest[(size_t) f * (size_t) step] = 0.0f;
            continue;
        }
        auto* ring = const_cast<float*> (channel (c));
        for (int f = skipped; f < numFrames; ++f)
            dest[(size_t) f * (size_t) step] = std::atomic_ref<float> (ring[(size_t) ((firstFrame + f) & mask)]).load (std::memory_order_relaxed);
    }

    // A sample copied from a write that came after the first check brings its claim with it.
    std::atomic_thread_fence (std::memory_order_acquire);
    const int lost = overwritten (std::memory_order_relaxed);
    for (int c = 0; c < juce::jmin (numOut, numChannels); ++c)
        for (int f = 0; f < lost; ++f)
            out[c][(size_t) f * (size_t) step] = 0.0f;
    return lost;
}

void RecordRing::waitUntilFilled()
{
    if (filler.joinable())
        filler.join();
}

void RecordRing::fillHeldStorage()
{
    if (! isFilled() && ! filler.joinable())
        startFill();
}

void RecordRing::startFill()
{
    cancelFill.store (false);
    filler = std::thread ([this]
                          {
        juce::Thread::setCurrentThreadName ("Ring fill");

        // The pages already read as zero: only their mapping is left to do, never a memset.
        for (size_t done = 0; done < data.size(); done += kFillChunkFloats)
        {
            if (cancelFill.load (std::memory_order_relaxed))
                return;

            data.mapPages (done, kFillChunkFloats);
        }

        filled.store (true, std::memory_order_release); });
}

void RecordRing::stopFill()
{
    cancelFill.store (true);

    if (filler.joinable())
        filler.join();
}
