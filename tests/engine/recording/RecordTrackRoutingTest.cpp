/*
 * Checks how rebuild turns the mixer slots' track masks into the list of tracks to record and a
 * ring wide enough for them, at two channels a track. Each test sets masks through the fixture,
 * calls rebuild, then looks at the track list, the ring, the suspend calls and the log. The ring
 * grows but does not shrink when fewer tracks are routed, and without a sample rate it keeps its
 * size. While a take runs, rebuild changes neither list nor ring: it sets a dirty flag, and a
 * later rebuild with the take over does the work.
 */
#include "engine/recording/RecordTrackRouting.h"
#include "engine/audio/SourceMixer.h"
#include "engine/recording/RecordRing.h"

#include "support/CapturedLog.h"
#include "support/Instrumented.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// Minor and major faults of the calling thread alone, so pages the ring's worker maps meanwhile do
// not count.
long routingFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A mixer, a ring prepared for one track, and a suspend callback that only counts. Suspending and
// resuming are a call each, so one change made under suspension adds 2 to suspendCalls.
struct Routing
{
    Routing()
    {
        ring.prepare (48000.0, 60.0, 2);
        routing.suspendAudio = [this] (bool suspend)
        {
            suspended = suspend;
            ++suspendCalls;
        };
    }

    // Gives the first slots the masks listed, bit k standing for track k + 1: 2 is T2, 8 is T4.
    // All slots are cleared first, so a slot left out of a shorter list routes nowhere.
    void route (std::initializer_list<int> masks)
    {
        int i = 0;
        for (int slot = 0; slot < SourceMixer::kNumSources; ++slot)
            mixer.controls (slot).trackMask = 0;
        for (int mask : masks)
            mixer.controls (i++).trackMask = mask;
    }

    SourceMixer mixer;
    RecordRing ring;
    RecordTrackRouting routing;
    bool suspended = false;
    int suspendCalls = 0;
};
} // namespace

TEST (RecordTrackRouting, RoutesTracksInOrderAndGrowsTheRingOnce)
{
    Routing r;
    CapturedLog log;

    // T2 from slot 1, T4 from an unused slot 5: disabled slots count too.
    r.route ({ 0, 2, 0, 0, 0, 8 });
    // A position other than 0 lets the test see that growing the ring starts it over.
    r.ring.writeIndex = 77;
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);

    EXPECT_EQ (r.routing.activeRecordTrackCount, 2);
    EXPECT_EQ (r.routing.activeRecordTracks[0], 1);
    EXPECT_EQ (r.routing.activeRecordTracks[1], 3);
    EXPECT_EQ (r.ring.numChannels, 4);
    EXPECT_EQ (r.ring.capacity, 4194304);
    EXPECT_EQ (r.ring.writeIndex.load(), 0);
    EXPECT_EQ (r.suspendCalls, 2);
    EXPECT_FALSE (r.suspended);
    EXPECT_EQ (log.lines(), juce::StringArray ("Record tracks: 2 active (T2, T4), ring 4 ch (reallocated)"));

    // Fewer tracks fit the grown ring; the same routing again changes and logs nothing.
    r.route ({ 1, 4 });
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);
    EXPECT_EQ (log.lines()[1], "Record tracks: 2 active (T1, T3), ring 4 ch");
    EXPECT_EQ (log.lines().size(), 2);
    // Two calls more, not four: the second of these rebuilds found nothing to change and never
    // suspended the audio.
    EXPECT_EQ (r.suspendCalls, 4);

    EXPECT_EQ (RecordTrackRouting::routedTracks (r.mixer), juce::Array<int> ({ 0, 2 }));
}

