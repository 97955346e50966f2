#include "music/StaffNotation.h"

#include <gtest/gtest.h>

TEST (StaffNotation, KeyTableHoldsTwelveMajorThenTwelveMinorKeys)
{
    const auto& keys = StaffNotation::keys();
    ASSERT_EQ (keys.size(), 24u);

    struct Case
    {
        int index;
        const char* name;
        int tonic, mode, fifths;
    };
    const Case cases[] { { 0, "C", 0, 0, 0 }, { 1, "Db", 1, 0, -5 }, { 6, "F#", 6, 0, 6 }, { 11, "B", 11, 0, 5 }, { 12, "Cm", 0, 1, -3 }, { 13, "C#m", 1, 1, 4 }, { 15, "D#m", 3, 1, 6 }, { 21, "Am", 9, 1, 0 }, { 22, "Bbm", 10, 1, -5 }, { 23, "Bm", 11, 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (keys[(size_t) c.index].name, c.name);
        EXPECT_EQ (keys[(size_t) c.index].tonic, c.tonic);
        EXPECT_EQ (keys[(size_t) c.index].mode, c.mode);
        EXPECT_EQ (keys[(size_t) c.index].fifths, c.fifths);
    }

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (keys[(size_t) i].tonic, i);
        EXPECT_EQ (keys[(size_t) i + 12].tonic, i);
        // A minor key shares its signature with the major key a minor third above.
        EXPECT_EQ (keys[(size_t) i + 12].fifths % 12, keys[(size_t) (i + 3) % 12].fifths % 12) << i;
    }
}

TEST (StaffNotation, KeyIndexIsClamped)
{
    EXPECT_EQ (&StaffNotation::key (-5), &StaffNotation::keys()[0]);
    EXPECT_EQ (&StaffNotation::key (30), &StaffNotation::keys()[23]);
    EXPECT_EQ (&StaffNotation::key (7), &StaffNotation::keys()[7]);
}

TEST (StaffNotation, SpellsNotesAgainstTheKeySignature)
{
    const auto& keys = StaffNotation::keys();
    const StaffNotation::Key sevenSharps { "C#", 1, 0, 7 };
    const StaffNotation::Key sevenFlats { "Cb", 11, 0, -7 };

    struct Case
    {
        int note;
        StaffNotation::Key key;
        int letter, accidental, octave, shown;
    };
    const Case cases[] {
        { 65, keys[7], 3, 0, 4, 0 },   // F natural in G: a natural sign against the signature
        { 66, keys[7], 3, 1, 4, -2 },  // F sharp in G: the signature already says so
        { 61, keys[0], 1, -1, 4, -1 }, // D flat in C
        { 60, keys[0], 0, 0, 4, -2 },
        { 72, keys[13], 0, 0, 5, 0 },     // C in C# minor: outside the signature, sharp table
        { 68, keys[21], 4, 1, 4, 1 },     // G sharp, the leading tone of A minor
        { 68, keys[0], 5, -1, 4, -1 },    // A flat in C major
        { 65, keys[6], 2, 1, 4, -2 },     // E sharp in F# major
        { 60, sevenSharps, 6, 1, 3, -2 }, // B sharp is written an octave below its C
        { 59, sevenFlats, 0, -1, 4, -2 }, // C flat is written an octave above its B
        { 0, keys[0], 0, 0, -1, -2 },
        { -1, keys[0], 6, 0, -2, -2 }, // negative notes land in the octave below
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " in " + c.key.name);
        const auto s = StaffNotation::spell (c.note, c.key);
        EXPECT_EQ (s.letter, c.letter);
        EXPECT_EQ (s.accidental, c.accidental);
        EXPECT_EQ (s.octave, c.octave);
        EXPECT_EQ (s.shownAccidental, c.shown);
    }
}

TEST (StaffNotation, EveryKeySpellsItsScaleWithSevenLettersAndNoExtraSigns)
{
    constexpr int kMajorScale[] { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int kNaturalMinorScale[] { 0, 2, 3, 5, 7, 8, 10 };

    for (int k = 0; k < StaffNotation::kNumKeys; ++k)
    {
        const auto& key = StaffNotation::keys()[(size_t) k];
        const auto* scale = key.mode == 0 ? kMajorScale : kNaturalMinorScale;
        SCOPED_TRACE (key.name);

        for (int degree = 0; degree < 7; ++degree)
        {
            const auto note = 60 + key.tonic + scale[degree];
            const auto s = StaffNotation::spell (note, key);
            const auto tonicLetter = StaffNotation::spell (60 + key.tonic, key).letter;

            EXPECT_EQ (s.letter, (tonicLetter + degree) % 7) << "degree " << degree;
            EXPECT_EQ (s.shownAccidental, -2) << "degree " << degree;
            EXPECT_EQ (((StaffNotation::letterPitchClass (s.letter) + s.accidental) % 12 + 12) % 12, note % 12);
        }
    }
}
