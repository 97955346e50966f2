/*
 * Checks how ChordDictionary turns played notes into chord definitions, keeps them in a list and
 * names them. Entries are found by a mask of the semitones above the lowest note, and a
 * definition's root is relative to that note too, so one entry serves the same shape over any
 * bass. normalise brings a definition to canonical form, and adopt stores such a copy, merges it
 * by id or content and switches off the other entries with its mask. definitionFor then picks the
 * enabled entry, and labelFor builds its name for a given bass, style and key.
 */
#include "music/ChordDictionary.h"
#include "TestDefinitions.h"
#include "music/ChordDetector.h"

#include <gtest/gtest.h>

#include <random>

using Q = ChordQuality;

namespace
{
/** "id:on" for every entry, in list order. */
juce::String summary (const std::vector<ChordDefinition>& list)
{
    juce::StringArray parts;
    for (const auto& d : list)
        parts.add (d.id + (d.on ? ":on" : ":off"));
    return parts.joinIntoString (" ");
}

} // namespace

TEST (ChordDictionary, MaskIsThePitchClassSetAboveTheLowestNote)
{
    struct Case
    {
        std::vector<int> notes;
        std::uint16_t mask;
    };
    // Bit n stands for n semitones above the lowest note, octaves folded. 64, 60, 67 lie 4, 0 and
    // 7 above 60, so the mask is 0x10 + 0x01 + 0x80 = 0x91. With -3 and 1 the distance is 4,
    // giving 0x11, so negative notes work alike. Fewer than two pitch classes give 0, not a mask
    // with bit 0 alone.
    const Case cases[] { { { 64, 60, 67 }, 0x91 }, { { 60 }, 0 }, { { 60, 72 }, 0 }, { {}, 0 }, { { 62, 50, 57 }, 0x81 }, { { 60, 61, 61, 73 }, 0x03 }, { { -3, 1 }, 0x11 } };

    for (const auto& c : cases)
        EXPECT_EQ (ChordDictionary::maskFor (c.notes), c.mask) << (int) c.mask;
}

TEST (ChordDictionary, IntervalsOfAKeyAboveARoot)
{
    // 0x91 holds 0, 4 and 7. Counted from a root at 4 these are -8, 0 and 3, and -8 folds up to 8.
    EXPECT_EQ (ChordDictionary::intervalsFor (0x91, 4), (IntervalSet { 0, 3, 8 }));
    EXPECT_EQ (ChordDictionary::intervalsFor (0x91, 0), (IntervalSet { 0, 4, 7 }));
    // The root is reduced to 0-11 first: -8 becomes 4, so the result matches the first line.
    EXPECT_EQ (ChordDictionary::intervalsFor (0x91, -8), (IntervalSet { 0, 3, 8 }));
    // With bit 0 absent from 0x90 there is no 8 this time; bits 4 and 7 leave 0 and 3.
    EXPECT_EQ (ChordDictionary::intervalsFor (0x90, 4), (IntervalSet { 0, 3 })); // the root always counts
}

TEST (ChordDictionary, NormaliseBringsADefinitionToCanonicalForm)
{
    ChordDefinition d;
    // Every field starts out of form. The mask gains bit 0, root -1 wraps to 11, a quality of None
    // becomes Major, and the intervals -1 and 12 fold to 11 and 0. The voicing loses its negative
    // offset and the second 7 and is sorted.
    d.mask = 0x90;
    d.root = -1;
    d.quality = Q::None;
    d.intervals = { -1, 4, 12 };
    d.voicing = { 7, -3, 0, 7 };
    normalise (d);

    EXPECT_EQ (d.mask, 0x91);
    EXPECT_EQ (d.root, 11);
    EXPECT_EQ (d.quality, Q::Major);
    EXPECT_EQ (d.intervals, (IntervalSet { 0, 4, 11 }));
    EXPECT_EQ (d.voicing, (std::vector<int> { 0, 7 }));

    d.root = 14;
    normalise (d);
    EXPECT_EQ (d.root, 2);
}

