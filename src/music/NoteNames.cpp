/*
 * Names pitch classes, MIDI notes, chord symbols and keys in the three styles. Two tables built on
 * first use do the work: one holds the plain sharp and flat names, the other the spelling of each
 * pitch class in each key, which its constructor gets from StaffNotation::spell and spelledName.
 * pitchClassInKey and widestNameInKey read the second table, while midiNoteInKey and
 * respellLeadingLetter look in the first. A pitch class outside 0..11 gives "?" instead of an
 * index out of bounds.
 */
#include "NoteNames.h"

#include "IntervalSet.h"
#include "StaffNotation.h"

namespace
{
/** The six name tables, built once so that a name is handed out by reference count. */
struct NameTables
{
    juce::String sharp[3][12];
    juce::String flat[3][12];
    juce::String question { "?" };

    NameTables()
    {
        // UTF-8 text: "\xc3\xa9" is é.
        static constexpr const char* kSharpNames[3][12] {
            { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" },
            { "Do", "Do#", "R\xc3\xa9", "R\xc3\xa9#", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "La#", "Si" },
            { "Do", "Do#", "Re", "Re#", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "La#", "Ti" },
        };
        // The French D flat is two adjacent literals because a hex escape takes in all hex digits
        // that follow it: "\xa9b" would be read as one oversized value. The sharp row needs no
        // split, as # is not a hex digit.
        static constexpr const char* kFlatNames[3][12] {
            { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" },
            { "Do", "R\xc3\xa9"
                    "b",
              "R\xc3\xa9",
              "Mib",
              "Mi",
              "Fa",
              "Solb",
              "Sol",
              "Lab",
              "La",
              "Sib",
              "Si" },
            { "Do", "Reb", "Re", "Mib", "Mi", "Fa", "Solb", "Sol", "Lab", "La", "Sib", "Ti" },
        };

        for (int style = 0; style < 3; ++style)
        {
            for (int pc = 0; pc < 12; ++pc)
            {
                // The UTF-8 wrapper is needed for é, since juce::String takes a plain const char*
                // as ASCII.
                sharp[style][pc] = juce::String (juce::CharPointer_UTF8 (kSharpNames[style][pc]));
                flat[style][pc] = juce::String (juce::CharPointer_UTF8 (kFlatNames[style][pc]));
            }
        }
    }
};

const NameTables& tables()
{
    static const NameTables t;
    return t;
}

constexpr int kNumStyles = 3;

/** Every pitch class as every key spells it in every style, so that naming one is a look-up. */
struct KeyNameTables
{
    juce::String names[kNumStyles][StaffNotation::kNumKeys][12];

    KeyNameTables()
    {
        for (int key = 0; key < StaffNotation::kNumKeys; ++key)
        {
            for (int pc = 0; pc < 12; ++pc)
            {
                // Adding 60 only picks an octave; the letter and accidental depend on the pitch
                // class and the key. In D flat major, pc 1 spells as letter 1 with accidental -1,
                // stored as "Db", "Réb" and "Reb".
                const auto spelled = StaffNotation::spell (pc + 60, StaffNotation::key (key));
                for (int style = 0; style < kNumStyles; ++style)
                    names[style][key][pc] = NoteNames::spelledName (spelled.letter, spelled.accidental, style);
            }
        }
    }
};

const KeyNameTables& keyNameTables()
{
    // Building this table calls spelledName, which builds tables() first. Its constructor must not
    // call pitchClassInKey, which would re-enter this unfinished static.
    static const KeyNameTables t;
    return t;
}
} // namespace

namespace NoteNames
{
int effectiveStyle (int widgetSetting, int appStyle)
{
    return clampStyle (widgetSetting < 0 ? appStyle : widgetSetting);
}

juce::String spelledName (int letter, int accidental, int style)
{
    const auto& t = tables();
    // Tested before letterPitchClass, which clamps its argument and would turn a bad letter into a
    // believable name.
    if (letter < 0 || letter >= StaffNotation::kNumLetters || accidental < -1 || accidental > 1)
        return t.question;

    const auto s = clampStyle (style);
    const auto natural = StaffNotation::letterPitchClass (letter);

    if (accidental == 0)
        return t.flat[s][natural];

    // C flat, F flat, E sharp and B sharp have no entry of their own in the tables.
    if (accidental < 0 && (letter == 0 || letter == 3))
        return t.flat[s][natural] + "b";
    if (accidental > 0 && (letter == 2 || letter == 6))
        return t.flat[s][natural] + "#";

    // D flat (natural 2) reads flat[1], "Db"; F sharp (natural 5) reads sharp[6], "F#".
    return accidental < 0 ? t.flat[s][mod12 (natural - 1)] : t.sharp[s][mod12 (natural + 1)];
}

juce::String pitchClassName (int pc, int style, bool sharps)
{
    const auto& t = tables();
    if (pc < 0 || pc > 11)
        return t.question;

    const auto s = clampStyle (style);
    return sharps ? t.sharp[s][pc] : t.flat[s][pc];
}

juce::String pitchClassInKey (int pc, int style, int keyIndex)
{
    if (pc < 0 || pc > 11)
        return tables().question;

    return keyNameTables().names[clampStyle (style)][StaffNotation::clampKey (keyIndex)][pc];
}

juce::String midiNoteInKey (int midiNote, int octaveOfMiddleC, int style, int keyIndex)
{
    if (midiNote < 0)
        return {};

    const auto spelled = StaffNotation::spell (midiNote, StaffNotation::key (keyIndex));
    // With octaveOfMiddleC 3, note 60 has written octave 4 and gets 3 + 4 - 4 = 3, "C3"; note 59
    // in C major becomes "B2".
    return spelledName (spelled.letter, spelled.accidental, style)
           + juce::String (octaveOfMiddleC + spelled.octave - 4);
}

juce::String widestNameInKey (int style, int keyIndex)
{
    juce::String widest;
    for (int pc = 0; pc < 12; ++pc)
    {
        auto name = pitchClassInKey (pc, style, keyIndex);
        // In C major the French names end at "Solb", the only one with four characters.
        if (name.length() >= widest.length())
            widest = std::move (name);
    }
    return widest;
}

juce::String respellLeadingLetter (const juce::String& text, int style)
{
    if (style < 1 || text.isEmpty())
        return text;

    const auto first = text[0];
    if (first < 'A' || first > 'G')
        return text;

    // Letters count from C, so A is -2 + 7 = 5, pitch class 9, and C is 7 % 7 = 0.
    auto pc = StaffNotation::letterPitchClass ((first - 'C' + StaffNotation::kNumLetters) % StaffNotation::kNumLetters);
    int consumed = 1;
    bool sharp = false;

    if (text.length() >= 2)
    {
        const auto second = text[1];
        if (second == 'b')
        {
            pc -= 1;
            consumed = 2;
        }
        else if (second == '#')
        {
            pc += 1;
            consumed = 2;
            sharp = true;
        }
    }

    const auto s = clampStyle (style);
    const auto& t = tables();
    // A letter without an accidental can use the flat table, as both tables name the naturals
    // alike. "Bbm7" gives pc 11 - 1 = 10, "Sib", and keeps "m7".
    const auto& name = sharp ? t.sharp[s][mod12 (pc)] : t.flat[s][mod12 (pc)];
    return name + text.substring (consumed);
}

juce::String keyNameSpelledOut (int keyIndex, int style)
{
    const auto& k = StaffNotation::key (keyIndex);
    auto name = k.name;
    // The short name of a minor key ends in "m", which would otherwise stand before " minor":
    // "G#m" becomes "G#", then "Sol# minor" in style 1.
    if (k.mode == 1 && name.endsWithChar ('m'))
        name = name.dropLastCharacters (1);

    return respellLeadingLetter (name, style) + (k.mode == 1 ? " minor" : " major");
}
} // namespace NoteNames
