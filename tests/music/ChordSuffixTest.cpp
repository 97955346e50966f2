/*
 * Checks how chords turn into text: tones and degree names of a quality, suffixes, full names with
 * a slash bass, stored tokens, and the UTF-8 bytes of a composed suffix. Most tests walk a local
 * table of inputs and expected texts, and no state is shared between them, so they can run in any
 * order. Intervals are semitones above the root. Degree names reappear inside suffixes and
 * suffixes inside names, so changing one naming rule can fail several tables at once.
 */
#include "music/ChordDetector.h"

#include <gtest/gtest.h>

using Q = ChordQuality;
using ChordDetector::SuffixStyle;

// The last two rows fix the fallback: None and a value outside the enumeration both yield the
// major triad 0 4 7, yet their suffix is "?" rather than the empty text of a real major chord. A
// caller therefore can't tell an unknown quality from its tones alone.
TEST (ChordDetector, ChordTonesOfEveryQuality)
{
    struct Case
    {
        Q quality;
        std::vector<int> tones;
        const char* suffix;
    };
    const Case cases[] {
        { Q::Major, { 0, 4, 7 }, "" },
        { Q::Minor, { 0, 3, 7 }, "m" },
        { Q::Diminished, { 0, 3, 6 }, "dim" },
        { Q::Augmented, { 0, 4, 8 }, "aug" },
        { Q::Dominant7, { 0, 4, 7, 10 }, "7" },
        { Q::Major7, { 0, 4, 7, 11 }, "maj7" },
        { Q::Minor7, { 0, 3, 7, 10 }, "m7" },
        { Q::MinorMajor7, { 0, 3, 7, 11 }, "m(maj7)" },
        { Q::Diminished7, { 0, 3, 6, 9 }, "dim7" },
        { Q::HalfDiminished7, { 0, 3, 6, 10 }, "m7b5" },
        { Q::Sus2, { 0, 2, 7 }, "sus2" },
        { Q::Sus4, { 0, 5, 7 }, "sus4" },
        { Q::Dominant7Sus4, { 0, 5, 7, 10 }, "7sus4" },
        { Q::Major7Sus4, { 0, 5, 7, 11 }, "maj7sus4" },
        { Q::Power, { 0, 7 }, "5" },
        { Q::None, { 0, 4, 7 }, "?" },
        { (Q) 42, { 0, 4, 7 }, "?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.quality);
        EXPECT_EQ (ChordDetector::getChordTones (c.quality), c.tones);
        EXPECT_EQ (ChordDetector::qualitySuffix (c.quality), c.suffix);
    }
}

// An interval is first brought into 0 to 11, so 14 reads as 2 and -3 as 9. The chord then settles
// the name: 3 is "b3" in a minor chord but "#9" in a dominant seventh that also has the major
// third, and 9 is "6" in a plain triad but "13" beside a seventh.
TEST (ChordDetector, DegreeNameDependsOnTheChordAroundTheInterval)
{
    // The entry for 4 must be ignored, since that interval has no alternative spelling, while the
    // empty text for 2 must be returned as it is and not replaced by the default.
    const SpellingMap flatThirteen { { 8, "b13" }, { 9, "6" }, { 4, "x" }, { 2, "" } };

    struct Case
    {
        int interval;
        Q quality;
        IntervalSet intervals;
        // Null leaves the default names in force; otherwise the user's spelling is looked up
        // before the rules of the quality.
        const SpellingMap* map;
        const char* name;
    };
    const Case cases[] {
        { 0, Q::Major, { 0, 4, 7 }, nullptr, "1" },
        { 1, Q::Dominant7, { 0, 1, 4, 7, 10 }, nullptr, "b9" },
        { 2, Q::Major, { 0, 2, 4, 7 }, nullptr, "9" },
        { 2, Q::Sus2, { 0, 2, 7 }, nullptr, "2" },
        { 3, Q::Dominant7, { 0, 3, 4, 7, 10 }, nullptr, "#9" },
        { 3, Q::Minor, { 0, 3, 7 }, nullptr, "b3" },
        { 5, Q::Minor7, { 0, 3, 5, 7, 10 }, nullptr, "11" },
        { 5, Q::Sus4, { 0, 5, 7 }, nullptr, "4" },
        { 6, Q::HalfDiminished7, { 0, 3, 6, 10 }, nullptr, "b5" },
        { 6, Q::Major7, { 0, 4, 6, 7, 11 }, nullptr, "#11" },
        { 8, Q::Augmented, { 0, 4, 8 }, nullptr, "#5" },
        { 9, Q::Diminished7, { 0, 3, 6, 9, 10 }, nullptr, "bb7" }, // even beside a seventh
        { 9, Q::Dominant7, { 0, 4, 7, 9, 10 }, nullptr, "13" },
        { 9, Q::Major, { 0, 4, 7, 9 }, nullptr, "6" },
        { 10, Q::Dominant7, { 0, 4, 7, 10 }, nullptr, "b7" },
        { 11, Q::Major7, { 0, 4, 7, 11 }, nullptr, "7" },
        { 14, Q::Major, { 0, 4, 7 }, nullptr, "9" }, // reduced to 2
        { -3, Q::Major, { 0, 4, 7 }, nullptr, "6" }, // reduced to 9
        { 8, Q::Dominant7, { 0, 4, 7, 8, 10 }, &flatThirteen, "b13" },
        { 9, Q::Diminished7, { 0, 3, 6, 9 }, &flatThirteen, "6" }, // the map wins over bb7
        { 4, Q::Major, { 0, 4, 7 }, &flatThirteen, "3" },          // 4 has one spelling only
        { 2, Q::Major, { 0, 2, 4, 7 }, &flatThirteen, "" },        // an empty text is the user's choice
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.interval) + " in " + juce::String ((int) c.quality));
        EXPECT_EQ (ChordDetector::intervalDegreeName (c.interval, c.quality, c.intervals, c.map), c.name);
    }

    // Without an interval set the quality alone has to show whether there is a seventh: Dominant7
    // gives "13" for 9, Major gives "6".
    EXPECT_EQ (ChordDetector::intervalDegreeName (9, Q::Dominant7), "13");
    EXPECT_EQ (ChordDetector::intervalDegreeName (9, Q::Major), "6");
}

