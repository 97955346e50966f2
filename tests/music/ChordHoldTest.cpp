#include "music/ChordHold.h"

#include <gtest/gtest.h>

namespace
{
/** Latches under options with hold on, which a test may change. */
class ChordHoldLatch : public ::testing::Test
{
protected:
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
            EXPECT_EQ (latch.update (s.live, s.live, s.timeMs, options), s.rebuild);
            EXPECT_EQ (latch.shownNotes, s.shown);
            EXPECT_EQ (latch.shownHeld, s.shown);
            EXPECT_EQ (latch.holding, s.holding);
            EXPECT_EQ (latch.latched, s.latched);
        }
    }

    HoldOptions options { .holdLastChord = true };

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
    options.holdLastChord = false;
    ChordHold::Latch latch;
    play (latch, {
                     { 0, ceg, true, ceg, false, false },
                     { 10, ceg, false, ceg, false, false },
                     { 20, ce, true, ce, false, false },
                     { 30, {}, true, {}, false, false },
                     { 40, {}, false, {}, false, false },
                 });

    // Held keys alone changing (the pedal keeps the notes sounding) also asks for a rebuild.
    EXPECT_TRUE (latch.update (ceg, {}, 50, options));
    EXPECT_TRUE (latch.update (ceg, { 60 }, 60, options));
    EXPECT_FALSE (latch.update (ceg, { 60 }, 70, options));
}

TEST_F (ChordHoldLatch, SwitchingTheOptionOrAResetShowsTheLiveNotes)
{
    ChordHold::Latch latch;
    latch.update (ceg, ceg, 0, options);
    latch.update ({}, {}, 10, options);
    ASSERT_TRUE (latch.holding);

    latch.resetPending = true;
    EXPECT_TRUE (latch.update ({}, {}, 20, options));
    EXPECT_TRUE (latch.shownNotes.empty());
    EXPECT_FALSE (latch.holding);
    EXPECT_FALSE (latch.resetPending);

    latch.update (ceg, ceg, 30, options);
    latch.update ({}, {}, 40, options);
    options.holdLastChord = false;
    EXPECT_TRUE (latch.update ({}, {}, 50, options));
    EXPECT_TRUE (latch.shownNotes.empty());
    EXPECT_FALSE (latch.holding);
}

TEST_F (ChordHoldLatch, AcceptNextShowsAPartialReleaseAtOnce)
{
    ChordHold::Latch latch;
    latch.update (ceg, ceg, 0, options);
    latch.acceptNext = true;
    EXPECT_TRUE (latch.update (ce, ce, 10, options));
    EXPECT_EQ (latch.shownNotes, ce);
    EXPECT_FALSE (latch.acceptNext);

    // Silence clears it without adopting anything.
    latch.acceptNext = true;
    latch.update ({}, {}, 20, options);
    EXPECT_FALSE (latch.acceptNext);
}

TEST_F (ChordHoldLatch, ScopeChangeMakesEveryLatchReportOnceWhileHoldIsOn)
{
    // Either scope option, switched on or back off, makes the owner rebuild once.
    for (bool HoldOptions::*scope : { &HoldOptions::labelOnly, &HoldOptions::fadeHeld })
    {
        SCOPED_TRACE (scope == &HoldOptions::labelOnly ? "labelOnly" : "fadeHeld");
        options = { .holdLastChord = true };
        ChordHold::Latch on, off;
        on.update (ceg, ceg, 0, options);
        on.update (ceg, ceg, 10, options);
        EXPECT_FALSE (on.update (ceg, ceg, 20, options));

        for (const bool value : { true, false })
        {
            options.*scope = value;
            EXPECT_TRUE (on.update (ceg, ceg, 30, options));
            EXPECT_FALSE (on.update (ceg, ceg, 40, options));
        }

        options = {};
        off.update (ceg, ceg, 0, options);
        options.*scope = true;
        EXPECT_FALSE (off.update (ceg, ceg, 10, options));
    }
}
