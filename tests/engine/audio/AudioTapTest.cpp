#include "engine/audio/AudioTap.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

TEST (AudioTap, ReadsSilenceBeforeAnyAudio)
{
    AudioTap tap;
    std::vector<float> left (100, 5.0f), right (100, 5.0f);
    tap.readLatest (left.data(), right.data(), 100);
    EXPECT_EQ (left, std::vector<float> (100, 0.0f));
    EXPECT_EQ (right, std::vector<float> (100, 0.0f));
}

TEST (AudioTap, ReadsTheNewestFramesOldestFirstAcrossTheWrap)
{
    AudioTap tap;
    std::vector<float> block (1000);

    // 33000 frames: the write position wraps from 32767 to 0 on the way. Each frame holds its
    // number / 64, exact in a float and within what the reader takes as sound.
    for (int b = 0; b < 33; ++b)
    {
        for (int i = 0; i < 1000; ++i)
            block[(size_t) i] = (float) (b * 1000 + i) / 64.0f;
        tap.write (block.data(), nullptr, 1000);
    }

    EXPECT_EQ (tap.totalFrames.load(), 33000);
    EXPECT_EQ (tap.writeIndex.load(), 33000 - 32768);

    std::vector<float> left (500), right (500);
    tap.readLatest (left.data(), right.data(), 500);
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_EQ (left[(size_t) i], (float) (32500 + i) / 64.0f);
        ASSERT_EQ (right[(size_t) i], left[(size_t) i]); // a mono write feeds both sides
    }
}

TEST (AudioTap, ReadIsCappedAtTheRingLength)
{
    AudioTap tap;
    std::vector<float> block (40000);
    for (int i = 0; i < 40000; ++i)
        block[(size_t) i] = (float) i / 64.0f;
    tap.write (block.data(), block.data(), 40000);

    std::vector<float> left (40000, -1.0f), right (40000, -1.0f);
    tap.readLatest (left.data(), right.data(), 40000);

    EXPECT_EQ (left[0], (40000.0f - AudioTap::kNumFrames) / 64.0f);
    EXPECT_EQ (left[AudioTap::kNumFrames - 1], 39999.0f / 64.0f);
    EXPECT_EQ (left[AudioTap::kNumFrames], -1.0f); // nothing written past 32768 frames
    EXPECT_EQ (right[AudioTap::kNumFrames], -1.0f);
}

// The tap holds the mix before the limiter: what a faulty source leaves there reaches the
// analysers as silence, sound up to the largest magnitude as it was written.
TEST (AudioTap, ReadsNonFiniteAbsurdAndDenormalSamplesAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity(), smallest = std::numeric_limits<float>::min();
    struct Case
    {
        const char* what;
        float written, read;
    };
    const Case cases[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "plus infinity", inf, 0.0f },
        { "minus infinity", -inf, 0.0f },
        { "huge", 1.0e38f, 0.0f },
        { "huge negative", -1.73e38f, 0.0f },
        { "just beyond the largest", std::nextafter (AudioTap::kLargestSample, inf), 0.0f },
        { "denormal", 1.0e-40f, 0.0f },
        { "negative denormal", -smallest / 2.0f, 0.0f },
        { "the largest", AudioTap::kLargestSample, AudioTap::kLargestSample },
        { "the largest negative", -AudioTap::kLargestSample, -AudioTap::kLargestSample },
        { "the smallest normal", smallest, smallest },
        { "loud", -8.0f, -8.0f },
        { "quiet", 1.0e-30f, 1.0e-30f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioTap tap;
        const float left[] { 0.25f, c.written, 0.25f }, right[] { c.written, -0.5f, c.written };
        tap.write (left, right, 3);
        float readLeft[3] {}, readRight[3] {};
        tap.readLatest (readLeft, readRight, 3);
        EXPECT_EQ (readLeft[0], 0.25f);
        EXPECT_EQ (readLeft[1], c.read);
        EXPECT_EQ (readRight[0], c.read);
        EXPECT_EQ (readRight[1], -0.5f);
        EXPECT_EQ (readRight[2], c.read);
    }
}

