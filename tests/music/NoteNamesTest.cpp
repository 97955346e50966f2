#include "music/NoteNames.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The twelve names a key gives pitch classes 0..11, joined by spaces. */
juce::String rowOfNames (int style, int key)
{
    juce::StringArray names;
    for (int pc = 0; pc < 12; ++pc)
        names.add (NoteNames::pitchClassInKey (pc, style, key));
    return names.joinIntoString (" ");
}

} // namespace

TEST (NoteNames, NamesEveryPitchClassAsTheKeySpellsIt)
{
    struct Case
    {
        int style, key;
        const char* names;
    };
    const Case cases[] {
        { 0, 0, "C Db D Eb E F Gb G Ab A Bb B" },
        { 0, 7, "C C# D D# E F F# G G# A A# B" },  // G major: sharps
        { 0, 5, "C Db D Eb E F Gb G Ab A Bb B" },  // F major: flats
        { 0, 6, "C C# D D# E E# F# G G# A A# B" }, // F# major writes E sharp
        { 0, 1, "C Db D Eb E F Gb G Ab A Bb B" },
        { 0, 21, "C Db D Eb E F Gb G G# A Bb B" }, // A minor: G sharp is the leading tone
        { 0, 12, "C Db D Eb E F Gb G Ab A Bb B" }, // C minor: B natural from the flat table
        { 0, 13, "C C# D D# E F F# G G# A A# B" }, // C# minor: C natural (leading tone, sharp table)
        { 0, 15, "C C# D D# E E# F# G G# A A# B" },
        { 0, 22, "C Db D Eb E F Gb G Ab A Bb B" },
        { 1, 0, "Do R\xc3\xa9"
                "b R\xc3\xa9 Mib Mi Fa Solb Sol Lab La Sib Si" },
        { 1, 7, "Do Do# R\xc3\xa9 R\xc3\xa9# Mi Fa Fa# Sol Sol# La La# Si" },
        { 1, 6, "Do Do# R\xc3\xa9 R\xc3\xa9# Mi Mi# Fa# Sol Sol# La La# Si" },
        { 2, 0, "Do Reb Re Mib Mi Fa Solb Sol Lab La Sib Ti" }, // B is Ti, B flat stays Sib
        { 2, 9, "Do Do# Re Re# Mi Fa Fa# Sol Sol# La La# Ti" },
        { -3, 7, "C C# D D# E F F# G G# A A# B" },              // style clamped to 0
        { 9, 0, "Do Reb Re Mib Mi Fa Solb Sol Lab La Sib Ti" }, // style clamped to 2
        { 0, -5, "C Db D Eb E F Gb G Ab A Bb B" },              // key clamped to C major
        { 0, 30, "C C# D D# E F F# G G# A A# B" },              // key clamped to B minor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.style) + " / " + juce::String (c.key));
        EXPECT_EQ (rowOfNames (c.style, c.key), utf8 (c.names));
    }
}

TEST (NoteNames, OutOfRangePitchClassIsQuestionMark)
{
    EXPECT_EQ (NoteNames::pitchClassInKey (12, 0, 0), "?");
    EXPECT_EQ (NoteNames::pitchClassInKey (-1, 0, 0), "?");
}

