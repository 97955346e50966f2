/*
 * Checks when BassKeep::Keeper adds a bass note that sounded alone to the notes played after it,
 * and when it stops. A test is a timeline: play passes its steps in time order to one keeper, so
 * each expected result rests on the state the earlier steps left behind. The fixture's options go
 * into every call, so a test can change them between steps. Two limits shape most timelines: 150
 * ms for notes that arrive after the bass, and 1500 ms of silence after its release.
 */
#include "music/BassKeep.h"
#include "music/ChordHold.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
/** Keeps under options with chord hold and bass keep on, which a test may change. */
class BassKeeper : public ::testing::Test
{
protected:
    // One call of apply: the time and live notes going in, then the expected return value and the
    // expected notes coming out.
    struct Step
    {
        double timeMs;
        std::vector<int> live;
        // True only when the keeper itself supplies the bass. A bass that is being played shows up
        // in `shown` with this false.
        bool kept;
        std::vector<int> shown;
    };

    /** Feeds the live notes (keys held as sounding) at their times and checks each result. */
    void play (BassKeep::Keeper& keeper, const std::vector<Step>& steps)
    {
        for (const auto& s : steps)
        {
            SCOPED_TRACE (::testing::Message() << "at " << s.timeMs << " ms");
            // apply changes its first argument in place, so it gets a copy and the untouched live
            // notes go in beside it.
            auto notes = s.live;
            EXPECT_EQ (keeper.apply (notes, s.live, s.timeMs, options), s.kept);
            EXPECT_EQ (notes, s.shown);
        }
    }

    // googletest builds a new fixture for each test, so options changed in one test don't reach
    // the next.
    HoldOptions options { .holdLastChord = true, .keepBassNote = true };
};

const std::vector<int> ceg { 60, 64, 67 };
// The vectors are compared in order, so a kept bass has to come out ahead of the chord's notes.
const std::vector<int> bassAndCeg { 36, 60, 64, 67 };
} // namespace

TEST_F (BassKeeper, LoneBassIsAddedToTheNextChordUntilANewChordIsStruck)
{
    BassKeep::Keeper keeper;
    play (keeper, {
                      { 0, { 36 }, false, { 36 } }, { 100, {}, false, {} }, { 500, ceg, true, bassAndCeg }, // 400 ms later
                      { 600, ceg, true, bassAndCeg },
                      { 800, { 65, 69, 72 }, false, { 65, 69, 72 } }, // struck 300 ms after keeping began
                  });
}

TEST_F (BassKeeper, NotesWithin150MsOfTheStartBelongToTheKeptChord)
{
    BassKeep::Keeper keeper;
    // The single note at 500 doesn't start the chord's 150 ms; they count from 550, when the three
    // notes are live. So 71 at 700 is just in time and 74 at 701 is 1 ms late, which ends the
    // keeping.
    play (keeper, {
                      { 0, { 36 }, false, { 36 } },
                      { 100, {}, false, {} },
                      { 500, { 60 }, true, { 36, 60 } }, // a chord arriving note by note
                      { 550, ceg, true, bassAndCeg },
                      { 700, { 60, 64, 67, 71 }, true, { 36, 60, 64, 67, 71 } }, // 150 ms after keeping began
                      { 701, { 60, 64, 67, 71, 74 }, false, { 60, 64, 67, 71, 74 } },
                  });
}

TEST_F (BassKeeper, ReleasedBassIsForgottenAfter1500MsOfSilence)
{
    BassKeep::Keeper forgotten;
    // The silence starts at the release at 100. At 1600 it has lasted 1500 ms, which is still
    // allowed; the step at 1601 is past the limit, so the chord at 1700 gets no bass.
    play (forgotten, {
                         { 0, { 36 }, false, { 36 } },
                         { 100, {}, false, {} },
                         { 1600, {}, false, {} },
                         { 1601, {}, false, {} },
                         { 1700, ceg, false, ceg },
                     });

    BassKeep::Keeper justInTime;
    // The limit is inclusive: an empty step at exactly 1500 ms doesn't drop the bass, and a chord
    // at that same time still receives it.
    play (justInTime, {
                          { 0, { 36 }, false, { 36 } },
                          { 100, {}, false, {} },
                          { 1600, {}, false, {} },
                          { 1600, ceg, true, bassAndCeg },
                      });
}

TEST_F (BassKeeper, SingleNoteAfterTheBassIsKeptFor150MsOnly)
{
    BassKeep::Keeper keeper;
    // Time alone ends it here, since the live note stays the same: 350 is 150 ms after the note
    // came at 200, and 351 is past that.
    play (keeper, {
                      { 0, { 36 }, false, { 36 } },
                      { 100, {}, false, {} },
                      { 200, { 60 }, true, { 36, 60 } },
                      { 350, { 60 }, true, { 36, 60 } },
                      { 351, { 60 }, false, { 60 } },
                  });
}