TEST (AudioTap, KeepsItsRateUnlessGivenAPositiveOne)
{
    AudioTap tap;
    tap.setSampleRate (0.0);
    EXPECT_EQ (tap.sampleRate.load(), 44100.0);
    tap.setSampleRate (96000.0);
    EXPECT_EQ (tap.sampleRate.load(), 96000.0);
}

TEST (AudioTap, WriteAllocatesNothing)
{
    AudioTap tap;
    std::vector<float> block (512, 0.25f);
    ScopedAllocationCount allocations;
    for (int b = 0; b < 100; ++b)
        tap.write (block.data(), block.data(), 512);
    EXPECT_EQ (allocations.count(), 0u);
}

// The audio thread writes while the widgets read: under the thread sanitizer an unsynchronised
// sample is reported here. The reader takes the whole ring, as the loudness widget does, so the
// writer's next block lands on the oldest frames being read. Every frame read is one the writer
// wrote, or the silence before it.
TEST (AudioTap, AReaderOnAnotherThreadSeesOnlyWrittenFrames)
{
    constexpr int blocks = 2000, blockSize = 256;
    AudioTap tap;
    std::atomic<bool> done { false };

    std::thread writer ([&tap, &done]
                        {
        std::vector<float> block ((size_t) blockSize);
        for (int b = 1; b <= blocks; ++b)
        {
            std::fill (block.begin(), block.end(), (float) b / 8.0f); // exact, and taken as sound
            tap.write (block.data(), block.data(), blockSize);
        }
        done.store (true); });

    const auto isWritten = [] (float v)
    { return v >= 0.0f && v * 8.0f <= (float) blocks && v * 8.0f == std::floor (v * 8.0f); };
    std::vector<float> left ((size_t) AudioTap::kNumFrames), right ((size_t) AudioTap::kNumFrames);
    int strangeFrames = 0;
    do
    {
        tap.readLatest (left.data(), right.data(), (int) left.size());
        for (size_t i = 0; i < left.size(); ++i)
            strangeFrames += (isWritten (left[i]) && isWritten (right[i])) ? 0 : 1;
    } while (! done.load());
    writer.join();

    EXPECT_EQ (strangeFrames, 0);
    tap.readLatest (left.data(), right.data(), (int) left.size());
    EXPECT_EQ (left.back(), (float) blocks / 8.0f);
    EXPECT_EQ (right.front(), (float) (blocks - (int) left.size() / blockSize + 1) / 8.0f);
}

TEST (AudioTap, SaysWhenTheNewestFramesAreSilent)
{
    struct Case
    {
        const char* what;
        std::vector<float> written; // one block, oldest first
        int window;
        bool silent;
    };
    const Case cases[] {
        { "nothing written", {}, 512, true },
        { "only zeros", { 0.0f, 0.0f, 0.0f }, 512, true },
        { "the last frame sounds", { 0.0f, 0.0f, 0.5f }, 1, false },
        { "sound just inside the window", { 0.5f, 0.0f, 0.0f }, 3, false },
        { "sound just outside the window", { 0.5f, 0.0f, 0.0f }, 2, true },
        { "a negative sample is sound", { -1.0e-30f, 0.0f }, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AudioTap tap;
        if (! c.written.empty())
            tap.write (c.written.data(), nullptr, (int) c.written.size());
        EXPECT_EQ (tap.silentFor (c.window), c.silent);
    }
}

TEST (AudioTap, SilenceCountsFromTheLastSoundAcrossBlocks)
{
    AudioTap tap;
    const std::vector<float> zeros (256, 0.0f);
    std::vector<float> right (256, 0.0f);
    right[10] = 0.25f; // the right side alone sounds
    tap.write (zeros.data(), right.data(), 256);
    EXPECT_FALSE (tap.silentFor (245 + 1));
    EXPECT_TRUE (tap.silentFor (245));

    for (int block = 0; block < 4; ++block)
        tap.write (zeros.data(), zeros.data(), 256);
    EXPECT_TRUE (tap.silentFor (245 + 4 * 256));
    EXPECT_FALSE (tap.silentFor (246 + 4 * 256));
}
