#include "engine/audio/SourceMixer.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr double kDefaultSampleRate = 44100.0;
constexpr int kScratchBlocks = 8; // drained frames per block: room for a source 8× faster
constexpr int kScratchExtra = 8;

/** Copies count frames between a ring and a flat buffer, wrapping at the ring's end. */
void copyFromRing (const ZeroedFloats& ring, int capacity, int start, float* dest, int count)
{
    const int first = std::min (count, capacity - start);
    std::memcpy (dest, ring.data() + start, (size_t) first * sizeof (float));
    std::memcpy (dest + first, ring.data(), (size_t) (count - first) * sizeof (float));
}

void copyToRing (ZeroedFloats& ring, int capacity, int start, const float* source, int count)
{
    const int first = std::min (count, capacity - start);
    std::memcpy (ring.data() + start, source, (size_t) first * sizeof (float));
    std::memcpy (ring.data(), source + first, (size_t) (count - first) * sizeof (float));
}
} // namespace

void SourceMixer::Interpolator::reset()
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    position = 1.0;
    historyIndex = 0;
}

int SourceMixer::Source::fill() const
{
    const int written = writeIndex.load (std::memory_order_acquire);
    const int read = readIndex.load (std::memory_order_acquire);
    return (written - read) & (capacity - 1);
}

int SourceMixer::Source::freeSpace() const
{
    return capacity - 1 - fill();
}

int SourceMixer::Source::peek (float* left, float* right, int maxFrames) const
{
    const int count = std::min (fill(), maxFrames);

    if (count <= 0)
        return 0;

    const int start = readIndex.load (std::memory_order_relaxed);
    copyFromRing (ringL, capacity, start, left, count);
    copyFromRing (ringR, capacity, start, right, count);
    return count;
}

void SourceMixer::Source::consume (int numFrames)
{
    const int count = std::min (std::max (numFrames, 0), fill());
    const int next = (readIndex.load (std::memory_order_relaxed) + count) & (capacity - 1);
    readIndex.exchange (next, std::memory_order_acq_rel);
}

void SourceMixer::Source::takeUpRestart()
{
    const auto request = restartRequest.load (std::memory_order_acquire);

    if (request.count == restartsTaken)
        return;

    restartsTaken = request.count;

    // Reading only moves forward, so the producer's free space stays right: a cut this side has
    // already read past leaves the read position where it is.
    const int read = readIndex.load (std::memory_order_relaxed);
    const int cutAhead = (request.cut - read) & (capacity - 1);

    if (cutAhead <= fill())
        readIndex.store (request.cut & (capacity - 1), std::memory_order_release);

    clearReadState();
}

void SourceMixer::Source::clearReadState()
{
    interpL.reset();
    interpR.reset();
    primed = false;
    targetFill = 0;
    blocksSinceAdjust = 0;
    smoothedFill = 0.0;
    drift = 0.0;
    clockStarted = false;
    engineFrames = 0;
    consumedFrames = 0;
    arrivedFrames = 0;
    arrivalAt = 0;
    arrivalSeconds = 0.0;
    longestGap = 0;
    aheadSince = -1;
    aheadLowest = 0;
    refilling = false;
    fadeInNext = false;
    underruns.store (0, std::memory_order_relaxed);
    overruns.store (0, std::memory_order_relaxed);
    publishedTarget.store (0, std::memory_order_relaxed);
    publishedFill.store (0, std::memory_order_relaxed);
    publishedDrift.store (0.0, std::memory_order_relaxed);
    fault.store (Fault::none, std::memory_order_relaxed);
    faultFigure.store (0.0, std::memory_order_relaxed);
}

void SourceMixer::Source::restart()
{
    readIndex.store (0);
    writeIndex.store (0);
    pushBlock.store (0);
    pushDrops.store (0);
    restartRequest.store ({});
    restartsTaken = 0;
    clearReadState();
}

