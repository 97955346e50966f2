/*
 * Labels single notes and whole chords by their distance above a reference pitch. For a note,
 * ChordDetector supplies the Arabic degree name, and the Roman style swaps its number for a
 * numeral. For a chord, the root's distance from the tonic picks the numeral, the quality sets its
 * case and mark, and ChordDetector's suffix and a slash bass follow.
 */
#include "RomanNumeral.h"

#include "ChordDetector.h"
#include "StaffNotation.h"

namespace
{
// The accidental is kept apart so that chordNumeral can change the case of the numeral alone.
struct Degree
{
    const char* accidental;
    const char* numeral;
};

// By semitones above the tonic.
constexpr Degree kDegrees[12] { { "", "I" }, { "b", "II" }, { "", "II" }, { "b", "III" }, { "", "III" }, { "", "IV" }, { "#", "IV" }, { "", "V" }, { "b", "VI" }, { "", "VI" }, { "b", "VII" }, { "", "VII" } };

/** The numeral of a chord-degree number; null for numbers that have none (8, 10, 12, ...). */
const char* numeralOf (int number)
{
    switch (number)
    {
        case 1:
            return "I";
        case 2:
            return "II";
        case 3:
            return "III";
        case 4:
            return "IV";
        case 5:
            return "V";
        case 6:
            return "VI";
        case 7:
            return "VII";
        case 9:
            return "IX";
        case 11:
            return "XI";
        case 13:
            return "XIII";
        default:
            return nullptr;
    }
}

} // namespace

namespace RomanNumeral
{
juce::String degree (int pc, int ref, ChordQuality quality, IntervalSet intervals, Style style, const SpellingMap* spelling)
{
    if (pc < 0 || ref < 0)
        return {};

    const auto text = ChordDetector::intervalDegreeName (mod12 (pc - ref), quality, intervals, spelling);
    if (style == Style::Arabic || text.isEmpty())
        return text;

    const auto firstDigit = text.indexOfAnyOf ("0123456789");
    // The whole number is read, so "#11" gives 11 and becomes "#XI". A text without digits gives
    // 0, which has no numeral, and comes back as it is.
    const auto number = firstDigit < 0 ? 0 : text.substring (firstDigit).getIntValue();
    const auto* numeral = numeralOf (number);
    if (numeral == nullptr)
        return text;

    return text.substring (0, juce::jmax (firstDigit, 0)) + numeral;
}

juce::String chordNumeral (const ChordResult& chord, int keyIndex)
{
    if (! chord.isChord())
        return {};

    const auto tonic = mod12 (StaffNotation::key (keyIndex).tonic);
    // Distances are chromatic in both modes: a C major chord in A minor is 3 semitones above the
    // tonic, hence "bIII".
    const auto& d = kDegrees[mod12 (chord.root - tonic)];

    juce::String numeral (d.numeral);
    juce::String mark;

    // Upper case is the starting point, so just the minor and diminished families need lowering.
    // With no default, compilers that warn about switches can report a quality added to the enum
    // but not handled here.
    switch (chord.quality)
    {
        case ChordQuality::Minor:
        case ChordQuality::Minor7:
        case ChordQuality::MinorMajor7:
            numeral = numeral.toLowerCase();
            break;
        case ChordQuality::Diminished:
        case ChordQuality::Diminished7:
            numeral = numeral.toLowerCase();
            mark = juce::String::charToString ((juce::juce_wchar) 0x00b0); // °
            break;
        case ChordQuality::HalfDiminished7:
            numeral = numeral.toLowerCase();
            mark = juce::String::charToString ((juce::juce_wchar) 0x00f8); // ø
            break;
        case ChordQuality::Augmented:
            mark = "+";
            break;
        case ChordQuality::Major:
        case ChordQuality::Dominant7:
        case ChordQuality::Major7:
        case ChordQuality::Sus2:
        case ChordQuality::Sus4:
        case ChordQuality::Dominant7Sus4:
        case ChordQuality::Major7Sus4:
        case ChordQuality::Power:
        case ChordQuality::None:
            break;
    }

    // An empty map is passed as null, so the suffix is built without a user's spelling.
    const auto* spelling = chord.degreeNames.empty() ? nullptr : &chord.degreeNames;
    auto label = d.accidental + numeral + mark
                 + ChordDetector::buildSuffix (chord.quality, chord.intervals, ChordDetector::SuffixStyle::AfterNumeral, spelling);

    const auto bassPc = chord.bassPitchClass();
    if (bassPc >= 0 && bassPc != chord.root)
    {
        // The bass is counted from the key's tonic, not from the chord's root: A minor over E in C
        // major is "vi/III". It stays upper case because a single note has no quality.
        const auto& bd = kDegrees[mod12 (bassPc - tonic)];
        label << "/" << bd.accidental << bd.numeral;
    }
    return label;
}
} // namespace RomanNumeral
