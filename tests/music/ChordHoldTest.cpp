#include "music/ChordHold.h"
#include "SavedHoldOptions.h"

#include <gtest/gtest.h>

namespace
{
/** Sets the process-wide hold options for one test and restores them after. */
class ChordHoldLatch : public ::testing::Test
{
protected:
    void SetUp() override { ChordHold::gEnabled = true; }

    struct Step
    {
        double timeMs;
        std::vector<int> live;
        bool rebuild;
        std::vector<int> shown;
        bool holding;
        bool latched;
    };

    /** Feeds the live notes (held keys equal to them) at their times and checks each result. */
    void play (ChordHold::Latch& latch, const std::vector<Step>& steps)
    {
        for (const auto& s : steps)
        {
            SCOPED_TRACE (::testing::Message() << "at " << s.timeMs << " ms");
            EXPECT_EQ (latch.update (s.live, s.live, s.timeMs), s.rebuild);
            EXPECT_EQ (latch.shownNotes, s.shown);
            EXPECT_EQ (latch.shownHeld, s.shown);
            EXPECT_EQ (latch.holding, s.holding);
            EXPECT_EQ (latch.latched, s.latched);
        }
    }

    SavedHoldOptions saved;

    const std::vector<int> ceg { 60, 64, 67 };
    const std::vector<int> ce { 60, 64 };
};
} // namespace

TEST_F (ChordHoldLatch, ReleasedChordStaysShownAndPartialReleasesUnder150MsAreIgnored)
{
    ChordHold::Latch latch;
    play (latch, {
                     { 0, {}, true, {}, false, false }, // first update with hold on: reset to the live notes
                     { 10, ceg, true, ceg, false, false },
                     { 20, ce, false, ceg, false, true },  // G released: pending
                     { 120, ce, false, ceg, false, true }, // 100 ms later: still pending
                     { 125, {}, false, ceg, true, true },  // all released: C E G is held
                     { 400, {}, false, ceg, true, true },
                     { 500, { 62 }, true, { 62 }, false, false }, // any note while holding shows at once
                 });
}

TEST_F (ChordHoldLatch, PartialReleaseHeldFor150MsIsShown)
{
    ChordHold::Latch latch;
    play (latch, {
                     { 0, ceg, true, ceg, false, false }, { 20, ce, false, ceg, false, true }, { 169, ce, false, ceg, false, true }, { 170, ce, true, ce, false, false }, // 150 ms after the release was first seen
                     { 180, { 60 }, false, ce, false, true },                                                                                                             // a further release starts a new wait
                     { 200, { 60, 64, 67, 71 }, true, { 60, 64, 67, 71 }, false, false },                                                                                 // more notes: at once
                     { 210, { 60, 64, 68 }, true, { 60, 64, 68 }, false, false },                                                                                         // other notes: at once
                 });
}

TEST_F (ChordHoldLatch, HoldingThenPressingANoteOfTheHeldChordShowsItAtOnce)
{
    ChordHold::Latch latch;
    play (latch, {
                     { 0, ceg, true, ceg, false, false },
                     { 10, {}, false, ceg, true, true },
                     { 300, { 60 }, true, { 60 }, false, false },
                 });
}

TEST_F (ChordHoldLatch, OptionOffShowsTheLiveNotes)
{
    ChordHold::gEnabled = false;
    ChordHold::Latch latch;
    play (latch, {
                     { 0, ceg, true, ceg, false, false },
                     { 10, ceg, false, ceg, false, false },
                     { 20, ce, true, ce, false, false },
                     { 30, {}, true, {}, false, false },
                     { 40, {}, false, {}, false, false },
                 });

    // Held keys alone changing (the pedal keeps the notes sounding) also asks for a rebuild.
    EXPECT_TRUE (latch.update (ceg, {}, 50));
    EXPECT_TRUE (latch.update (ceg, { 60 }, 60));
    EXPECT_FALSE (latch.update (ceg, { 60 }, 70));
}

TEST_F (ChordHoldLatch, SwitchingTheOptionOrAResetShowsTheLiveNotes)
{
    ChordHold::Latch latch;
    latch.update (ceg, ceg, 0);
    latch.update ({}, {}, 10);
    ASSERT_TRUE (latch.holding);

    latch.resetPending = true;
    EXPECT_TRUE (latch.update ({}, {}, 20));
    EXPECT_TRUE (latch.shownNotes.empty());
    EXPECT_FALSE (latch.holding);
    EXPECT_FALSE (latch.resetPending);

    latch.update (ceg, ceg, 30);
    latch.update ({}, {}, 40);
    ChordHold::gEnabled = false;
    EXPECT_TRUE (latch.update ({}, {}, 50));
    EXPECT_TRUE (latch.shownNotes.empty());
    EXPECT_FALSE (latch.holding);
}

TEST_F (ChordHoldLatch, AcceptNextShowsAPartialReleaseAtOnce)
{
    ChordHold::Latch latch;
    latch.update (ceg, ceg, 0);
    latch.acceptNext = true;
    EXPECT_TRUE (latch.update (ce, ce, 10));
    EXPECT_EQ (latch.shownNotes, ce);
    EXPECT_FALSE (latch.acceptNext);

    // Silence clears it without adopting anything.
    latch.acceptNext = true;
    latch.update ({}, {}, 20);
    EXPECT_FALSE (latch.acceptNext);
}

TEST_F (ChordHoldLatch, ScopeChangeMakesEveryLatchReportOnceWhileHoldIsOn)
{
    ChordHold::Latch on, off;
    on.update (ceg, ceg, 0);
    on.update (ceg, ceg, 10);
    EXPECT_FALSE (on.update (ceg, ceg, 20));

    ++ChordHold::gScopeGen;
    EXPECT_TRUE (on.update (ceg, ceg, 30));
    EXPECT_FALSE (on.update (ceg, ceg, 40));

    ChordHold::gEnabled = false;
    off.update (ceg, ceg, 0);
    ++ChordHold::gScopeGen;
    EXPECT_FALSE (off.update (ceg, ceg, 10));
}