// The first choice must be the name the interval gets by default in that quality, so the order
// within each row matters: 9 offers "13 6" in a dominant seventh but "6 13" in a major chord.
// Intervals are reduced here too (17 becomes 5), and one with a single spelling returns an empty
// list.
TEST (ChordDetector, SpellingChoicesPutTheDefaultFirst)
{
    struct Case
    {
        int interval;
        Q quality;
        const char* choices;
    };
    const Case cases[] {
        { 9, Q::Diminished7, "bb7 13 6" },
        { 9, Q::Major, "6 13" },
        { 9, Q::Dominant7, "13 6" },
        { 2, Q::Sus2, "2 9" },
        { 2, Q::Major, "9 2" },
        { 3, Q::Minor, "b3 #9" },
        { 3, Q::Major, "#9 b3" },
        { 1, Q::Major, "b9 b2" },
        { 6, Q::Diminished, "b5 #11" },
        { 8, Q::Augmented, "#5 b13" },
        { 5, Q::Sus4, "4 11" },
        { 17, Q::Sus4, "4 11" },
        { 4, Q::Major, "" },
        { 0, Q::Major, "" },
        { 7, Q::Minor, "" },
        { 10, Q::Dominant7, "" },
        { 11, Q::Major7, "" },
    };

    // Joining the list with spaces compares content and order in one step, and an empty list
    // becomes the empty text.
    for (const auto& c : cases)
        EXPECT_EQ (ChordDetector::spellingChoices (c.interval, c.quality).joinIntoString (" "), c.choices)
            << c.interval << " in " << (int) c.quality;
}

