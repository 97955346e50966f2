/*
 * Pins down the catalogue of widget types: its exact contents and order, the lookup by id as a
 * pointer into that one list, and the title given for an id it does not know.
 */
#include "canvas/VizCatalog.h"

#include <gtest/gtest.h>

TEST (VizCatalog, ListsEveryTypeWithTitleAndSizesInOrder)
{
    struct Row
    {
        const char* id;
        const char* title;
        int defaultW, defaultH, minW, minH;
    };

    // The table repeats the whole catalogue, so a type added, moved or resized there needs the
    // same change here.
    const Row expected[] {
        { "keyboard", "Keyboard", 12, 1, 4, 1 },
        { "pianoRoll", "Piano Roll", 12, 3, 4, 1 },
        { "chordName", "Chord Name", 4, 2, 2, 1 },
        { "circleOfFifths", "Circle of Fifths", 4, 4, 2, 2 },
        { "notePills", "Now Playing", 6, 1, 2, 1 },
        { "chromaticStrip", "Chromatic Strip", 4, 1, 2, 1 },
        { "keyBadge", "Key Badge", 2, 1, 1, 1 },
        { "musicStaff", "Staff", 6, 4, 2, 1 },
        { "padGrid", "Pad Grid", 4, 4, 2, 2 },
        { "metronome", "Metronome", 5, 1, 1, 1 },
        { "beatBar", "Beat Bar", 5, 1, 1, 1 },
        { "spectrum", "Spectrum", 6, 3, 3, 2 },
        { "spectrogram", "Spectrogram", 8, 4, 4, 2 },
        { "oscilloscope", "Oscilloscope", 6, 3, 3, 2 },
        { "waveform", "Waveform", 8, 2, 4, 1 },
        { "vuMeter", "VU Meter", 2, 4, 1, 2 },
        { "loudness", "Loudness", 3, 3, 2, 2 },
        { "stereometer", "Stereometer", 4, 4, 2, 2 },
        { "camera", "Camera", 4, 3, 2, 2 },
    };

    const auto& all = VizCatalog::all();
    // Stops on a difference in length, since the loop below indexes both lists with one counter.
    ASSERT_EQ (all.size(), std::size (expected));

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (all[i].id, expected[i].id);
        EXPECT_EQ (all[i].title, expected[i].title);
        EXPECT_EQ (all[i].defaultW, expected[i].defaultW);
        EXPECT_EQ (all[i].defaultH, expected[i].defaultH);
        EXPECT_EQ (all[i].minW, expected[i].minW);
        EXPECT_EQ (all[i].minH, expected[i].minH);
        // Compares addresses: the lookup must return the entry inside the list and not a copy, and
        // a repeated id would fail here.
        EXPECT_EQ (VizCatalog::find (expected[i].id), &all[i]);
    }
}

TEST (VizCatalog, FindIsExactAndStable)
{
    // Case and trailing spaces count.
    EXPECT_EQ (VizCatalog::find ("Keyboard"), nullptr);
    EXPECT_EQ (VizCatalog::find (""), nullptr);
    EXPECT_EQ (VizCatalog::find ("keyboard "), nullptr);
    ASSERT_NE (VizCatalog::find ("keyboard"), nullptr);
    // Equal text built in another string gives the same entry, so the lookup goes by content.
    EXPECT_EQ (VizCatalog::find ("keyboard"), VizCatalog::find (juce::String ("key") + "board"));
    EXPECT_EQ (VizCatalog::find ("keyboard"), &VizCatalog::all().front());
}

TEST (VizCatalog, TitleFallsBackOnTheTypeId)
{
    EXPECT_EQ (VizCatalog::titleOf ("notePills"), "Now Playing");
    EXPECT_EQ (VizCatalog::titleOf ("myOwnGadget"), "myOwnGadget");
}
