/*
 * Checks how SourceMixer buffers sound that is pushed into it. pushSource writes stereo frames
 * into the ring of a slot and returns how many fitted; the reading side, reached here through a
 * probe, peeks at the frames and then consumes them. prepare has to come first, since it sizes the
 * rings, and restartSource leaves a request that the reader carries out later. Most tests take
 * these steps one at a time on a single thread; the last runs a producer against a consumer.
 */
#include "engine/audio/SourceMixer.h"
#include "engine/audio/PushedSourceReader.h"
#include "support/AllocationCounter.h"
#include "support/SourceMixerProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
// Consecutive values make a lost, repeated or misplaced frame visible: ramp (3, 1.0f) gives 1, 2,
// 3.
std::vector<float> ramp (int numFrames, float start)
{
    std::vector<float> values ((size_t) numFrames);
    std::iota (values.begin(), values.end(), start);
    return values;
}

/** Drains everything a slot holds. */
void drain (SourceMixerProbe::Slot& source, std::vector<float>& left, std::vector<float>& right)
{
    // The buffers take a whole ring, so one peek can return everything held; cutting them to n
    // afterwards lets callers compare lengths as well as values.
    left.assign ((size_t) source.capacity, 0.0f);
    right.assign ((size_t) source.capacity, 0.0f);
    const int n = source.peek (left.data(), right.data(), source.capacity);
    source.consume (n);
    left.resize ((size_t) n);
    right.resize ((size_t) n);
}
} // namespace

TEST (SourceMixer, StartsWithTheAppSlotOnAndTheFirstThreeOnT1)
{
    SourceMixer mixer;
    for (int i = 0; i < SourceMixer::kNumSources; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (mixer.controls (i).enabled.load(), i == 0);
        EXPECT_EQ (mixer.controls (i).trackMask.load(), i < 3 ? 1 : 0);
        EXPECT_EQ (mixer.controls (i).gain.load(), 1.0f);
    }
}

TEST (SourceMixer, RingCapacityHoldsThreeSecondsAsAPowerOfTwo)
{
    struct Case
    {
        double rate;
        int capacity;
    };
    // Three seconds of frames are rounded up to a power of two: 44100 * 3 = 132300 is just over
    // 131072 and gives 262144. The last two rates sit on either side of a step: 5461 * 3 = 16383
    // still fits 16384 places with one left empty, while 5462 * 3 = 16386 needs 32768.
    const Case cases[] { { 44100.0, 262144 }, { 48000.0, 262144 }, { 88200.0, 524288 }, { 96000.0, 524288 }, { 16384.0, 65536 }, { 5461.0, 16384 }, { 5462.0, 32768 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SourceMixer mixer;
        mixer.prepare (c.rate, 256);
        for (int slot : { SourceMixer::kDesktopSource, SourceMixer::kInputSource })
        {
            const auto& source = SourceMixerProbe::slot (mixer, slot);
            EXPECT_EQ (source.capacity, c.capacity);
            EXPECT_EQ (source.ringL.size(), (size_t) c.capacity);
            EXPECT_EQ (source.ringR.size(), (size_t) c.capacity);
        }
        // The scratch buffers follow the block size and not the rate: 256 * 8 + 8 = 2056 floats
        // and 256 floats in every case.
        EXPECT_EQ (SourceMixerProbe::drainedLeft (mixer).size(), (size_t) (256 * 8 + 8));
        EXPECT_EQ (SourceMixerProbe::convertedRight (mixer).size(), (size_t) 256);
    }
}

TEST (SourceMixer, OnlyTheSlotsASourcePushesIntoHoldARing)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    size_t ringBytes = 0;
    for (int slot = 0; slot < SourceMixer::kNumSources; ++slot)
    {
        const auto& source = SourceMixerProbe::slot (mixer, slot);
        ringBytes += (source.ringL.size() + source.ringR.size()) * sizeof (float);
        if (! SourceSlots::isPushed (slot))
            EXPECT_EQ (source.ringL.size() + source.ringR.size(), 0u) << slot;
    }
    // Three seconds at 48 kHz, two channels, for the desktop and the input: 4 MiB, not 16.
    EXPECT_EQ (ringBytes, (size_t) 2 * 2 * 262144 * sizeof (float));

    // A slot without a ring takes nothing and says so; a read of it, switched on, finds nothing.
    const auto data = ramp (100, 1.0f);
    const float* channels[] { data.data() };
    EXPECT_EQ (mixer.pushSource (3, channels, 1, 100, 48000.0), 0);
    auto& unfed = SourceMixerProbe::slot (mixer, 3);
    EXPECT_EQ (unfed.pushDrops.load(), 1);
    EXPECT_EQ (unfed.fill(), 0);
    unfed.enabled = true;
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ (PushedSourceReader::read (mixer, 3, 256, 0.01 * block), 0);
}