// The quality supplies the base text and the remaining intervals extend it. With a seventh in the
// quality, 2 or 9 raises the number ("9", "13"); without one, 2 is written as an addition, and 9
// makes "6", or "6/9" together with 2, on a major chord.
TEST (ChordDetector, SuffixTable)
{
    struct Case
    {
        Q quality;
        IntervalSet intervals;
        const char* suffix;
    };
    // In the longest row, Dominant7 with 1, 3, 6, 8 and 9, the 9 turns "7" into "13", and the rest
    // become #5, b9, #9 and #11 in that order. Some rows look alike but differ by quality: 0 7 10
    // is "7" as Dominant7, without any remark on the absent third, but "m7(omit 3)" as Minor7.
    const Case cases[] {
        { Q::Major, { 0, 4, 7 }, "" },
        { Q::Major, { 0, 2, 4, 7 }, "(add9)" },
        { Q::Major, { 0, 2, 4, 5, 7 }, "(add9,11)" },
        { Q::Major, { 0, 4, 7, 9 }, "6" },
        { Q::Major, { 0, 2, 4, 7, 9 }, "6/9" },
        { Q::Major, { 0, 2, 4, 5, 7, 9 }, "6/9(add11)" },
        { Q::Minor, { 0, 3, 7, 9 }, "m6" },
        { Q::Minor, { 0, 2, 3, 7 }, "m(add9)" },
        { Q::Dominant7, { 0, 2, 4, 7, 10 }, "9" },
        { Q::Dominant7, { 0, 2, 4, 5, 7, 10 }, "9(11)" },
        { Q::Dominant7, { 0, 4, 5, 7, 10 }, "7(11)" },
        { Q::Dominant7, { 0, 4, 7, 9, 10 }, "13" },
        { Q::Minor7, { 0, 2, 3, 5, 7, 10 }, "m11" },
        { Q::Major7, { 0, 2, 4, 7, 11 }, "maj9" },
        { Q::Major7, { 0, 4, 7, 9, 11 }, "maj13" },
        { Q::MinorMajor7, { 0, 2, 3, 7, 11 }, "m(maj9)" },
        { Q::Dominant7, { 0, 1, 3, 4, 6, 7, 8, 9, 10 }, "13(#5,b9,#9,#11)" },
        { Q::Dominant7, { 0, 4, 8, 10 }, "7(#5)" },
        { Q::Dominant7, { 0, 7, 10 }, "7" },
        { Q::Minor7, { 0, 7, 10 }, "m7(omit 3)" },
        { Q::Major, { 0, 6 }, "(#11)(omit 3)" },
        { Q::Diminished, { 0, 3, 6, 9 }, "dim6" },
        { Q::Diminished7, { 0, 2, 3, 6, 9 }, "dim7" },
        { Q::Dominant7Sus4, { 0, 2, 5, 7, 10 }, "9sus4" },
        { Q::Dominant7Sus4, { 0, 5, 7, 9, 10 }, "13sus4" },
        { Q::Major7Sus4, { 0, 2, 5, 7, 11 }, "maj9sus4" },
        { Q::Sus4, { 0, 2, 5, 7 }, "sus4(add9)" },
        { Q::Sus2, { 0, 2, 7, 9 }, "sus2(add13)" },
        { Q::Power, { 0, 2, 7 }, "5(add9)" },
        { Q::None, { 0, 1, 2, 3 }, "?" },
        { Q::None, {}, "?" },
        // Consequences of the rules: a seventh is written only through the quality.
        { Q::Augmented, { 0, 4, 8, 10 }, "aug" },
        { Q::Diminished, { 0, 3, 6, 10 }, "dim" },
        { Q::Major7, { 0, 4, 5, 7, 11 }, "maj7(11)" },
        { Q::Minor7, { 0, 2, 3, 7, 9, 10 }, "m13" },
    };

    for (const auto& c : cases)
    {
        // The set's bits identify the row on failure, because many rows share a quality.
        SCOPED_TRACE (juce::String ((int) c.quality) + " " + juce::String ((int) c.intervals.bits()));
        EXPECT_EQ (ChordDetector::buildSuffix (c.quality, c.intervals), c.suffix);
    }
}