TEST (RecordTrackRouting, GrowingTheRingLeavesItsPagesToTheRingsWorker)
{
    // Four tracks: 8 channels of a minute at 48 kHz, 32768 pages. Zeroing them on the message
    // thread took seconds of CPU on a virtual machine; fresh pages already read as zero.
    Routing r;
    // Lets the fill begun by the fixture's prepare end first, so the rebuild measured below does
    // not meet it under way.
    r.ring.waitUntilFilled();
    r.route ({ 1, 2, 4, 8 });

    const auto before = routingFaultsOfThisThread();
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);
    const auto faults = routingFaultsOfThisThread() - before;

    ASSERT_EQ (r.ring.numChannels, 8);
    const auto pages = (long) (r.ring.data.size() * sizeof (float) / 4096);
    EXPECT_EQ (pages, 32768);
    if constexpr (! Instrumented::kSanitized)
    {
        // The limit is 2048 faults: room for what the allocation itself touches, while zeroing on
        // this thread would take about 32768.
        EXPECT_LT (faults, pages / 16);
    }

    // The worker maps the pages; until then the ring records nothing. Then the audio thread
    // writes every page without a fault (T4's right channel stays out of it), and what nobody
    // wrote reads as zero.
    r.ring.waitUntilFilled();
    ASSERT_TRUE (r.ring.isFilled());

    std::vector<float> block (512, 0.5f);
    std::vector<const float*> channels (8, block.data());
    channels[7] = nullptr;
    long audioFaults = -1;
    std::thread audio ([&]
                       {
        // Left out of the count, since the new thread's own stack and code fault on first use.
        r.ring.write (channels.data(), 8, 512);
        const auto start = routingFaultsOfThisThread();
        // 2 × 4194304 / 512 = 16384 blocks, which is two passes over the ring.
        for (int b = 0; b < 2 * r.ring.capacity / 512; ++b)
            r.ring.write (channels.data(), 8, 512);
        audioFaults = routingFaultsOfThisThread() - start; });
    audio.join();

    if constexpr (! Instrumented::kSanitized)
    {
        EXPECT_EQ (audioFaults, 0);
    }
    EXPECT_EQ (r.ring.channel (6)[r.ring.capacity - 1], 0.5f);
    EXPECT_TRUE (std::all_of (r.ring.channel (7), r.ring.channel (7) + r.ring.capacity, [] (float x)
                              { return x == 0.0f; }));
}

TEST (RecordTrackRouting, NothingRoutedCountsT1)
{
    Routing r;
    CapturedLog log;
    // T2 goes first so that the empty routing is a change: a repeated one would log nothing.
    r.route ({ 2 });
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);

    r.route ({});
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);

    EXPECT_EQ (r.routing.activeRecordTrackCount, 1);
    EXPECT_EQ (r.routing.activeRecordTracks[0], 0);
    EXPECT_TRUE (RecordTrackRouting::routedTracks (r.mixer).isEmpty());
    EXPECT_EQ (log.last(), "Record tracks: 1 active (none routed), ring 2 ch");
}

TEST (RecordTrackRouting, WithoutARateTheRingIsNotReallocated)
{
    Routing r;
    CapturedLog log;
    // One slot can feed several tracks: 15 sets the bits of all four, which would need 8 channels
    // if the ring could grow.
    r.route ({ 15 });
    r.routing.rebuild (r.mixer, r.ring, 0.0, RecordTrackRouting::TakeState::idle);

    EXPECT_EQ (r.routing.activeRecordTrackCount, 4);
    EXPECT_EQ (r.ring.numChannels, 2);
    EXPECT_EQ (log.last(), "Record tracks: 4 active (T1, T2, T3, T4), ring 2 ch");
}

TEST (RecordTrackRouting, MaskChangeDuringATakeWaitsUntilItEnds)
{
    Routing r;
    CapturedLog log;
    r.route ({ 1, 2 });
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::running);

    EXPECT_TRUE (r.routing.recordTracksDirty);
    // Still the single track from before the call, though two are routed now.
    EXPECT_EQ (r.routing.activeRecordTrackCount, 1);
    EXPECT_EQ (r.ring.numChannels, 2);
    EXPECT_EQ (r.suspendCalls, 0);
    EXPECT_TRUE (log.lines().isEmpty());

    // The take ends: the frame loop sees the dirty flag and rebuilds.
    r.routing.rebuild (r.mixer, r.ring, 48000.0, RecordTrackRouting::TakeState::idle);
    EXPECT_FALSE (r.routing.recordTracksDirty);
    EXPECT_EQ (r.routing.activeRecordTrackCount, 2);
    EXPECT_EQ (r.ring.numChannels, 4);
}