TEST (NoteNames, SpelledNameCoversDoubleNamesAndRejectsNonsense)
{
    struct Case
    {
        int letter, accidental, style;
        const char* name;
    };
    const Case cases[] {
        { 0, -1, 0, "Cb" },
        { 3, -1, 0, "Fb" },
        { 2, 1, 0, "E#" },
        { 6, 1, 0, "B#" },
        { 3, -1, 2, "Fab" },
        { 6, 1, 1, "Si#" },
        { 6, -1, 2, "Sib" },
        { 1, -1, 1, "R\xc3\xa9"
                    "b" },
        { 4, 1, 2, "Sol#" },
        { 6, 0, 2, "Ti" },
        { 7, 0, 0, "?" },
        { -1, 0, 0, "?" },
        { 0, 2, 0, "?" },
        { 0, -2, 0, "?" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NoteNames::spelledName (c.letter, c.accidental, c.style), utf8 (c.name))
            << c.letter << " " << c.accidental << " " << c.style;
}

TEST (NoteNames, MidiNoteCarriesTheOctaveNumber)
{
    struct Case
    {
        int note, octaveOfMiddleC, style, key;
        const char* name;
    };
    const Case cases[] {
        { 60, 4, 0, 0, "C4" },
        { 0, 4, 0, 0, "C-1" },
        { -1, 4, 0, 0, "" },
        { 61, 4, 0, 0, "Db4" },
        { 61, 4, 0, 7, "C#4" },
        { 65, 4, 0, 6, "E#4" },
        { 71, 4, 2, 0, "Ti4" },
        { 60, 3, 1, 0, "Do3" },
        { 127, 4, 0, 0, "G9" },
        { 59, 4, 0, 0, "B3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NoteNames::midiNoteInKey (c.note, c.octaveOfMiddleC, c.style, c.key), utf8 (c.name)) << c.note;
}

TEST (NoteNames, WidestNameTakesTheLastOfTheLongest)
{
    EXPECT_EQ (NoteNames::widestNameInKey (0, 0), "Bb");
    EXPECT_EQ (NoteNames::widestNameInKey (1, 0), "Solb");
    EXPECT_EQ (NoteNames::widestNameInKey (0, 7), "A#");
    // "Ré#" is three characters but four bytes: length counts characters, so "Sol#" wins.
    EXPECT_EQ (NoteNames::widestNameInKey (1, 7), "Sol#");
}

TEST (NoteNames, RespellsTheLeadingLetterOfAChordSymbol)
{
    struct Case
    {
        const char* text;
        int style;
        const char* result;
    };
    const Case cases[] {
        { "Bbm7", 1, "Sibm7" },
        { "F#", 2, "Fa#" },
        { "cm", 1, "cm" },
        { "Bbm7", 0, "Bbm7" },
        { "", 1, "" },
        { "E#", 1, "Fa" },
        { "Cb", 2, "Ti" },
        { "C7/E", 1, "Do7/E" },
        { "Dm", 1, "R\xc3\xa9m" },
        { "G", 5, "Sol" },
        { "Hm", 1, "Hm" },
        { "Am", -1, "Am" },
        { "D#m", 1, "R\xc3\xa9#m" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NoteNames::respellLeadingLetter (utf8 (c.text), c.style), utf8 (c.result)) << c.text << " " << c.style;
}

TEST (NoteNames, SpellsOutKeysInWords)
{
    struct Case
    {
        int key, style;
        const char* words;
    };
    const Case cases[] {
        { 19, 0, "G minor" },
        { 15, 1, "R\xc3\xa9# minor" },
        { 1, 2, "Reb major" },
        { -5, 0, "C major" },
        { 30, 0, "B minor" },
        { 22, 2, "Sib minor" },
        { 0, 1, "Do major" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NoteNames::keyNameSpelledOut (c.key, c.style), utf8 (c.words)) << c.key;
}

TEST (NoteNames, WidgetsFollowTheAppStyleUnlessTheyHaveTheirOwnAndBothAreClamped)
{
    struct Case
    {
        int widgetSetting, appStyle, expected;
    };
    const Case cases[] {
        { -1, 1, 1 },
        { -7, 2, 2 },
        { -1, 7, 2 },
        { -1, -4, 0 },
        { 0, 1, 0 },
        { 1, 2, 1 },
        { 5, 0, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (NoteNames::effectiveStyle (c.widgetSetting, c.appStyle), c.expected) << c.widgetSetting << " " << c.appStyle;
}

TEST (NoteNames, PlainTablesNameEveryPitchClassWithTheAccidentalAsked)
{
    struct Case
    {
        int style;
        bool sharps;
        const char* names;
    };
    const Case cases[] {
        { 0, true, "C C# D D# E F F# G G# A A# B" },
        { 0, false, "C Db D Eb E F Gb G Ab A Bb B" },
        { 1, true, "Do Do# R\xc3\xa9 R\xc3\xa9# Mi Fa Fa# Sol Sol# La La# Si" },
        { 2, false, "Do Reb Re Mib Mi Fa Solb Sol Lab La Sib Ti" },
        { -1, true, "C C# D D# E F F# G G# A A# B" },               // style clamped to 0
        { 7, false, "Do Reb Re Mib Mi Fa Solb Sol Lab La Sib Ti" }, // style clamped to 2
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;
        for (int pc = 0; pc < 12; ++pc)
            names.add (NoteNames::pitchClassName (pc, c.style, c.sharps));
        EXPECT_EQ (names.joinIntoString (" "), utf8 (c.names)) << c.style << " " << c.sharps;
    }

    for (const int pc : { -1, 12 })
        EXPECT_EQ (NoteNames::pitchClassName (pc, 0, true), "?");
}
