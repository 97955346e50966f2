#include "engine/recording/RecordTrackRouting.h"
#include "engine/audio/SourceMixer.h"
#include "engine/recording/RecordRing.h"

#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace
{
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
    EXPECT_EQ (r.suspendCalls, 4);

    EXPECT_EQ (RecordTrackRouting::routedTracks (r.mixer), juce::Array<int> ({ 0, 2 }));
}

TEST (RecordTrackRouting, NothingRoutedCountsT1)
{
    Routing r;
    CapturedLog log;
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
