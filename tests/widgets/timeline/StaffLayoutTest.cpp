/*
 * Runs tables of chords and steps through StaffLayout and compares whole result vectors, so a
 * missing or extra entry fails as well as a wrong one. place turns notes into steps and signs for
 * a key, and its result feeds both accidentalColumns and displaced. The ledger and range tests
 * need no notes: they start from the staves a clef gives.
 */
#include "widgets/timeline/StaffLayout.h"

#include <gtest/gtest.h>

using namespace StaffLayout;

TEST (StaffLayout, PlacesSpellsColumnsAndDisplacesChordsInTheirKeys)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        int key;
        // Steps count note letters, seven to the octave, with middle C at 28, so E flat and E
        // share step 30. In shown, -1 is a flat, 0 a natural, 1 a sharp and -2 no sign; a note
        // without a sign has column -1.
        std::vector<int> steps, shown, columns;
        std::vector<bool> moved;
    };
    // Keys 0, 7, 3 and 21 are C, G and E flat major and A minor. In the first chord D sits one
    // step above C and moves aside; E is one step above D, but that head has already moved, so E
    // stays.
    const Case cases[] {
        { "C-D-E in C: D moves, E follows a moved head", { 60, 62, 64 }, 0, { 28, 29, 30 }, { -2, -2, -2 }, { -1, -1, -1 }, { false, true, false } },
        { "E flat and E in C: both signs, two columns", { 63, 64 }, 0, { 30, 30 }, { -1, 0 }, { 1, 0 }, { false, true } },
        { "G major beside F natural: both signs", { 65, 66, 67 }, 7, { 31, 31, 32 }, { 0, 1, -2 }, { 1, 0, -1 }, { false, true, false } },
        { "F sharp alone in G: no sign", { 66 }, 7, { 31 }, { -2 }, { -1 }, { false } },
        { "Eb major: B flat beside B natural shows its implied sign", { 70, 71 }, 3, { 34, 34 }, { -1, 0 }, { 1, 0 }, { false, true } },
        { "Eb major: B flat alone is implied", { 70, 74 }, 3, { 34, 36 }, { -2, -2 }, { -1, -1 }, { false, false } },
        { "flats in C stack into columns, a far sign reuses the first", { 61, 63, 66, 80 }, 0, { 29, 30, 32, 40 }, { -1, -1, -1, -1 }, { 2, 1, 0, 0 }, { false, true, false, false } },
        { "A minor: G sharp is the leading tone", { 68, 69 }, 21, { 32, 33 }, { 1, -2 }, { 0, -1 }, { false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placed = place (c.notes, StaffNotation::key (c.key));
        std::vector<int> steps, shown;
        for (const auto& p : placed)
        {
            steps.push_back (p.step);
            shown.push_back (p.shown);
        }
        EXPECT_EQ (steps, c.steps);
        EXPECT_EQ (shown, c.shown);
        EXPECT_EQ (accidentalColumns (placed), c.columns);
        EXPECT_EQ (displaced (placed), c.moved);
    }
}

TEST (StaffLayout, LedgerLinesGoToTheNearestStaffTheTrebleOnATie)
{
    struct Case
    {
        const char* name;
        Clef clef;
        int step;
        std::vector<int> lines;
    };
    // Ledger lines are listed from the staff outwards, two steps apart, and stop at the note or
    // just before it: step 43 gets 40 and 42. Step 27 lies directly above the bass staff's top
    // line at 26 and needs none.
    const Case cases[] {
        { "middle C on the grand staff", Clef::grand, 28, { 28 } },
        { "middle C on the bass staff", Clef::bass, 28, { 28 } },
        { "middle C on the alto staff", Clef::alto, 28, {} },
        { "B below middle C, nearer the bass", Clef::grand, 27, {} },
        { "C6 above the treble", Clef::treble, 42, { 40, 42 } },
        { "D6 above the treble", Clef::treble, 43, { 40, 42 } },
        { "E2 below the bass", Clef::bass, 16, { 16 } },
        { "A5 on the top line", Clef::treble, 38, {} },
        { "far below the treble alone", Clef::treble, 21, { 28, 26, 24, 22 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ledgerSteps (c.step, stavesFor (c.clef)), c.lines);
    }
}

TEST (StaffLayout, EachClefFitsItsRange)
{
    EXPECT_EQ (stavesFor (Clef::grand).staves.size(), 2u);
    // Seven steps make an octave, so the grand staff spans six octaves and each single clef four.
    EXPECT_EQ (stavesFor (Clef::grand).hi - stavesFor (Clef::grand).lo, 42);
    for (const auto clef : { Clef::treble, Clef::bass, Clef::alto })
        EXPECT_EQ (stavesFor (clef).hi - stavesFor (clef).lo, 28);
    // Compares addresses: the set must point at kAltoStaff itself.
    EXPECT_EQ (stavesFor (Clef::alto).staves.front(), &kAltoStaff);
}