TEST_F (BassKeeper, NoteAtOrBelowTheBassEndsKeeping)
{
    BassKeep::Keeper keeper;
    // At 150 the result still contains 36, but from the live notes, so apply returns false. At 200
    // the 36 is gone again and must not be brought back above the live 34.
    play (keeper, {
                      { 0, { 36 }, false, { 36 } },
                      { 50, {}, false, {} },
                      { 100, ceg, true, bassAndCeg },
                      { 150, { 36, 60, 64, 67 }, false, bassAndCeg }, // the bass struck again: live, not kept
                      { 200, { 34, 60, 64, 67 }, false, { 34, 60, 64, 67 } },
                  });
}

TEST_F (BassKeeper, BassReleasedIntoTheChordIsKept)
{
    BassKeep::Keeper legatoChord;
    // No silent step lies between bass and chord, so the keeper has to notice in a single call
    // that the bass has left and others have arrived.
    play (legatoChord, {
                           { 0, { 36 }, false, { 36 } }, { 50, ceg, true, bassAndCeg }, // released as the chord came: keeping at once
                       });

    BassKeep::Keeper legatoNote;
    play (legatoNote, {
                          { 0, { 36 }, false, { 36 } },
                          { 50, { 60 }, true, { 36, 60 } }, // released into one new note
                          { 100, ceg, true, bassAndCeg },
                      });
}

TEST_F (BassKeeper, BassThatSoundedWithOtherNotesIsNotKept)
{
    BassKeep::Keeper keeper;
    // The 48 joins while 36 is still held, so the bass no longer counts as having sounded alone,
    // even though it began that way.
    play (keeper, {
                      { 0, { 36 }, false, { 36 } },
                      { 50, { 36, 48 }, false, { 36, 48 } },
                      { 100, {}, false, {} },
                      { 200, ceg, false, ceg },
                  });

    BassKeep::Keeper chordFirst;
    play (chordFirst, {
                          { 0, { 36, 43 }, false, { 36, 43 } }, // not alone after silence
                          { 50, {}, false, {} },
                          { 100, ceg, false, ceg },
                      });
}

TEST_F (BassKeeper, NothingIsKeptUnlessBothOptionsAreOn)
{
    // The three pairs with at least one option off. Each gets a new keeper, so no state passes
    // from one to the next.
    for (const auto& [hold, keep] : { std::pair { false, true }, std::pair { true, false }, std::pair { false, false } })
    {
        SCOPED_TRACE (::testing::Message() << "hold " << hold << ", keep " << keep);
        options.holdLastChord = hold;
        options.keepBassNote = keep;

        BassKeep::Keeper keeper;
        play (keeper, {
                          { 0, { 36 }, false, { 36 } },
                          { 100, {}, false, {} },
                          { 500, ceg, false, ceg },
                          { 600, ceg, false, ceg },
                      });
        EXPECT_EQ (keeper.state, BassKeep::Keeper::Idle);
    }
}

TEST_F (BassKeeper, SwitchingTheOptionOffResetsAKeeper)
{
    BassKeep::Keeper keeper;
    play (keeper, { { 0, { 36 }, false, { 36 } }, { 100, {}, false, {} }, { 200, ceg, true, bassAndCeg } });

    options.keepBassNote = false;
    // A single call with the option off is enough to clear the keeper; -1 stands for no kept note.
    play (keeper, { { 300, ceg, false, ceg } });
    EXPECT_EQ (keeper.state, BassKeep::Keeper::Idle);
    EXPECT_EQ (keeper.keptNote, -1);

    options.keepBassNote = true;
    // Switching back on doesn't recall the old 36: the chord is live with no lone bass before it.
    play (keeper, { { 400, ceg, false, ceg } });
}

// Both run for every owner on every frame: once their vectors have grown, a frame allocates nothing.
TEST_F (BassKeeper, SteadyFramesAllocateNothing)
{
    BassKeep::Keeper keeper;
    ChordHold::Latch latch;
    std::vector<int> notes;

    const auto frame = [&] (const std::vector<int>& live, double timeMs)
    {
        // `notes` lives outside the lambda so that assigning to it can reuse its storage; a local
        // vector would allocate on each frame.
        notes = live;
        keeper.apply (notes, live, timeMs, options);
        // The latch comes second, so it sees the notes with the kept bass already added.
        latch.update (notes, live, timeMs, options);
    };

    const std::vector<int> bass { 36 }, silence {};
    frame (bass, 0);
    frame (silence, 100);
    frame (ceg, 200);
    // Makes sure a bass is being kept before the counting starts; otherwise the loop would measure
    // only idle frames.
    ASSERT_EQ (notes, bassAndCeg);

    ScopedAllocationCount allocations;
    for (int i = 0; i < 10; ++i)
        frame (ceg, 300 + i);
    EXPECT_EQ (notes, bassAndCeg);
    EXPECT_EQ (allocations.count(), 0u);
}
