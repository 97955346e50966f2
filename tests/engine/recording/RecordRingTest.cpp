#include "engine/recording/RecordRing.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST (RecordRing, WriteAllocatesNothing)
{
    RecordRing ring;
    ring.prepare (48000.0, 2.0, 8);
    std::vector<float> block (512, 0.5f);
    std::vector<const float*> channels (8, block.data());

    ScopedAllocationCount allocations;
    for (int b = 0; b < 600; ++b)
        ring.write (channels.data(), 8, 512);
    EXPECT_EQ (allocations.count(), 0u);
}
