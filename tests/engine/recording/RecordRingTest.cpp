#include "engine/recording/RecordRing.h"
#include "support/AllocationCounter.h"
#include "support/Instrumented.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// Page faults the calling thread has taken: a first touch of a page the kernel has yet to map
// counts here, and nowhere else but the thread that touched it.
long faultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

constexpr long kPageFloats = 4096 / (long) sizeof (float);

// Under AddressSanitizer or ThreadSanitizer every first touch of the ring also maps a page of the
// sanitizer's shadow memory, on whichever thread touches it: the faults counted there measure the
// sanitizer, not the ring, so only a plain build checks them.
constexpr bool kCountsShadowFaults = Instrumented::kSanitized;
} // namespace

TEST (RecordRing, CapacityIsAPowerOfTwoOfAtLeast32768)
{
    struct Case
    {
        double rate;
        double seconds;
        int capacity;
    };
    const Case cases[] {
        { 44100.0, 60.0, 4194304 },
        { 48000.0, 60.0, 4194304 },
        { 44100.0, 2.0, 131072 },
        { 48000.0, 2.0, 131072 },
        { 8000.0, 2.0, 32768 },
        { 48000.0, 0.1, 65536 },       // at least 1 s
        { 48000.0, 5000.0, 33554432 }, // at most 600 s
        { 0.0, 60.0, 32768 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (RecordRing::capacityFor (c.rate, c.seconds), c.capacity);
    }
}

TEST (RecordRing, PrepareSizesChannelsAndStartsEmpty)
{
    RecordRing ring;
    EXPECT_EQ (ring.capacity, 0);
    EXPECT_EQ (ring.numChannels, 0);

    ring.prepare (48000.0, 2.0, 0);
    ring.waitUntilFilled();
    EXPECT_EQ (ring.numChannels, 1);
    EXPECT_EQ (ring.capacity, 131072);
    EXPECT_EQ (ring.mask, 131071);
    EXPECT_EQ (ring.data.size(), (size_t) 131072);
    EXPECT_EQ (ring.sampleRate, 48000.0);

    std::vector<float> block (100, 1.0f);
    const float* channels[] { block.data() };
    ring.write (channels, 1, 100);
    ring.prepare (-1.0, 2.0, 8);
    EXPECT_EQ (ring.numChannels, 8);
    EXPECT_EQ (ring.capacity, 32768);
    EXPECT_EQ (ring.sampleRate, 48000.0); // a rate of 0 or less keeps the last one
    EXPECT_EQ (ring.writeIndex.load(), 0);
    EXPECT_EQ (ring.totalFrames.load(), 0);
}

TEST (RecordRing, WritesEachChannelIntoItsOwnStretchAndWraps)
{
    RecordRing ring;
    ring.prepare (8000.0, 1.0, 2); // 32768 frames
    ring.waitUntilFilled();

    std::vector<float> left (20000), right (20000);
    for (int i = 0; i < 20000; ++i)
    {
        left[(size_t) i] = (float) i;
        right[(size_t) i] = (float) -i;
    }
    const float* channels[] { left.data(), right.data(), left.data() }; // a third channel is ignored

    ring.write (channels, 3, 20000);
    ring.write (channels, 3, 20000);

    EXPECT_EQ (ring.totalFrames.load(), 40000);
    EXPECT_EQ (ring.writeIndex.load(), 40000 - 32768);
    EXPECT_EQ (ring.channel (0)[19999], 19999.0f);
    EXPECT_EQ (ring.channel (0)[20000], 0.0f); // second block starts after the first
    EXPECT_EQ (ring.channel (0)[32767], 12767.0f);
    EXPECT_EQ (ring.channel (0)[0], 12768.0f); // and wraps to frame 0
    EXPECT_EQ (ring.channel (1)[0], -12768.0f);

    // A block longer than the ring keeps only capacity frames.
    std::vector<float> longBlock (40000, 3.0f);
    const float* longChannels[] { longBlock.data(), longBlock.data() };
    ring.write (longChannels, 2, 40000);
    EXPECT_EQ (ring.totalFrames.load(), 40000 + 32768);
    EXPECT_EQ (ring.writeIndex.load(), 40000 - 32768);
}

TEST (RecordRing, AReadCopiesTheFramesAskedForAndGivesSilenceForThoseTheWriterLapped)
{
    RecordRing ring;
    ring.prepare (8000.0, 1.0, 2); // 32768 frames
    ring.waitUntilFilled();
    const auto writeUpTo = [&ring] (juce::int64 end)
    {
        std::vector<float> left (512), right (512);
        const float* channels[] { left.data(), right.data() };
        for (auto f = ring.totalFrames.load(); f < end; f += 512)
        {
            const int n = (int) juce::jmin ((juce::int64) 512, end - f);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = (float) (f + i);
                right[(size_t) i] = (float) -(f + i);
            }
            ring.write (channels, 2, n);
        }
    };

    struct Case
    {
        const char* name;
        juce::int64 written, first;
        int frames, lost;
    };
    const Case cases[] {
        { "held whole", 40000, 7300, 4000, 0 },
        { "the oldest frame held", 40000, 40000 - 32768, 100, 0 },
        { "lapped at its front", 40000, 7000, 500, 232 },
        { "lapped whole", 80000, 7000, 500, 500 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ring.restartPosition();
        writeUpTo (c.written);

        // Interleaved over three channels, the third past the ring's two.
        std::vector<float> dest ((size_t) (3 * c.frames), -1.0f);
        float* out[] { dest.data(), dest.data() + 1, dest.data() + 2 };
        EXPECT_EQ (ring.read (c.first, c.frames, out, 3, 3), c.lost);
        for (int f = 0; f < c.frames; ++f)
        {
            const float expected = f < c.lost ? 0.0f : (float) (c.first + f);
            ASSERT_EQ (dest[(size_t) (3 * f)], expected) << f;
            ASSERT_EQ (dest[(size_t) (3 * f + 1)], -expected) << f;
            ASSERT_EQ (dest[(size_t) (3 * f + 2)], 0.0f) << f;
        }
    }
}

TEST (RecordRing, AReaderTheWriterLapsWhileItCopiesNeverTakesNewerSoundForTheFramesItAskedFor)
{
    // The reader keeps to the oldest frames the ring holds, so the writer overwrites what it is
    // copying again and again: every frame it gets is its own or, counted lost, silence. Each
    // sample is its frame's number (modulo 2^24, where floats still count by one).
    RecordRing ring;
    ring.prepare (8000.0, 1.0, 2); // 32768 frames
    ring.waitUntilFilled();
    constexpr juce::int64 kNumbers = 1 << 24;
    std::atomic<bool> stop { false };
    std::thread writer ([&]
                        {
        std::vector<float> left (256), right (256);
        const float* channels[] { left.data(), right.data() };
        for (juce::int64 f = 0; ! stop.load (std::memory_order_relaxed); f += 256)
        {
            for (int i = 0; i < 256; ++i)
            {
                left[(size_t) i] = (float) ((f + i) % kNumbers);
                right[(size_t) i] = -left[(size_t) i];
            }
            ring.write (channels, 2, 256);
        } });

    std::vector<float> dest (2 * 4096);
    float* out[] { dest.data(), dest.data() + 1 };
    juce::int64 reads = 0, lapped = 0, wrong = 0;
    // Laps need the writer to run while a read copies: on one core, a switch in the middle of one.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while ((lapped < 20 || reads < 2000) && wrong == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // The oldest frames no write has begun to overwrite yet: the next write does.
        const auto written = ring.totalFrames.load (std::memory_order_acquire);
        const auto first = juce::jmax ((juce::int64) 0, ring.claimedFrames.load() - ring.capacity);
        const int frames = (int) juce::jmin ((juce::int64) 4096, written - first);
        if (frames < 1)
            continue;
        const int lost = ring.read (first, frames, out, 2, 2);
        ++reads;
        lapped += lost > 0 ? 1 : 0;
        for (int f = 0; f < frames; ++f)
        {
            const float expected = f < lost ? 0.0f : (float) ((first + f) % kNumbers);
            if (dest[(size_t) (2 * f)] != expected || dest[(size_t) (2 * f + 1)] != -expected)
                ++wrong;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ (wrong, 0) << "frames of a later lap were copied for their own, in " << reads << " reads";
    EXPECT_GT (lapped, 0) << "the writer never lapped a read in " << reads << " reads: the case was not met";
}

TEST (RecordRing, WriteAllocatesNothing)
{
    RecordRing ring;
    ring.prepare (48000.0, 2.0, 8);
    ring.waitUntilFilled();
    std::vector<float> block (512, 0.5f);
    std::vector<const float*> channels (8, block.data());

    ScopedAllocationCount allocations;
    for (int b = 0; b < 600; ++b)
        ring.write (channels.data(), 8, 512);
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (RecordRing, PrepareLeavesTheZeroFillToAWorker)
{
    RecordRing ring;
    ring.prepare (48000.0, 60.0, 2); // a warm-up: the allocator and the worker's first start

    for (int round = 0; round < 2; ++round)
    {
        const auto before = faultsOfThisThread();
        ring.prepare (48000.0, 60.0, 2);
        const auto faults = faultsOfThisThread() - before;

        // 2 × 4194304 floats are 8192 pages; the message thread maps almost none of them.
        const auto pages = (long) ring.data.size() / kPageFloats;
        EXPECT_EQ (pages, 8192);
        if constexpr (! kCountsShadowFaults)
        {
            EXPECT_LT (faults, pages / 16) << "round " << round;
        }

        ring.waitUntilFilled();
        ASSERT_TRUE (ring.isFilled());
        EXPECT_TRUE (std::all_of (ring.data.data(), ring.data.data() + ring.data.size(), [] (float x)
                                  { return x == 0.0f; }));

        std::vector<float> block (4096, 1.0f);
        const float* channels[] { block.data(), block.data() };
        ring.write (channels, 2, 4096); // the next round's storage must come back zeroed all the same
        EXPECT_EQ (ring.totalFrames.load(), 4096);
    }
}

TEST (RecordRing, RecordsNothingUntilItsStorageIsFilled)
{
    RecordRing ring (RecordRing::Fill::held);
    ring.prepare (8000.0, 1.0, 2);

    std::vector<float> block (100, 1.0f);
    const float* channels[] { block.data(), block.data() };
    ring.write (channels, 2, 100);
    ring.waitUntilFilled(); // nothing started: returns at once
    EXPECT_FALSE (ring.isFilled());
    EXPECT_EQ (ring.totalFrames.load(), 0);
    EXPECT_EQ (ring.writeIndex.load(), 0);

    ring.fillHeldStorage();
    ring.waitUntilFilled();
    ASSERT_TRUE (ring.isFilled());
    ring.write (channels, 2, 100);
    EXPECT_EQ (ring.totalFrames.load(), 100);
    EXPECT_EQ (ring.channel (1)[99], 1.0f);
    EXPECT_EQ (ring.channel (1)[100], 0.0f);

    // A prepare starts the ring over and holds it again; an installed, written buffer records.
    ring.prepare (8000.0, 1.0, 2);
    ring.write (channels, 2, 100);
    EXPECT_EQ (ring.totalFrames.load(), 0);
    RecordRing::Storage ready ((size_t) 2 * 32768);
    ready.mapAllPages();
    ring.install (ready, 32768, 2, 8000.0);
    ring.write (channels, 2, 100);
    EXPECT_EQ (ring.totalFrames.load(), 100);
}

TEST (RecordRing, APrepareWhileTheWorkerFillsStartsOverOnTheNewStorage)
{
    // Each prepare cancels the fill under way; the last storage ends filled, and the ring's
    // destruction while a fill runs waits for the worker.
    RecordRing ring;
    for (const int channels : { 8, 2, 4 })
        ring.prepare (48000.0, 60.0, channels);

    ring.waitUntilFilled();
    EXPECT_TRUE (ring.isFilled());
    EXPECT_EQ (ring.numChannels, 4);
    EXPECT_EQ (ring.channel (3)[4194303], 0.0f);

    RecordRing leftFilling;
    leftFilling.prepare (48000.0, 600.0, 2);
}

TEST (RecordRing, TheAudioThreadTouchesNoUnmappedPageNorAllocates)
{
    RecordRing ring;
    ring.prepare (48000.0, 60.0, 2);
    ring.waitUntilFilled();

    constexpr int kBlockFrames = 512;
    std::vector<float> left (kBlockFrames, 0.25f), right (kBlockFrames, -0.25f);
    const float* channels[] { left.data(), right.data() };
    const int blocks = 2 * ring.capacity / kBlockFrames + 3; // every page, twice, and a wrap

    long faults = -1;
    size_t allocations = 1;
    std::thread audio ([&]
                       {
        ring.write (channels, 2, kBlockFrames); // this thread's own stack and the code, first
        const auto before = faultsOfThisThread();
        {
            ScopedAllocationCount counted;
            for (int b = 0; b < blocks; ++b)
                ring.write (channels, 2, kBlockFrames);
            allocations = counted.count();
        }
        faults = faultsOfThisThread() - before; });
    audio.join();

    if constexpr (! kCountsShadowFaults)
    {
        EXPECT_EQ (faults, 0);
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (ring.totalFrames.load(), (juce::int64) (blocks + 1) * kBlockFrames);
    EXPECT_EQ (ring.channel (1)[ring.capacity - 1], -0.25f);
}