// In this style the marks for minor, diminished and augmented are dropped, so "m(maj7)" shortens
// to "maj7" and "aug" to nothing. Minor7, HalfDiminished7 and Diminished7 all end up as "7", which
// means the numeral itself has to carry the difference.
TEST (ChordDetector, SuffixAfterNumeralLeavesOutWhatTheNumeralShows)
{
    EXPECT_EQ (ChordDetector::buildSuffix (Q::MinorMajor7, { 0, 3, 7, 11 }, SuffixStyle::AfterNumeral), "maj7");
    EXPECT_EQ (ChordDetector::buildSuffix (Q::HalfDiminished7, { 0, 3, 6, 10 }, SuffixStyle::AfterNumeral), "7");
    EXPECT_EQ (ChordDetector::buildSuffix (Q::Minor, { 0, 3, 7 }, SuffixStyle::AfterNumeral), "");
    EXPECT_EQ (ChordDetector::buildSuffix (Q::Diminished7, { 0, 3, 6, 9 }, SuffixStyle::AfterNumeral), "7");
    EXPECT_EQ (ChordDetector::buildSuffix (Q::Augmented, { 0, 4, 8 }, SuffixStyle::AfterNumeral), "");
    EXPECT_EQ (ChordDetector::buildSuffix (Q::Minor7, { 0, 3, 7, 10 }, SuffixStyle::AfterNumeral), "7");
}

// A spelling can change the structure of the suffix as well as its characters. Major with a 9 is
// normally "6", but spelled "6" by the map it becomes "(add6)", and a dominant "13" falls back to
// "7(add6)". Several additions share one "add", as in "(add2,4,6)". A respelled fifth also
// replaces the one built into the quality: "m7b5" turns into "m7#11".
TEST (ChordDetector, SpellingMapRewritesDegreesAndTurnsExtensionsIntoAdditions)
{
    struct Case
    {
        Q quality;
        IntervalSet intervals;
        SpellingMap map;
        const char* suffix;
    };
    // Sorting follows the text as spelled, not the interval: 6 written "b5" comes before "b9",
    // whereas its default "#11" would come after it.
    const Case cases[] {
        { Q::Major, { 0, 2, 4, 7 }, { { 2, "2" } }, "(add2)" },
        { Q::Major, { 0, 4, 5, 7 }, { { 5, "4" } }, "(add4)" },
        { Q::Major, { 0, 4, 7, 9 }, { { 9, "6" } }, "(add6)" },
        { Q::Dominant7, { 0, 4, 7, 8, 10 }, { { 8, "b13" } }, "7(b13)" },
        { Q::Dominant7, { 0, 4, 6, 7, 10 }, { { 6, "b5" } }, "7(b5)" }, // b5 sorts before the ninths
        { Q::Dominant7, { 0, 1, 4, 7, 10 }, { { 1, "b2" } }, "7(b2)" },
        { Q::HalfDiminished7, { 0, 3, 6, 10 }, { { 6, "#11" } }, "m7#11" },
        { Q::Dominant7, { 0, 1, 4, 6, 7, 10 }, { { 6, "b5" } }, "7(b5,b9)" },
        { Q::Major, { 0, 2, 4, 5, 7, 9 }, { { 2, "2" }, { 5, "4" }, { 9, "6" } }, "(add2,4,6)" },
        { Q::Dominant7, { 0, 4, 7, 9, 10 }, { { 9, "6" } }, "7(add6)" },
        { Q::Sus2, { 0, 2, 7, 9 }, { { 9, "13" } }, "sus2(add13)" },
        { Q::Major, { 0, 4, 7 }, { { 2, "2" }, { 9, "6" } }, "" }, // spellings of absent notes do nothing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suffix);
        EXPECT_EQ (ChordDetector::buildSuffix (c.quality, c.intervals, SuffixStyle::Full, &c.map), c.suffix);
    }
}

