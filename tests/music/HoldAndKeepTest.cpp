#include "music/HoldAndKeep.h"
#include "music/ChordDictionary.h"

#include <gtest/gtest.h>

namespace
{
/** Frames under options with chord hold and bass keep on, which a test may change. */
class HoldAndKeepFrames : public ::testing::Test
{
protected:
    HoldOptions options { .holdLastChord = true, .keepBassNote = true };
    const std::vector<int> ceg { 60, 64, 67 };
};
} // namespace

TEST_F (HoldAndKeepFrames, KeptBassReachesTheHeldStateAndItsEndIsShownAtOnce)
{
    HoldAndKeep owner;
    owner.update ({ 33 }, { 33 }, 0, options); // a lone A
    owner.update ({}, {}, 100, options);

    const auto kept = owner.update (ceg, ceg, 200, options);
    EXPECT_TRUE (kept.held);
    EXPECT_TRUE (kept.live);
    auto state = owner.heldState (5, {});
    EXPECT_EQ (state.notes, (std::vector<int> { 33, 60, 64, 67 }));
    EXPECT_EQ (state.chord.name(), "Am7");
    EXPECT_TRUE (state.bassKept);
    EXPECT_EQ (state.stamp, 5u);

    // The bass struck again ends keeping; without the latch taking the next notes at once, this
    // would look like a partial release of the kept chord and wait 150 ms.
    const auto ended = owner.update ({ 33, 60, 64 }, { 33, 60, 64 }, 300, options);
    EXPECT_TRUE (ended.held);
    EXPECT_FALSE (owner.bassKept());
    owner.heldState (state, 0, {});
    EXPECT_EQ (state.notes, (std::vector<int> { 33, 60, 64 }));
    EXPECT_FALSE (state.bassKept);
}

TEST_F (HoldAndKeepFrames, HeldStateCarriesTheLatchFlagsAndLiveStateTheLiveNotes)
{
    options.keepBassNote = false;
    HoldAndKeep owner;
    owner.update (ceg, ceg, 0, options);
    owner.update ({}, {}, 10, options);

    const auto held = owner.heldState (0, {});
    EXPECT_EQ (held.notes, ceg);
    EXPECT_TRUE (held.chordHeld);
    EXPECT_TRUE (held.chordLatched);

    const auto live = owner.liveState (0, {});
    EXPECT_TRUE (live.notes.empty());
    EXPECT_FALSE (live.chordHeld || live.chordLatched || live.bassKept);
}

TEST_F (HoldAndKeepFrames, BothStatesReadTheDefinitionsTheyAreGiven)
{
    // C E G labelled as a suspended chord by the user: both states read the label only when the
    // list is passed, so one owner can serve two windows with two lists.
    auto sus = ChordDictionary::fromReading (ChordResult {}, ceg);
    sus.quality = ChordQuality::Sus4;
    normalise (sus);
    const std::vector<ChordDefinition> userList { sus };

    HoldAndKeep owner;
    owner.update (ceg, ceg, 0, options);

    for (const auto& state : { owner.heldState (0, userList), owner.liveState (0, userList) })
        EXPECT_EQ (state.chord.quality, ChordQuality::Sus4);
    for (const auto& state : { owner.heldState (0, {}), owner.liveState (0, {}) })
        EXPECT_EQ (state.chord.quality, ChordQuality::Major);
}

TEST_F (HoldAndKeepFrames, LiveChangesFollowNotesAndKeys)
{
    options.holdLastChord = false;
    HoldAndKeep owner;
    EXPECT_TRUE (owner.update (ceg, ceg, 0, options).live);
    EXPECT_FALSE (owner.update (ceg, ceg, 10, options).live);
    EXPECT_TRUE (owner.update (ceg, { 60 }, 20, options).live); // keys let go, the pedal holds the notes
    EXPECT_FALSE (owner.update (ceg, { 60 }, 30, options).live);
    EXPECT_TRUE (owner.update ({}, {}, 40, options).live);
}

TEST_F (HoldAndKeepFrames, HoldAppliesToFollowersAndToLabelsOnlyWhenLimited)
{
    using F = HoldAndKeep::Follows;
    using L = HoldAndKeep::IsChordLabel;

    struct Case
    {
        bool labelOnly;
        F follows;
        L label;
        bool applies;
    };
    const Case cases[] {
        { false, F::yes, L::no, true },
        { false, F::yes, L::yes, true },
        { false, F::no, L::yes, false },
        { true, F::yes, L::no, false },
        { true, F::yes, L::yes, true },
        { true, F::no, L::yes, false },
    };

    for (const auto& c : cases)
    {
        options.labelOnly = c.labelOnly;
        EXPECT_EQ (HoldAndKeep::holdApplies (c.follows, c.label, options), c.applies)
            << c.labelOnly << (int) c.follows << (int) c.label;
    }
}