TEST (ChordDictionary, NormaliseKeepsOnlySpellingsTheQualityOffersForPresentIntervals)
{
    struct Case
    {
        IntervalSet intervals;
        Q quality;
        SpellingMap in;
        SpellingMap out;
    };
    // A spelling stays only if its key, reduced to 0-11, is among the intervals and its text is
    // one the quality offers for that interval. In the last case 2 and 14 both reduce to 2, so
    // just one text can remain.
    const Case cases[] {
        { { 0, 3, 4, 7, 10 }, Q::Dominant7, { { 15, "#9" } }, { { 3, "#9" } } }, // key reduced
        { { 0, 4, 7, 10 }, Q::Dominant7, { { 15, "#9" } }, {} },                 // 3 not in the set
        { { 0, 3, 4, 7, 10 }, Q::Dominant7, { { 3, "#11" } }, {} },              // not a choice for 3
        { { 0, 3, 4, 7, 10 }, Q::Dominant7, { { 3, "#9 " } }, {} },              // exact text only
        { { 0, 4, 7, 10 }, Q::Dominant7, { { 4, "3" } }, {} },                   // 4 has no choices
        { { 0, 3, 6, 9 }, Q::Diminished7, { { 9, "bb7" }, { 6, "#11" } }, { { 9, "bb7" }, { 6, "#11" } } },
        { { 0, 4, 7, 9 }, Q::Major, { { 9, "bb7" } }, {} },                        // bb7 only on a dim7
        { { 0, 2, 4, 7 }, Q::Major, { { 2, "9" }, { 14, "2" } }, { { 2, "2" } } }, // the later entry wins
    };

    for (const auto& c : cases)
    {
        ChordDefinition d;
        d.quality = c.quality;
        d.intervals = c.intervals;
        // Only quality, intervals and spelling are set, as the first two decide which spellings
        // stay.
        d.spelling = c.in;
        normalise (d);
        EXPECT_EQ (d.spelling, c.out) << (int) c.intervals.bits();
    }
}

TEST (ChordDictionary, SpacingIsTheAscendingDistinctOffsetsAboveTheLowestNote)
{
    // Unlike the mask, the spacing keeps octaves: 72 stays as 12 above 60, while the second 60 is
    // dropped.
    EXPECT_EQ (spacingOf ({ 67, 60, 64, 72, 60 }), (std::vector<int> { 0, 4, 7, 12 }));
    EXPECT_TRUE (spacingOf ({}).empty());
}

TEST (ChordDictionary, FromReadingOfNotesWithoutAChord)
{
    const std::vector<int> notes { 60, 63, 67 };
    // A reading without a chord gives no root, so the lowest note takes that place. The intervals
    // come from the notes, 0, 3 and 7 above 60, and the quality from the classifier run on them;
    // the mask is 0x01 + 0x08 + 0x80 = 0x89.
    const auto d = ChordDictionary::fromReading (ChordResult {}, notes);

    EXPECT_EQ (d.mask, 0x89);
    EXPECT_EQ (d.root, 0);
    EXPECT_EQ (d.intervals, (IntervalSet { 0, 3, 7 }));
    EXPECT_EQ (d.quality, ChordDetector::analyseQuality ({ 0, 3, 7 }));
    EXPECT_FALSE (d.slash);
    EXPECT_EQ (d.voicing, (std::vector<int> { 0, 3, 7 }));
    EXPECT_TRUE (d.on);
    EXPECT_FALSE (d.session);
    EXPECT_TRUE (d.spelling.empty());
}

TEST (ChordDictionary, FromReadingTakesTheRootRelativeToTheBassAndAFreshId)
{
    const std::vector<int> notes { 64, 67, 72 }; // C/E
    const auto reading = ChordDetector::detect (notes);
    const auto a = ChordDictionary::fromReading (reading, notes);
    const auto b = ChordDictionary::fromReading (reading, notes);

    EXPECT_EQ (a.root, 8); // C is 8 semitones above E
    EXPECT_EQ (a.quality, Q::Major);
    // Intervals count from the root C, whereas the voicing below counts from the bass E: 64, 67,
    // 72 become 0, 3, 8.
    EXPECT_EQ (a.intervals, (IntervalSet { 0, 4, 7 }));
    EXPECT_TRUE (a.slash);
    EXPECT_EQ (a.voicing, (std::vector<int> { 0, 3, 8 }));

    const juce::String hex ("0123456789abcdef");
    // An assertion that stops the test, because the loop below reads all 36 characters.
    ASSERT_EQ (a.id.length(), 36);
    for (int i = 0; i < 36; ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ (a.id[i], '-');
        else
            EXPECT_TRUE (hex.containsChar (a.id[i])) << a.id;
    }
    EXPECT_EQ (a.id[14], '4'); // version 4
    EXPECT_NE (a.id, b.id);

    // The root is found as bass plus stored root, modulo 12: 4 + 8 = 12 gives C, and 9 + 8 = 17
    // gives 5, which is F.
    EXPECT_EQ (ChordDictionary::labelFor (a, 4, 0, 0), "C/E");
    EXPECT_EQ (ChordDictionary::labelFor (a, 9, 0, 0), "F/A"); // the same shape over A
}