TEST (SourceMixer, PrepareKeepsSettingsAndEmptiesRings)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 0);
    // A block size of 0 is raised to 1.
    EXPECT_EQ (mixer.preparedBlockSize(), 1);

    auto& desktop = SourceMixerProbe::slot (mixer, SourceMixer::kDesktopSource);
    desktop.enabled = true;
    desktop.gain = 0.5f;
    desktop.trackMask = 6;
    const auto data = ramp (100, 1.0f);
    const float* channels[] { data.data() };
    mixer.pushSource (SourceMixer::kDesktopSource, channels, 1, 100, 44100.0);

    // A rate of 0 is not taken over: the engine rate reads 44100 afterwards, not 0 and not the
    // 48000 of the first prepare. The 100 waiting frames go, while the slot's settings and its
    // source rate stay.
    mixer.prepare (0.0, 128);
    EXPECT_EQ (mixer.engineSampleRate(), 44100.0);
    EXPECT_EQ (desktop.fill(), 0);
    EXPECT_TRUE (desktop.enabled.load());
    EXPECT_EQ (desktop.gain.load(), 0.5f);
    EXPECT_EQ (desktop.trackMask.load(), 6);
    EXPECT_EQ (desktop.sampleRate.load(), 44100.0);
}

TEST (SourceMixer, MonoPushFillsBothSides)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    const auto data = ramp (300, 1.0f);
    const float* channels[] { data.data() };

    // The single channel is written to both sides. The frames are stored as they came, at 44100
    // Hz, although the engine runs at 48000; the slot notes their rate.
    EXPECT_EQ (mixer.pushSource (SourceMixer::kInputSource, channels, 1, 300, 44100.0), 300);

    auto& input = SourceMixerProbe::slot (mixer, SourceMixer::kInputSource);
    EXPECT_EQ (input.sampleRate.load(), 44100.0);
    EXPECT_EQ (input.pushBlock.load(), 300);
    std::vector<float> left, right;
    drain (input, left, right);
    EXPECT_EQ (left, data);
    EXPECT_EQ (right, data);
}

TEST (SourceMixer, PartialPushKeepsTheFirstFramesAndCountsOneDrop)
{
    SourceMixer mixer;
    mixer.prepare (5000.0, 256); // 16384-frame rings
    auto& desktop = SourceMixerProbe::slot (mixer, SourceMixer::kDesktopSource);

    // Leave 3000 frames free, with the write position near the end so the copy wraps.
    const auto filler = ramp (16000, 0.0f);
    const float* fill[] { filler.data(), filler.data() };
    ASSERT_EQ (mixer.pushSource (1, fill, 2, 16000, 48000.0), 16000);
    desktop.consume (16000);
    // One place of the ring stays empty, so 16384 places hold at most 16383 frames, and 13383
    // waiting frames leave room for 3000.
    ASSERT_EQ (mixer.pushSource (1, fill, 2, 16383 - 3000, 48000.0), 13383);
    ASSERT_EQ (desktop.freeSpace(), 3000);
    const int writeBefore = desktop.writeIndex.load();

    // The value ranges lie apart from each other and from the filler's 0 to 15999, so swapped
    // sides or a leftover frame would show.
    const auto left = ramp (5000, 100000.0f);
    const auto right = ramp (5000, 200000.0f);
    const float* channels[] { left.data(), right.data() };
    EXPECT_EQ (mixer.pushSource (1, channels, 2, 5000, 48000.0), 3000);
    // A drop is counted per push that did not fit whole, not per frame: 2000 frames are refused
    // here and the count is 1.
    EXPECT_EQ (desktop.pushDrops.load(), 1);
    // Masking with capacity - 1 wraps the position, which works because the capacity is a power of
    // two.
    EXPECT_EQ (desktop.writeIndex.load(), (writeBefore + 3000) & (desktop.capacity - 1));

    // A push into the full ring only counts.
    EXPECT_EQ (mixer.pushSource (1, channels, 2, 10, 48000.0), 0);
    EXPECT_EQ (desktop.pushDrops.load(), 2);

    desktop.consume (13383);
    std::vector<float> outLeft, outRight;
    drain (desktop, outLeft, outRight);
    EXPECT_EQ (outLeft, std::vector<float> (left.begin(), left.begin() + 3000));
    EXPECT_EQ (outRight, std::vector<float> (right.begin(), right.begin() + 3000));
}