// The result is a sort key, not a degree: "b2" shares 9 with "b9", and "4" shares 11 with "11".
// Texts without a place of their own, including "3", "x" and the empty one, get 13 and so go last.
TEST (ChordDetector, AlterationOrderPutsFifthsThenNinthsThenElevenths)
{
    struct Case
    {
        const char* text;
        int order;
    };
    const Case cases[] { { "#5", 5 }, { "b5", 5 }, { "b9", 9 }, { "b2", 9 }, { "#9", 9 }, { "11", 11 }, { "4", 11 }, { "#11", 11 }, { "b13", 13 }, { "add13", 13 }, { "add6", 13 }, { "x", 13 }, { "3", 13 }, { "", 13 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ChordSuffix::alterationOrder (c.text), c.order) << c.text;
        // A juce::String must give the same key as the plain characters, or default and user
        // spellings would sort differently.
        EXPECT_EQ (ChordSuffix::alterationOrder (juce::String (c.text)), c.order) << c.text;
    }
}

TEST (ChordDetector, NameAddsTheSlashBassOnlyWhenItDiffersFromTheRoot)
{
    struct Case
    {
        int root;
        const char* suffix;
        // A bass of -1 means there is none; a bass equal to the root is accepted but adds no
        // slash.
        int bass, style, key;
        const char* name;
    };
    // The key picks the accidentals for root and bass together: root 1 over 8 is "Db/Ab" in key 0
    // and "C#/G#" in key 7. Style 0 writes letters, while 1 and 2 write syllables such as "Si" and
    // "Re".
    const Case cases[] {
        { 0, "m7", -1, 0, 0, "Cm7" },
        { 0, "m7", 0, 0, 0, "Cm7" },
        { 0, "m7", 4, 0, 0, "Cm7/E" },
        { 1, "", 8, 0, 0, "Db/Ab" },
        { 1, "", 8, 0, 7, "C#/G#" },
        { 10, "7", 2, 2, 0, "Sib7/Re" },
        { 11, "", 6, 1, 0, "Si/Solb" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordDetector::buildName (c.root, c.suffix, c.bass, c.style, c.key), c.name) << c.name;
}

TEST (ChordDetector, NameInKeyRebuildsAReadingForAnotherKeyAndStyle)
{
    const auto reading = ChordDetector::detect ({ 66, 70, 73, 76 }); // F#7 read in C as Gb7
    EXPECT_EQ (reading.name(), "Gb7");
    // Style comes before key in the arguments; both are ints, so swapping them would still
    // compile.
    EXPECT_EQ (ChordDetector::nameInKey (reading, 0, 7), "F#7");
    EXPECT_EQ (ChordDetector::nameInKey (reading, 1, 7), "Fa#7");

    // E, G and C with E lowest: the slash bass of the reading must survive the renaming.
    const auto slash = ChordDetector::detect ({ 64, 67, 72 });
    EXPECT_EQ (ChordDetector::nameInKey (slash, 2, 0), "Do/Mi");
    // A default-constructed reading holds no chord and gives an empty name, not "?".
    EXPECT_EQ (ChordDetector::nameInKey (ChordResult {}, 0, 0), "");
}

// Each token's position must equal the numeric value of its quality, so inserting or reordering
// enumerators breaks this test. None has no token of its own: it is written as "maj" and would
// read back as Major. The fallbacks differ, since unknown text becomes Major but an out-of-range
// number becomes None.
TEST (ChordQualities, StoredTokensRoundTripAndUnknownTokensReadAsMajor)
{
    const char* tokens[] { "maj", "min", "dim", "aug", "dom7", "maj7", "min7", "minmaj7", "dim7", "halfdim7", "sus2", "sus4", "dom7sus4", "maj7sus4", "power" };
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ (ChordQualities::toToken ((Q) i), tokens[i]);
        EXPECT_EQ (ChordQualities::fromToken (tokens[i]), (Q) i);
    }

    EXPECT_EQ (ChordQualities::fromToken (""), Q::Major);
    EXPECT_EQ (ChordQualities::fromToken ("Maj7"), Q::Major); // tokens are case-sensitive
    EXPECT_EQ (ChordQualities::toToken (Q::None), "maj");
    EXPECT_EQ (ChordQualities::fromInt (15), Q::None);
    EXPECT_EQ (ChordQualities::fromInt (-1), Q::None);
    EXPECT_EQ (ChordQualities::fromInt (9), Q::HalfDiminished7);
}

