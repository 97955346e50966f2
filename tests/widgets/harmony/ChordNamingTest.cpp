/*
 * Checks how a chord reading becomes a written symbol. Notes go through ChordDetector::detect, and
 * the reading it returns goes with a naming style and a key index to ChordNaming::symbolFor, whose
 * text is compared. Some tests change the reading in between, setting its name or quality by hand.
 */
#include "HarmonyTestSupport.h"

#include "widgets/harmony/ChordNaming.h"

#include "music/ChordDetector.h"
#include "music/NoteNames.h"

#include <gtest/gtest.h>

TEST (ChordNaming, WritesAReadingInTheStyleAndKey)
{
    struct Case
    {
        std::vector<int> notes;
        int style;
        int keyIndex;
        const char* expected;
    };
    // Notes are MIDI numbers, so 64 67 72 is C major with E lowest and gains a slash. Index 17 is
    // 12 + 5: the minor keys follow the twelve major ones.
    const Case cases[] {
        { { 60, 64, 67 }, 0, 0, "C" },
        { { 60, 64, 67 }, 1, 0, "Do" },
        { { 60, 63, 67 }, 2, 0, "Dom" },
        { { 64, 67, 72 }, 0, 0, "C/E" },
        { { 64, 67, 72 }, 1, 0, "Do/Mi" },
        { { 61, 65, 68 }, 0, 1, "Db" }, // Db major spells the black key flat
        { { 61, 65, 68 }, 0, 6, "C#" }, // F# major spells it sharp
        { { 61, 65, 68 }, 0, 17, "Db" } // F minor spells it flat too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.expected) + " style " + juce::String (c.style) + " key " + juce::String (c.keyIndex));
        EXPECT_EQ (ChordNaming::symbolFor (ChordDetector::detect (c.notes), c.style, c.keyIndex), juce::String (c.expected));
    }
}

TEST (ChordNaming, KeepsTheReadingsOwnNameOnlyInLettersAndC)
{
    // A user definition names a reading in its own way; in letters and C major that name stands.
    auto reading = ChordDetector::detect (std::vector<int> { 60, 64, 67 });
    reading.givenName = "Mine";

    EXPECT_EQ (ChordNaming::symbolFor (reading, 0, 0), juce::String ("Mine"));
    // G major would spell this chord C too, so the given name gives way to the key index itself,
    // not to a change of spelling.
    EXPECT_EQ (ChordNaming::symbolFor (reading, 0, 7), juce::String ("C"));
    EXPECT_EQ (ChordNaming::symbolFor (reading, 1, 0), juce::String ("Do"));
}

TEST (ChordNaming, NoChordHasNoName)
{
    ChordResult rootless;
    rootless.givenName = "?";
    rootless.quality = ChordQuality::Major;

    auto noQuality = ChordDetector::detect (std::vector<int> { 60, 64, 67 });
    noQuality.quality = ChordQuality::None;

    for (const auto& reading : { ChordResult {}, rootless, noQuality })
        for (const auto style : { 0, 1 })
            EXPECT_TRUE (ChordNaming::symbolFor (reading, style, 0).isEmpty());
}