TEST (ChordDictionary, AdoptIntoAnEmptyListAddsOneEnabledEntry)
{
    std::vector<ChordDefinition> list;
    // The definition goes in switched off, yet adopting enables it.
    ChordDictionary::adopt (list, makeDefinition ("a", 0x91, 0, Q::Major, { 0, 4, 7 }, false));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (summary (list), "a:on");
}

TEST (ChordDictionary, AdoptMergesByIdOrContentAndLeavesOneEnabledEntryPerMask)
{
    // A function rather than a constant, since adopt changes the list and each case needs a fresh
    // one. Both x and b start enabled on mask 0x91, so the cases also show that adopt puts that
    // right only for the mask it was given.
    const auto base = []
    {
        return std::vector<ChordDefinition> {
            makeDefinition ("x", 0x91, 0, Q::Major, { 0, 4, 7 }),
            makeDefinition ("a", 0x91, 8, Q::Major, { 0, 4, 7 }, false),
            makeDefinition ("other", 0x89, 0, Q::Minor, { 0, 3, 7 }),
            makeDefinition ("b", 0x91, 5, Q::Sus4, { 0, 5, 7 }),
        };
    };

    struct Case
    {
        const char* what;
        ChordDefinition adopted;
        const char* result;
    };
    // The results are compared in list order, so they show position as well as state: a match by
    // id or content keeps the entry's place, and anything else goes to the front. In the second
    // case root 8, Major and {0, 4, 7} equal entry a, so "new" never appears as an id.
    const Case cases[] {
        { "same id replaces in place", makeDefinition ("a", 0x91, 3, Q::Minor, { 0, 3, 7 }), "x:off a:on other:on b:off" },
        { "same content, other id, keeps the entry's id", makeDefinition ("new", 0x91, 8, Q::Major, { 0, 4, 7 }), "x:off a:on other:on b:off" },
        { "new shape goes first", makeDefinition ("new", 0x91, 4, Q::Minor, { 0, 3, 8 }), "new:on x:off a:off other:on b:off" },
        { "other masks untouched", makeDefinition ("n2", 0x49, 0, Q::Diminished, { 0, 3, 6 }), "n2:on x:on a:off other:on b:on" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = base();
        ChordDictionary::adopt (list, c.adopted);
        EXPECT_EQ (summary (list), c.result);
    }
}

TEST (ChordDictionary, AdoptedEntryTakesEveryFieldButItsOwnId)
{
    std::vector<ChordDefinition> list { makeDefinition ("keep", 0x91, 0, Q::Major, { 0, 4, 7 }, false) };
    // Voicing, session and on all differ from the adopted definition, so each one shows whether it
    // was taken over.
    list[0].voicing = { 0, 4, 7 };
    list[0].session = true;

    // An empty id can't match "keep", so this merge has to come about through the content.
    auto adopted = makeDefinition ("", 0x91, 0, Q::Major, { 0, 4, 7 });
    adopted.voicing = { 0, 7, 16 }; // differs only in voicing: still the same content

    ChordDictionary::adopt (list, adopted);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "keep");
    EXPECT_EQ (list[0].voicing, (std::vector<int> { 0, 7, 16 }));
    EXPECT_FALSE (list[0].session);
    EXPECT_TRUE (list[0].on);

    // An entry without an id takes the adopted one's.
    std::vector<ChordDefinition> anonymous { makeDefinition ("", 0x91, 0, Q::Major, { 0, 4, 7 }) };
    ChordDictionary::adopt (anonymous, makeDefinition ("given", 0x91, 0, Q::Major, { 0, 4, 7 }));
    EXPECT_EQ (summary (anonymous), "given:on");

    // The adopted copy is canonical.
    std::vector<ChordDefinition> fresh;
    // The definition passed in breaks canonical form four ways: no bit 0 in the mask, root 13, no
    // quality, and intervals without the root.
    ChordDictionary::adopt (fresh, makeDefinition ("n", 0x90, 13, Q::None, { 4, 7 }));
    EXPECT_EQ (fresh[0].mask, 0x91);
    EXPECT_EQ (fresh[0].root, 1);
    EXPECT_EQ (fresh[0].quality, Q::Major);
    EXPECT_TRUE (fresh[0].intervals.contains (0));
}

