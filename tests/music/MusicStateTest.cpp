#include "music/MusicState.h"
#include "TestDefinitions.h"
#include "music/ChordDictionary.h"

#include <gtest/gtest.h>

using Q = ChordQuality;

namespace
{
/** A definition of the major triad's shape (0, 4 and 7 above the lowest note). */
ChordDefinition labelled (const char* id, int root, Q quality, IntervalSet intervals, bool slash, bool on = true)
{
    return makeDefinition (id, 0x91, root, quality, intervals, on, slash);
}

/** A list as the window keeps it in force: each entry in canonical form. */
std::vector<ChordDefinition> inForce (std::vector<ChordDefinition> list)
{
    for (auto& d : list)
        normalise (d);
    return list;
}
} // namespace

TEST (MusicState, CollectsPitchClassesInOrderOfAppearance)
{
    struct Case
    {
        std::vector<int> notes;
        std::vector<int> pitchClasses;
        const char* chord;
        int rootPc;
    };
    const Case cases[] {
        { { 60, 64, 67, 60 }, { 0, 4, 7 }, "C", 0 },
        { { 64, 60 }, { 4, 0 }, "C", 0 },
        { { 62 }, { 2 }, "", -1 },
        { {}, {}, "", -1 },
        { { 59, 71, 47 }, { 11 }, "", -1 },
    };

    for (const auto& c : cases)
    {
        const auto state = makeMusicState (c.notes, { 60 }, 7, {});
        EXPECT_EQ (state.notes, c.notes);
        EXPECT_EQ (state.held, (std::vector<int> { 60 }));
        EXPECT_EQ (state.pitchClasses, c.pitchClasses);
        EXPECT_EQ (state.chord.name(), c.chord);
        EXPECT_EQ (state.rootPc, c.rootPc);
        EXPECT_EQ (state.stamp, 7u);
        EXPECT_FALSE (state.chordHeld || state.chordLatched || state.bassKept);
        EXPECT_TRUE (state.trackNotes.empty());
        EXPECT_EQ (state.track, nullptr);
    }
}

TEST (MusicState, EnabledUserDefinitionOverridesTheReading)
{
    // The shape of C/E (E, G and C: 0, 3 and 8 above the lowest note) labelled as a minor chord.
    auto minor = labelled ("minor", 8, Q::Minor, { 0, 3, 7 }, true);
    auto off = labelled ("off", 4, Q::Augmented, { 0, 4, 8 }, true, false);
    minor.mask = off.mask = 0x109;
    const auto state = makeMusicState ({ 64, 67, 72 }, {}, 3, inForce ({ off, minor }));
    EXPECT_EQ (state.chord.root, 0); // E + 8 semitones
    EXPECT_EQ (state.chord.quality, Q::Minor);
    EXPECT_EQ (state.chord.bass, 64);
    EXPECT_EQ (state.chord.suffix, "m");
    EXPECT_EQ (state.chord.name(), "Cm/E");
    EXPECT_EQ (state.rootPc, 0);
    EXPECT_EQ (state.stamp, 3u);
}

TEST (MusicState, DefinitionWithoutSlashDropsTheBass)
{
    const auto state = makeMusicState ({ 62, 66, 69 }, {}, 0, inForce ({ labelled ("plain", 0, Q::Major, { 0, 4, 7 }, false) }));
    EXPECT_EQ (state.chord.bass, -1);
    EXPECT_EQ (state.chord.name(), "D");
}

TEST (MusicState, FirstEnabledDefinitionWinsAndItsSpellingTravels)
{
    auto first = labelled ("first", 0, Q::Major, { 0, 4, 7 }, true);
    auto second = labelled ("second", 0, Q::Sus4, { 0, 5, 7 }, true);
    EXPECT_EQ (makeMusicState ({ 60, 64, 67 }, {}, 0, inForce ({ first, second })).chord.quality, Q::Major);
    EXPECT_EQ (makeMusicState ({ 60, 64, 67 }, {}, 0, inForce ({ second, first })).chord.quality, Q::Sus4);

    const auto offOnly = inForce ({ labelled ("off", 0, Q::Sus4, { 0, 5, 7 }, true, false) });
    EXPECT_EQ (makeMusicState ({ 60, 64, 67 }, {}, 0, offOnly).chord.name(), "C"); // detected: the off one never applies
    EXPECT_EQ (makeMusicState ({ 60, 64, 67 }, {}, 0, {}).chord.name(), "C");

    auto seventh = labelled ("7#9", 0, Q::Dominant7, { 0, 3, 4, 7, 10 }, true);
    seventh.mask = 0x499; // C Eb E G Bb
    seventh.spelling = { { 3, "#9" } };
    const auto state = makeMusicState ({ 48, 63, 64, 67, 70 }, {}, 0, inForce ({ seventh }));
    EXPECT_EQ (state.chord.name(), "C7(#9)");
    EXPECT_EQ (state.chord.degreeNames, (SpellingMap { { 3, "#9" } }));
}

TEST (MusicState, RebuildingInPlaceResetsTheCallersFields)
{
    auto state = makeMusicState ({ 60, 64, 67 }, {}, 1, {});
    state.chordHeld = state.chordLatched = state.bassKept = true;
    state.trackNotes = { 60 };

    makeMusicState (state, { 62, 65, 69 }, { 62 }, 2, {});
    EXPECT_EQ (state.chord.name(), "Dm");
    EXPECT_EQ (state.pitchClasses, (std::vector<int> { 2, 5, 9 }));
    EXPECT_EQ (state.stamp, 2u);
    EXPECT_FALSE (state.chordHeld || state.chordLatched || state.bassKept);
    EXPECT_TRUE (state.trackNotes.empty());
}
