#include "music/ChordDetector.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

using Q = ChordQuality;

namespace
{
juce::String namesOf (const std::vector<ChordResult>& readings)
{
    juce::StringArray names;
    for (const auto& r : readings)
        names.add (r.name());
    return names.joinIntoString (" | ");
}

/** The notes of a pitch-class set as one close voicing from `lowest` upward. */
std::vector<int> closeVoicing (unsigned mask, int lowest)
{
    std::vector<int> notes;
    for (int pc = 0; pc < 12; ++pc)
        if ((mask >> pc) & 1u)
            notes.push_back (lowest + pc);
    return notes;
}
} // namespace

TEST (ChordDetector, NoChordBelowTwoPitchClasses)
{
    const std::vector<int> cases[] { {}, { 60 }, { 60, 72 }, { 48, 60, 72, 60 } };
    for (const auto& notes : cases)
    {
        const auto r = ChordDetector::detect (notes);
        EXPECT_EQ (r.root, -1);
        EXPECT_EQ (r.quality, Q::None);
        EXPECT_EQ (r.bass, -1);
        EXPECT_TRUE (r.intervals.empty());
        EXPECT_TRUE (r.name().isEmpty());
        EXPECT_TRUE (r.suffix.isEmpty());
        EXPECT_FALSE (r.isChord());
        EXPECT_TRUE (ChordDetector::detectRanked (notes, 3).empty());
    }
}

TEST (ChordDetector, DetectsTheWorkedExamples)
{
    struct Case
    {
        std::vector<int> notes;
        const char* name;
        int root;
        Q quality;
        int bass;
    };
    const Case cases[] {
        { { 60, 64, 67 }, "C", 0, Q::Major, 60 },
        { { 67, 64, 60 }, "C", 0, Q::Major, 60 }, // order does not matter
        { { 64, 67, 72 }, "C/E", 0, Q::Major, 64 },
        { { 67, 72, 76 }, "C/G", 0, Q::Major, 67 },
        { { 62, 65, 69, 72 }, "Dm7", 2, Q::Minor7, 62 },
        { { 57, 60, 64, 67 }, "Am7", 9, Q::Minor7, 57 },
        { { 60, 64, 67, 69 }, "C6", 0, Q::Major, 60 },
        { { 60, 63, 66, 69 }, "Cdim7", 0, Q::Diminished7, 60 },
        { { 60, 64, 68 }, "Caug", 0, Q::Augmented, 60 },
        { { 60, 62, 67 }, "Csus2", 0, Q::Sus2, 60 },
        { { 60, 65, 67 }, "Csus4", 0, Q::Sus4, 60 },
        { { 60, 67 }, "C5", 0, Q::Power, 60 },
        { { 60, 63, 66, 70 }, "Cm7b5", 0, Q::HalfDiminished7, 60 },
        { { 60, 63, 67, 69 }, "Cm6", 0, Q::Minor, 60 },
        { { 62, 72, 76, 79 }, "C/D", 0, Q::Major, 62 },            // upper triad, no fifth above the bass
        { { 53, 60, 64, 67 }, "Fmaj9(omit 3)", 5, Q::Major7, 53 }, // plausible bass reading with a fifth
        { { 64, 70 }, "C7/E", 0, Q::Dominant7, 64 },               // bare tritone
        { { 60, 66 }, "Ab7/C", 8, Q::Dominant7, 60 },
        { { 60, 61 }, "C(b9)(omit 3)", 0, Q::Major, 60 }, // nothing plausible: the bass reading
        { { 36, 60, 64, 67, 70 }, "C7", 0, Q::Dominant7, 36 },
        { { -12, 4, 7 }, "C", 0, Q::Major, -12 }, // negative notes reduce like any other
    };

    for (const auto& c : cases)
    {
        const auto r = ChordDetector::detect (c.notes);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (r.name(), c.name);
        EXPECT_EQ (r.root, c.root);
        EXPECT_EQ (r.quality, c.quality);
        EXPECT_EQ (r.bass, c.bass);
        EXPECT_TRUE (r.degreeNames.empty());
        EXPECT_TRUE (r.name().startsWith (ChordDetector::buildName (r.root, r.suffix, -1, 0, 0)));
    }
}

TEST (ChordDetector, SlashTriadReadingKeepsOnlyTheTriadTones)
{
    const auto r = ChordDetector::detect ({ 62, 72, 76, 79 });
    EXPECT_EQ (r.intervals, (IntervalSet { 0, 4, 7 }));
    EXPECT_EQ (r.suffix, "");
}