TEST (ChordDictionary, LabelOverAnyBass)
{
    auto minor = makeDefinition ("m", 0x89, 9, Q::Minor, { 0, 3, 7 });
    // The mask sets 0, 4, 7 and 10, while the intervals also hold 3. The label's #9 therefore
    // comes from the intervals and their spelling, not from the mask.
    auto dominant = makeDefinition ("d", 0x491, 0, Q::Dominant7, { 0, 3, 4, 7, 10 });
    dominant.spelling = { { 3, "#9" } };

    struct Case
    {
        const ChordDefinition* d;
        bool slash;
        int bass, style, key;
        const char* label;
    };
    // The root's pitch class is the stored root plus the bass: for bass 10, 9 + 10 = 19 gives 7,
    // so Gm/Bb. The dominant has root 0, so its bass is the root and no slash part appears even
    // with slash on. Styles 1 and 2 change the note names, in the root and after the slash alike.
    const Case cases[] {
        { &minor, true, 3, 0, 0, "Cm/Eb" }, // root (9 + 3) - 12 = 0
        { &minor, false, 3, 0, 0, "Cm" },
        { &minor, true, 10, 0, 0, "Gm/Bb" },
        { &minor, false, 22, 0, 0, "Gm" }, // the bass reduces to a pitch class
        { &minor, true, 3, 1, 0, "Dom/Mib" },
        { &minor, true, 3, 0, 16, "Cm/D#" }, // spelled in E minor
        { &dominant, true, 7, 0, 0, "G7(#9)" },
        { &dominant, false, 2, 2, 0, "Re7(#9)" },
    };

    for (const auto& c : cases)
    {
        // A copy, because several cases point at the same definition with different slash
        // settings.
        auto d = *c.d;
        d.slash = c.slash;
        EXPECT_EQ (ChordDictionary::labelFor (d, c.bass, c.style, c.key), c.label) << c.label;
    }
}

TEST (ChordDictionary, DegreeSummaryListsTheIntervalsInOrder)
{
    // The separator isn't ASCII, so it has to go through CharPointer_UTF8; juce::String's plain
    // char constructor expects ASCII text.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    auto d = makeDefinition ("d", 0x491, 0, Q::Dominant7, { 0, 4, 7, 10 });
    EXPECT_EQ (ChordDictionary::degreeSummary (d), juce::StringArray ({ "1", "3", "5", "b7" }).joinIntoString (dot));

    // Interval 3 now stands beside the major third, and the spelling entry settles that it reads
    // b3; the order still follows the semitones.
    d.intervals = { 0, 3, 4, 7, 10 };
    d.spelling = { { 3, "b3" } };
    EXPECT_EQ (ChordDictionary::degreeSummary (d), juce::StringArray ({ "1", "b3", "3", "5", "b7" }).joinIntoString (dot));
}

TEST (ChordDictionary, DefinitionInForceIsTheFirstEnabledWithTheMask)
{
    const std::vector<ChordDefinition> list {
        makeDefinition ("off", 0x91, 0, Q::Major, { 0, 4, 7 }, false),
        makeDefinition ("first", 0x91, 8, Q::Major, { 0, 4, 7 }),
        makeDefinition ("second", 0x91, 5, Q::Sus4, { 0, 5, 7 }),
    };

    // The first entry has the mask but is off, so it is passed over; of the two enabled ones list
    // order decides.
    const auto* d = ChordDictionary::definitionFor (list, 0x91);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->id, "first");
    // The result is no copy, so it is valid only while the list lives and its elements stay where
    // they are.
    EXPECT_EQ (d, &list[1]); // points into the list it was given
    EXPECT_EQ (ChordDictionary::definitionFor (list, 0x89), nullptr);
    // 0 is what maskFor gives for fewer than two pitch classes, so such notes find no definition.
    EXPECT_EQ (ChordDictionary::definitionFor (list, 0), nullptr);
    EXPECT_EQ (ChordDictionary::definitionFor ({}, 0x91), nullptr);
}

