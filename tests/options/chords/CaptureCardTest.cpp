/*
 * Checks the static helpers behind the capture card: the name given to a detected chord, the
 * spelling of its notes, the pulsing dots and the place left for text. They are called directly
 * with detector readings, times and rectangles, so no component is built and no test depends on
 * another.
 */
#include "options/chords/CaptureCard.h"

#include "music/ChordDetector.h"
#include "music/NoteNames.h"

#include <gtest/gtest.h>

TEST (CaptureCard, TheNameIsTheDetectorsInLettersAndTheFirstKeyElseRebuiltWithASlashOnlyForAnotherBass)
{
    struct Case
    {
        std::vector<int> notes;
        int style, key;
        const char* name;
    };
    // { 64, 67, 72 } is the C triad with E lowest, hence the slash; with C lowest, bass and root
    // agree. Style 0 gives letters, while 1 and 2 give Do for C.
    const Case cases[] {
        { {}, 0, 0, "--" },
        { { 60 }, 0, 0, "--" }, // one pitch class: no chord
        { { 60, 64, 67 }, 0, 0, "C" },
        { { 64, 67, 72 }, 0, 0, "C/E" },
        { { 60, 64, 67 }, 1, 0, "Do" }, // same bass as root: no slash
        { { 64, 67, 72 }, 1, 0, "Do/Mi" },
        { { 64, 67, 72 }, 2, 0, "Do/Mi" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (NoteNames::midiNoteInKey (c.notes.empty() ? -1 : c.notes.front(), 4, 0, 0) + " " + juce::String (c.style));
        EXPECT_EQ (CaptureCard::chordName (ChordDetector::detect (c.notes), c.style, c.key), c.name);
    }

    // Another key respells from root, suffix and bass, as the detector would in that key.
    const auto reading = ChordDetector::detect (std::vector<int> { 61, 65, 68 });
    for (int key = 1; key < 24; ++key)
    {
        SCOPED_TRACE (key);
        // The bass is passed as -1 because the reading has its root, 61, lowest, so no slash is
        // due.
        EXPECT_EQ (CaptureCard::chordName (reading, 0, key), ChordDetector::buildName (reading.root, reading.suffix, -1, 0, key));
    }
}

TEST (CaptureCard, NotesAreSpelledWithTheirOctaveTwoSpacesApartInTheOrderCaught)
{
    // Not sorted by pitch: 64 comes first because it was caught first.
    EXPECT_EQ (CaptureCard::noteNames ({ 64, 60, 67 }, 0, 0), "E4  C4  G4");
    EXPECT_EQ (CaptureCard::noteNames ({ 48, 72 }, 1, 0), NoteNames::midiNoteInKey (48, 4, 1, 0) + "  " + NoteNames::midiNoteInKey (72, 4, 1, 0));
    EXPECT_EQ (CaptureCard::noteNames ({}, 0, 0), "");
}

TEST (CaptureCard, ListeningDotsStayBetweenAFaintAndAFullDotAndFollowEachOther)
{
    const juce::Rectangle<int> area { 100, 40, 400, 74 };
    float lowest = 1.0f, highest = 0.0f, smallest = 10.0f, largest = 0.0f;
    for (int step = 0; step < 2000; ++step)
    {
        // 2000 steps of 0.0037 cover 7.4 s finely enough to come within 0.001 of both ends of the
        // pulse.
        const double t = step * 0.0037;
        for (int k = 0; k < 3; ++k)
        {
            const auto dot = CaptureCard::listeningDot (area, k, t);
            lowest = std::min (lowest, dot.opacity);
            highest = std::max (highest, dot.opacity);
            smallest = std::min (smallest, dot.diameter);
            largest = std::max (largest, dot.diameter);
            // Opacity 0.35 gives 5 px and 1.0 gives 7 px, with 0.675 halfway at 6 px.
            EXPECT_FLOAT_EQ (dot.diameter, 5.0f + 2.0f * (dot.opacity - 0.35f) / 0.65f) << "size and opacity pulse together";
        }
    }
    EXPECT_NEAR (lowest, 0.35f, 1e-3f);
    EXPECT_NEAR (highest, 1.0f, 1e-3f);
    EXPECT_GE (lowest, 0.35f - 1e-6f);
    EXPECT_LE (highest, 1.0f + 1e-6f);
    EXPECT_NEAR (smallest, 5.0f, 1e-3f);
    EXPECT_NEAR (largest, 7.0f, 1e-3f);

    // Centres 14 px apart about the middle of the top 16 px; each dot lags the one before by 0.2 s.
    const auto first = CaptureCard::listeningDot (area, 0, 1.0), second = CaptureCard::listeningDot (area, 1, 1.2), third = CaptureCard::listeningDot (area, 2, 1.4);
    // The area's middle is 100 + 400 / 2 = 300 and the row's is 40 + 16 / 2 = 48; the first dot
    // sits 14 px to the left.
    EXPECT_EQ (first.centre, juce::Point<float> (286.0f, 48.0f));
    EXPECT_EQ (second.centre, juce::Point<float> (300.0f, 48.0f));
    EXPECT_EQ (third.centre, juce::Point<float> (314.0f, 48.0f));
    EXPECT_FLOAT_EQ (second.opacity, first.opacity);
    EXPECT_FLOAT_EQ (third.diameter, first.diameter);
    EXPECT_EQ (CaptureCard::dotRow ({ 0, 0, 50, 9 }).getHeight(), 9) << "a short card keeps its own height";
}

TEST (CaptureCard, TheTextRunsBetweenKeyboardAndButtonsOrInTheBandBelowThem)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int recaptureX;
        juce::Rectangle<int> column;
    };
    const Case cases[] {
        { { 44, 100, 800, 64 }, 520, { 256, 100, 248, 64 } }, // to 16 px before Recapture
        { { 44, 100, 150, 64 }, -8, { 256, 100, 0, 64 } },    // narrower than the keyboard: no column
        { { 44, 100, 600, 120 }, 320, { 44, 156, 600, 64 } }, // a band: the whole width, 8 px above its rows
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (CaptureCard::textColumn (c.area, 196, c.recaptureX), c.column);
    }
}