TEST (ChordSuffix, DefaultLengthIsTheLengthOfTheComposedText)
{
    // Every quality, one from outside the enumeration, and every interval set, in both styles'
    // source: the measured length must be what the built text shows.
    for (int q = -1; q <= ChordQualities::kNumQualities; ++q)
    {
        for (unsigned bits = 0; bits <= IntervalSet::kAllBits; ++bits)
        {
            const auto quality = (Q) q;
            const auto intervals = IntervalSet::fromBits ((std::uint16_t) bits);
            // The assertion ends the test at the first mismatch, and the message names the quality
            // and bits needed to reproduce it.
            ASSERT_EQ (ChordSuffix::defaultLength (quality, intervals), ChordDetector::buildSuffix (quality, intervals).length())
                << q << " / " << bits;
        }
    }
}

TEST (ChordSuffix, AppendsItsUtf8BytesOrLeavesTheBufferAsItWas)
{
    // "♭13" and "♯11" spelled by a user: multi-byte characters among the literals.
    const SpellingMap spelling { { 8, juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xad"
                                                                            "13")) },
                                 { 6, juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaf"
                                                                            "11")) } };
    // The 6 sorts before the 8 although the map lists them the other way round, because the digits
    // after the sharp and flat signs still give the keys 11 and 13.
    const auto suffix = ChordSuffix::compose (Q::Dominant7, { 0, 4, 6, 7, 8, 10 }, SuffixStyle::Full, &spelling);
    const auto text = suffix.toString();
    // The literals are split after each escape because a hex escape takes in every hex digit that
    // follows, so the 11 and 13 would otherwise be read as part of it.
    ASSERT_EQ (text, juce::String (juce::CharPointer_UTF8 ("7(\xe2\x99\xaf"
                                                           "11,\xe2\x99\xad"
                                                           "13)")));
    // Length counts characters, not bytes: this text has 10 characters but takes 14 bytes, as each
    // accidental needs three.
    EXPECT_EQ (suffix.length(), text.length());

    const auto expected = std::string ("Ab") + text.toStdString();
    // Two bytes for "Ab" plus 14 for the suffix make 16.
    const auto needed = (int) expected.size();

    struct Case
    {
        int capacity;
        bool fits;
    };
    // Capacity covers the whole buffer, including the bytes already in it. Exactly 16 fits, so no
    // room is needed for a terminator; 15 is one short, and 2 is already full.
    for (const auto c : { Case { needed, true }, Case { needed + 10, true }, Case { needed - 1, false }, Case { 2, false } })
    {
        SCOPED_TRACE (c.capacity);
        char bytes[64] { 'A', 'b' };
        int numBytes = 2;
        EXPECT_EQ (suffix.appendUtf8 (bytes, numBytes, c.capacity), c.fits);
        // Reading just the first numBytes bytes checks the count too: after a refusal it must
        // still be 2, with no part of the suffix counted.
        EXPECT_EQ (std::string (bytes, (size_t) numBytes), c.fits ? expected : std::string ("Ab"));
    }
}

TEST (ChordSuffix, OnlyAsciiDigitsNumberAnAlteration)
{
    // Arabic-Indic nine and a full-width nine are not digits to the ordering: the text sorts last.
    EXPECT_EQ (ChordSuffix::alterationOrder (juce::String (juce::CharPointer_UTF8 ("b\xd9\xa9"))), 13);
    EXPECT_EQ (ChordSuffix::alterationOrder (juce::String (juce::CharPointer_UTF8 ("b\xef\xbc\x99"))), 13);
    // A sign outside ASCII before the number does no harm; only the digit itself has to be ASCII.
    EXPECT_EQ (ChordSuffix::alterationOrder (juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xad"
                                                                                   "9"))),
               9);
}