// Definitions come back from saved preferences: whatever a damaged file holds, normalise gives a
// canonical definition, normalising again changes nothing, and every text built from it works.
TEST (ChordDictionary, NormaliseMakesAnyStoredDefinitionCanonical)
{
    // A fixed seed makes each run produce the same definitions, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 random (7);
    // Both ends are included: pick (0, 5) takes a remainder of 6 and gives 0 to 5.
    const auto pick = [&random] (int lo, int hi)
    { return lo + (int) (random() % (unsigned) (hi - lo + 1)); };
    // Real spellings mixed with texts that are none: empty, a trailing space, non-ASCII, a long
    // number. There are 20 entries, and pick (0, 19) below has to follow if that changes.
    const char* texts[] { "b9", "b2", "9", "2", "b3", "#9", "11", "4", "#11", "b5", "#5", "b13", "bb7", "13", "6", "", "x", "13 ", "\xc3\xa9", "999999999999" };

    std::vector<ChordDefinition> list;
    for (int i = 0; i < 20000; ++i)
    {
        ChordDefinition d;
        // Just six different ids, so the adopted definitions often meet an entry that already has
        // theirs.
        d.id = juce::String (pick (0, 5));
        d.mask = (std::uint16_t) random();
        d.root = pick (-1000, 1000);
        // The range goes below zero and far up on purpose, so that values which are no quality at
        // all get in; the fromInt check below demands that none of them survives.
        d.quality = (ChordQuality) pick (-3, 40);
        for (int n = pick (0, 8); n > 0; --n)
            d.intervals.insert (pick (-50, 50));
        for (int n = pick (0, 5); n > 0; --n)
            d.spelling[pick (-30, 30)] = juce::String (juce::CharPointer_UTF8 (texts[pick (0, 19)]));
        for (int n = pick (0, 6); n > 0; --n)
            d.voicing.push_back (pick (-20, 60));

        normalise (d);
        SCOPED_TRACE (i);
        ASSERT_TRUE (d.mask & 1u);
        ASSERT_TRUE (d.root >= 0 && d.root < 12);
        ASSERT_TRUE (d.intervals.contains (0));
        ASSERT_NE (ChordQualities::fromInt ((int) d.quality), ChordQuality::None);
        ASSERT_TRUE (std::is_sorted (d.voicing.begin(), d.voicing.end()));
        // adjacent_find sees only equal neighbours, so it proves the offsets distinct because the
        // line before has shown them sorted.
        ASSERT_TRUE (std::adjacent_find (d.voicing.begin(), d.voicing.end()) == d.voicing.end());
        ASSERT_TRUE (d.voicing.empty() || d.voicing.front() >= 0);
        for (const auto& [k, text] : d.spelling)
        {
            ASSERT_TRUE (d.intervals.contains (k) && k >= 0 && k < 12);
            ASSERT_TRUE (ChordDetector::spellingChoices (k, d.quality).contains (text));
        }

        auto again = d;
        normalise (again);
        // sameContent leaves the voicing out, so voicing and mask are compared separately to show
        // that a second pass changes nothing.
        ASSERT_TRUE (ChordDictionary::sameContent (again, d) && again.mask == d.mask && again.voicing == d.voicing);

        // Bass, style and key are also drawn from beyond their usual ranges, and a name must still
        // come out.
        EXPECT_FALSE (ChordDictionary::labelFor (d, pick (-30, 30), pick (-2, 5), pick (-5, 30)).isEmpty());
        EXPECT_FALSE (ChordDictionary::degreeSummary (d).isEmpty());
        if (i % 50 == 0)
            ChordDictionary::adopt (list, d);
    }

    // However many were adopted, each key has at most one enabled definition.
    std::map<std::uint16_t, int> enabledPerMask;
    // Disabled entries add 0 but still create a count for their mask, so a mask may end at 0 and
    // only 2 or more is a failure.
    for (const auto& d : list)
        enabledPerMask[d.mask] += d.on ? 1 : 0;
    for (const auto& [mask, count] : enabledPerMask)
        EXPECT_LE (count, 1) << mask;
}