TEST (SourceMixer, IgnoresPushesItCannotTake)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    const auto data = ramp (10, 1.0f);
    const float* channels[] { data.data(), data.data() };
    const float* nullChannel[] { nullptr, nullptr };

    // These calls are refused for their arguments: a slot number that takes no pushes, a missing
    // channel list, no channels, no frames, or null channel pointers.
    EXPECT_EQ (mixer.pushSource (0, channels, 2, 10, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (8, channels, 2, 10, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (-1, channels, 2, 10, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (1, nullptr, 2, 10, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (1, channels, 0, 10, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (1, channels, 2, 0, 48000.0), 0);
    EXPECT_EQ (mixer.pushSource (1, nullChannel, 2, 10, 48000.0), 0);

    for (int i = 0; i < SourceMixer::kNumSources; ++i)
    {
        const auto& source = SourceMixerProbe::slot (mixer, i);
        EXPECT_EQ (source.fill(), 0);
        // A refused call is not a drop; the count is for pushes with usable arguments that find
        // too little room.
        EXPECT_EQ (source.pushDrops.load(), 0);
    }

    // Before the first prepare the rings hold nothing: a push only counts as a drop.
    SourceMixer unprepared;
    EXPECT_EQ (unprepared.pushSource (1, channels, 2, 10, 48000.0), 0);
    EXPECT_EQ (unprepared.published (1).pushDrops.load(), 1);
}

// The request clears the producer's fields at once; the audio thread's next take-up drops the
// frames pushed before the request, keeps those pushed after it, and clears the read state.
TEST (SourceMixer, RestartEmptiesOneSlotAndClearsItsCounters)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 256);
    const auto old = ramp (100, 1.0f);
    const auto fresh = ramp (30, 1000.0f);
    const float* oldChannels[] { old.data() };
    const float* freshChannels[] { fresh.data() };
    mixer.pushSource (2, oldChannels, 1, 100, 48000.0);
    mixer.pushSource (1, oldChannels, 1, 100, 48000.0);

    auto& input = SourceMixerProbe::slot (mixer, 2);
    // This leaves 60 of the 100 frames, and the read fields below get values that a restart has to
    // change, so a field it missed would show.
    input.consume (40);
    input.primed = true;
    input.underruns = 3;
    input.targetFill = 900;
    input.interpL.position = 0.25;
    mixer.restartSource (2);

    EXPECT_EQ (input.pushBlock.load(), 0);
    EXPECT_EQ (input.fill(), 60) << "the ring is the audio thread's until it takes the request up";
    EXPECT_TRUE (input.primed);

    mixer.pushSource (2, freshChannels, 1, 30, 48000.0);
    // The ring now holds 60 old and 30 new frames; taking up the request must skip exactly the 60.
    input.takeUpRestart();

    EXPECT_FALSE (input.primed);
    EXPECT_EQ (input.underruns.load(), 0);
    EXPECT_EQ (input.targetFill, 0);
    EXPECT_EQ (input.interpL.position, 1.0);
    std::vector<float> left, right;
    drain (input, left, right);
    EXPECT_EQ (left, fresh);
    // A request concerns one slot, so the other keeps its 100 frames.
    EXPECT_EQ (SourceMixerProbe::slot (mixer, 1).fill(), 100);

    // Taken up once: a later read keeps what arrives.
    mixer.pushSource (2, freshChannels, 1, 30, 48000.0);
    input.takeUpRestart();
    EXPECT_EQ (input.fill(), 30);

    // A request the reader has already read past leaves the read position alone: nothing is
    // read twice.
    mixer.restartSource (2);
    mixer.pushSource (2, freshChannels, 1, 30, 48000.0);
    drain (input, left, right);
    ASSERT_EQ (left.size(), 60u);
    // The request was made with 30 frames waiting, 30 more followed, and all 60 have been read.
    // Moving back to the requested position would offer the last 30 again, so the fill must stay
    // 0.
    input.takeUpRestart();
    EXPECT_EQ (input.fill(), 0);
}

TEST (SourceMixer, PushAndDrainAllocateNothing)
{
    SourceMixer mixer;
    mixer.prepare (48000.0, 512);
    const auto data = ramp (480, 1.0f);
    const float* channels[] { data.data(), data.data() };
    auto& source = SourceMixerProbe::slot (mixer, 1);

    // Counting starts after prepare and the test's own vectors, whose allocations are allowed;
    // what remains is the push, peek and consume path.
    ScopedAllocationCount allocations;
    // 1000 blocks of 480 make 480000 frames, more than the 262144 places of the ring, so the wrap
    // at its end is covered too.
    for (int block = 0; block < 1000; ++block)
    {
        mixer.pushSource (1, channels, 2, 480, 48000.0);
        const int n = source.peek (SourceMixerProbe::drainedLeft (mixer).data(), SourceMixerProbe::drainedRight (mixer).data(), (int) SourceMixerProbe::drainedLeft (mixer).size());
        source.consume (n);
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (SourceMixer, TwoThreadsLoseAndReorderNoFrame)
{
    // The producer stamps each frame with its sequence number (exact in a float up to 2^24) and
    // pushes again whatever did not fit; the consumer drains in other chunk sizes and checks that
    // every frame arrives once, in order, on both sides.
    SourceMixer mixer;
    // 8000 * 3 = 24000 frames round up to a ring of 32768.
    mixer.prepare (8000.0, 64); // small rings: the producer often finds them full
    auto& source = SourceMixerProbe::slot (mixer, SourceMixer::kInputSource);
    constexpr int kTotalFrames = 4'000'000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    // Ends the producer from outside: once the consumer has stopped reading, a full ring would
    // otherwise keep it pushing forever and join would not return.
    std::atomic<bool> timedOut { false };

    std::thread producer ([&]
                          {
        std::vector<float> left (1024), right (1024);
        int next = 0;
        // Fixed seeds here and in the consumer give the same chunk sizes in each run, though the
        // interleaving of the threads still varies.
        juce::Random random (1);

        while (next < kTotalFrames && ! timedOut.load())
        {
            // Chunks run from 1 to 1000 frames, within the 1024 of the buffers, and the last one
            // is cut so that no frame beyond the total is sent.
            const int n = std::min (1 + random.nextInt (1000), kTotalFrames - next);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = (float) (next + i);
                // The right side carries the negated number, so swapped sides are noticed as well
                // as lost frames.
                right[(size_t) i] = -(float) (next + i);
            }
            const float* channels[] { left.data(), right.data() };
            // Advances by what was taken: if 200 of 500 frames fit, the next round starts again at
            // the 201st.
            next += mixer.pushSource (SourceMixer::kInputSource, channels, 2, n, 48000.0);
        } });

    std::vector<float> left (700), right (700);
    juce::Random random (2);
    int expected = 0;
    bool inOrder = true;

    while (expected < kTotalFrames && inOrder)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            timedOut = true;
            break;
        }

        const int n = source.peek (left.data(), right.data(), 1 + random.nextInt (700));
        for (int i = 0; i < n && inOrder; ++i, ++expected)
            inOrder = left[(size_t) i] == (float) expected && right[(size_t) i] == -(float) expected;
        source.consume (n);
    }

    // Set on success as well, and needed after a mismatch, when the producer may still be running.
    // The join comes before the checks because a std::thread must not be destroyed while joinable.
    timedOut = true;
    producer.join();

    EXPECT_TRUE (inOrder) << "frame " << expected;
    EXPECT_EQ (expected, kTotalFrames);
    // Nothing may be left over, which would mean that more frames arrived than were sent.
    EXPECT_EQ (source.fill(), 0);
}