SourceMixer::SourceMixer()
{
    sources[kAppSource].enabled = true;

    for (int i : { kAppSource, kDesktopSource, kInputSource })
        sources[(size_t) i].trackMask = 1;
}

int SourceMixer::capacityFor (double engineSampleRate)
{
    // A loaded machine can hold the engine's callbacks back for well over a second while a source
    // keeps pushing; the engine then catches up in a burst, so the ring keeps what came meanwhile.
    const int threeSeconds = (int) juce::jlimit (0.0, (double) (1 << 24), 3.0 * engineSampleRate);
    return juce::nextPowerOfTwo (std::max (kMinCapacityFrames, threeSeconds));
}

void SourceMixer::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : kDefaultSampleRate;
    blockSize = std::max (1, newBlockSize);
    const int capacity = capacityFor (sampleRate);

    for (int slot = 0; slot < kNumSources; ++slot)
    {
        auto& source = sources[(size_t) slot];
        source.restart();
        // A slot nobody pushes into holds no ring: a push finds no room and counts a drop, a read
        // finds nothing, and the seconds of sound its ring would keep cost no memory.
        const bool pushed = SourceSlots::isPushed (slot);
        source.capacity = pushed ? capacity : 1;
        // Fresh zero pages, mapped in one request each: a producer or the audio thread then never
        // meets an unmapped page, and no memset touches them all first.
        for (auto* ring : { &source.ringL, &source.ringR })
        {
            *ring = ZeroedFloats(); // the old ring goes before the new one is made
            if (pushed)
            {
                *ring = ZeroedFloats ((size_t) capacity);
                ring->mapAllPages();
            }
        }
    }

    inL.assign ((size_t) (blockSize * kScratchBlocks + kScratchExtra), 0.0f);
    inR.assign (inL.size(), 0.0f);
    outL.assign ((size_t) blockSize, 0.0f);
    outR.assign ((size_t) blockSize, 0.0f);
}

int SourceMixer::pushSource (int sourceIndex, const float* const* channels, int numChannels, int numFrames, double pushedSampleRate)
{
    if (sourceIndex < 1 || sourceIndex >= kNumSources || channels == nullptr || numChannels < 1 || numFrames < 1)
        return 0;

    auto& source = sources[(size_t) sourceIndex];

    if (pushedSampleRate > 0.0)
        source.sampleRate.store (pushedSampleRate, std::memory_order_relaxed);

    const float* left = channels[0];
    const float* right = numChannels >= 2 ? channels[1] : left;

    if (left == nullptr)
        return 0;

    if (right == nullptr)
        right = left;

    if (numFrames > source.pushBlock.load (std::memory_order_relaxed))
        source.pushBlock.store (numFrames, std::memory_order_relaxed);

    const int free = source.freeSpace();
    const int count = std::min (free, numFrames);

    if (free < numFrames)
        source.pushDrops.fetch_add (1, std::memory_order_relaxed);

    if (count <= 0)
        return 0;

    const int start = source.writeIndex.load (std::memory_order_relaxed);
    copyToRing (source.ringL, source.capacity, start, left, count);
    copyToRing (source.ringR, source.capacity, start, right, count);
    source.writeIndex.exchange ((start + count) & (source.capacity - 1), std::memory_order_acq_rel);
    return count;
}

void SourceMixer::restartSource (int sourceIndex)
{
    if (! juce::isPositiveAndBelow (sourceIndex, kNumSources))
        return;

    auto& source = sources[(size_t) sourceIndex];

    // No producer runs: its fields are quiet, and its start publishes these stores to it. They
    // come before the request, so a read that takes the request up sees the old block size gone.
    source.pushBlock.store (0, std::memory_order_relaxed);
    source.pushDrops.store (0, std::memory_order_relaxed);

    // Everything pushed so far ends before the write position; the acquire keeps it so even if a
    // producer were still pushing.
    const auto previous = source.restartRequest.load (std::memory_order_relaxed);
    source.restartRequest.store ({ previous.count + 1, source.writeIndex.load (std::memory_order_acquire) }, std::memory_order_release);
}