TEST (ChordDetector, RanksAlternativeReadings)
{
    struct Case
    {
        std::vector<int> notes;
        const char* names;
    };
    const Case cases[] {
        { { 60, 64, 67, 70 }, "C7 | Gb7(b9,#11)/C" }, // the tritone substitute
        { { 60, 63, 67, 70 }, "Cm7 | Eb6/C" },
        { { 60, 64, 67, 74 }, "C(add9) | D9sus4/C" },
        { { 60, 64, 67 }, "C" },
        // Two alternatives from other roots, cheapest first; the reading on C itself is shown once.
        { { 60, 62, 64, 67, 69 }, "C6/9 | D9sus4/C | Am7(11)/C" },
        { { 60, 64, 66, 70, 73 }, "C7(b9,#11) | Gb7(#11)/C | Dbm(maj13)/C" },
        { { 50, 53, 57, 60, 64 }, "Dm9 | Fmaj13/D | E7sus4(#5,b9)/D" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (namesOf (ChordDetector::detectRanked (c.notes, 3)), c.names);
        EXPECT_EQ (namesOf (ChordDetector::detectRanked (c.notes, 14)), c.names); // no more readings are plausible
    }

    EXPECT_EQ (namesOf (ChordDetector::detectRanked ({ 60, 64, 67, 70 }, 1)), "C7");
    EXPECT_TRUE (ChordDetector::detectRanked ({ 60, 64, 67, 70 }, 0).empty());
}

TEST (ChordDetector, QualityClassifierAndFilterFollowTheirRules)
{
    struct Case
    {
        IntervalSet s;
        Q quality;
        bool plausible;
    };
    const Case cases[] {
        { { 0, 4, 7, 10 }, Q::Dominant7, true },
        { { 0, 4, 8 }, Q::Augmented, true },
        { { 0, 4, 7, 8 }, Q::Major, false },
        { { 0, 3, 6, 10 }, Q::HalfDiminished7, true },
        { { 0, 3, 6, 11 }, Q::MinorMajor7, true },
        { { 0, 3, 6, 9 }, Q::Diminished7, true },
        { { 0, 5, 7, 11 }, Q::Major7Sus4, true },
        { { 0, 2, 7 }, Q::Sus2, true },
        { { 0, 2, 9 }, Q::Major, false },
        { { 0, 7 }, Q::Power, true },
        { { 0, 10 }, Q::Dominant7, false },
        { { 0, 6, 10 }, Q::Dominant7, true },
        { { 0, 6 }, Q::Major, false },
        { { 0, 1 }, Q::Major, false },
        { { 0, 11 }, Q::Major7, false },
        { { 0, 3, 4, 7 }, Q::Major, false },
        { { 0, 3, 4, 7, 10 }, Q::Dominant7, true },
        { { 0, 4, 5, 7 }, Q::Major, false },
        { { 0, 3, 5, 9 }, Q::Minor, false },
        { { 0, 1, 4, 8, 11 }, Q::Major7, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.s.bits());
        EXPECT_EQ (ChordDetector::analyseQuality (c.s), c.quality);
        EXPECT_EQ (ChordDetector::isPlausible (c.quality, c.s), c.plausible);
    }
}

TEST (ChordDetector, ReadingCostCountsMissingTonesBadBassAndSuffixLength)
{
    // Cm7 over its root: "m7" is two characters, nothing else.
    EXPECT_EQ (ChordDetector::readingCost (Q::Minor7, { 0, 3, 7, 10 }, 0), 2);
    // Eb6 over C: no seventh (3) and "6" (1).
    EXPECT_EQ (ChordDetector::readingCost (Q::Major, { 0, 4, 7, 9 }, 9), 4);
    // A bass a semitone above the root is bad (6); "7" missing its fifth (5).
    EXPECT_EQ (ChordDetector::readingCost (Q::Dominant7, { 0, 4, 10 }, 1), 5 + 6 + 1);
    // A natural eleventh on a dominant chord (10) plus "7(11)".
    EXPECT_EQ (ChordDetector::readingCost (Q::Dominant7, { 0, 4, 5, 7, 10 }, 0), 10 + 5);
}

// Every pitch-class set of two or more notes, in a few voicings: detection always names a chord,
// and the ranked list starts with it, stays within its count, never repeats a name and keeps the
// lowest note as the bass of every reading.
TEST (ChordDetector, RankedReadingsAgreeWithDetectionForEveryPitchClassSet)
{
    std::mt19937 random (20261213);
    int checkedVoicings = 0;

    for (unsigned mask = 1; mask < 4096; ++mask)
    {
        if (IntervalSet::fromBits ((std::uint16_t) mask).size() < 2)
            continue;

        std::vector<std::vector<int>> voicings { closeVoicing (mask, 48) };

        // The same set with a different bass, and spread over octaves in random order.
        auto rotated = closeVoicing (mask, 48);
        rotated.front() += 24;
        voicings.push_back (rotated);

        auto spread = closeVoicing (mask, 36);
        for (auto& n : spread)
            n += 12 * (int) (random() % 3);
        std::shuffle (spread.begin(), spread.end(), random);
        spread.push_back (spread.front()); // a doubled note
        voicings.push_back (spread);

        for (const auto& notes : voicings)
        {
            const auto lowest = *std::min_element (notes.begin(), notes.end());
            const auto single = ChordDetector::detect (notes);
            const auto ranked = ChordDetector::detectRanked (notes, 3);

            SCOPED_TRACE (juce::String (mask) + ": " + single.name());
            ASSERT_TRUE (single.isChord());
            ASSERT_FALSE (single.name().isEmpty());
            EXPECT_EQ (single.bass, lowest);
            EXPECT_TRUE (single.intervals.contains (0));

            ASSERT_FALSE (ranked.empty());
            ASSERT_LE (ranked.size(), 3u);
            EXPECT_EQ (ranked.front().name(), single.name());
            EXPECT_EQ (ranked.front().root, single.root);
            EXPECT_EQ (ranked.front().quality, single.quality);
            EXPECT_EQ (ranked.front().intervals, single.intervals);

            for (size_t i = 0; i < ranked.size(); ++i)
            {
                EXPECT_EQ (ranked[i].bass, lowest);
                EXPECT_TRUE (ranked[i].isChord());
                for (size_t j = i + 1; j < ranked.size(); ++j)
                    EXPECT_NE (ranked[i].name(), ranked[j].name());
            }
            ++checkedVoicings;
        }
    }

    EXPECT_EQ (checkedVoicings, 3 * (4095 - 12));
}

// The alternatives are the plausible readings on the other pitch classes, cheapest first by
// readingCost, as the classifier, the filter and the cost function each say on their own.
TEST (ChordDetector, AlternativesFollowTheCostOfEveryPlausibleRoot)
{
    std::mt19937 random (1213);

    for (unsigned mask = 1; mask < 4096; ++mask)
    {
        const auto all = IntervalSet::fromBits ((std::uint16_t) mask);
        if (all.size() < 2)
            continue;

        auto notes = closeVoicing (mask, 48);
        notes.front() += 12 * (int) (random() % 3); // another bass now and then
        const auto lowest = *std::min_element (notes.begin(), notes.end());
        const auto bassPc = lowest % 12;
        const auto ranked = ChordDetector::detectRanked (notes, 14);
        ASSERT_FALSE (ranked.empty());

        // The score of a root, or -1 when its reading is implausible; the root breaks ties.
        const auto scoreOf = [&] (int root)
        {
            const auto s = all.rotatedTo (root);
            const auto q = ChordDetector::analyseQuality (s);
            if (! ChordDetector::isPlausible (q, s))
                return -1;
            return ChordDetector::readingCost (q, s, bassPc - root) * 12 + (root - bassPc + 12) % 12;
        };

        SCOPED_TRACE (juce::String (mask) + ": " + namesOf (ranked));

        // Past detect()'s reading and the tritone substitute of a dominant one.
        size_t firstAlternative = 1;
        if (ranked.size() > 1 && ranked[0].quality == Q::Dominant7 && ranked[1].root == (ranked[0].root + 6) % 12)
            firstAlternative = 2;

        int previous = -1;
        for (auto i = firstAlternative; i < ranked.size(); ++i)
        {
            const auto& r = ranked[i];
            const auto score = scoreOf (r.root);
            ASSERT_GE (score, 0);
            EXPECT_GT (score, previous);
            EXPECT_EQ (r.intervals, all.rotatedTo (r.root));
            EXPECT_EQ (r.quality, ChordDetector::analyseQuality (r.intervals));
            previous = score;
        }

        // No plausible root is left out, unless a reading on it is already listed.
        for (auto root : all)
        {
            const auto listed = std::any_of (ranked.begin(), ranked.end(), [root] (const ChordResult& r)
                                             { return r.root == root; });
            EXPECT_TRUE (listed || scoreOf (root) < 0) << "root " << root;
        }
    }
}

TEST (ChordDetector, DetectionWritesNoNameUntilOneIsAskedFor)
{
    // Widgets detect on every change of notes and most never show the name: a reading's text is
    // written when asked for, so detection allocates nothing (its tables are built once, first).
    const std::vector<std::vector<int>> voicings { { 60, 64, 67, 70 }, { 52, 60, 67, 71 }, { 66, 70, 73, 76 }, { 40, 55, 60, 64 }, { 60, 61 } };
    for (const auto& notes : voicings)
        ChordDetector::detect (notes);

    for (const auto& notes : voicings)
    {
        ScopedAllocationCount allocations;
        const auto reading = ChordDetector::detect (notes);
        EXPECT_TRUE (reading.isChord());
        EXPECT_EQ (allocations.count(), 0u) << reading.name();
    }

    EXPECT_EQ (ChordDetector::detect (voicings[1]).name(), "Cmaj7/E");
    EXPECT_EQ (ChordDetector::detect (voicings[2]).name(), "Gb7");
}
