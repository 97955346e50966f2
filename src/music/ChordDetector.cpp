#include "ChordDetector.h"

#include "NoteNames.h"

#include <array>
#include <cstring>

namespace
{
using Q = ChordQuality;
using namespace ChordQualities;

/** The default degree texts, built once so that handing one out costs no allocation. */
struct DegreeTexts
{
    const juce::String root { "1" }, flatNine { "b9" }, nine { "9" }, two { "2" }, sharpNine { "#9" },
        flatThree { "b3" }, three { "3" }, eleven { "11" }, four { "4" }, flatFive { "b5" },
        sharpEleven { "#11" }, five { "5" }, sharpFive { "#5" }, doubleFlatSeven { "bb7" },
        thirteen { "13" }, six { "6" }, flatSeven { "b7" }, seven { "7" };
};

const DegreeTexts& degreeTexts()
{
    static const DegreeTexts texts;
    return texts;
}

// Rows of the plausibility filter for qualities 2..9: does interval 8, or 6, count as a tension
// beside a major seventh? Any other quality counts both.
constexpr bool kEightIsTension[ChordQualities::kNumQualities] { 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
constexpr bool kSixIsTension[ChordQualities::kNumQualities] { 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1 };

/** Lowest note and pitch-class set of a note list, found without sorting or allocating. */
struct NoteSummary
{
    int lowest = 0;
    std::uint16_t pitchClasses = 0;
    int numPitchClasses = 0;
};

NoteSummary summarise (std::span<const int> notes)
{
    NoteSummary s;
    s.lowest = notes.empty() ? 0 : notes[0];
    for (auto n : notes)
    {
        s.lowest = juce::jmin (s.lowest, n);
        s.pitchClasses = (std::uint16_t) (s.pitchClasses | (1u << mod12 (n)));
    }
    s.numPitchClasses = IntervalSet::fromBits (s.pitchClasses).size();
    return s;
}

/** One reading before any text is built for it. */
struct Reading
{
    int root = 0;
    Q quality = Q::None;
    IntervalSet intervals;
};

/** The pitch-class names detection uses (letter names in C major), built once and handed out
    by reference. */
const juce::String& letterName (int pc)
{
    static const auto names = []
    {
        std::array<juce::String, 12> result;
        for (int i = 0; i < 12; ++i)
            result[(size_t) i] = NoteNames::pitchClassInKey (i, NoteNames::kLetters, 0);
        return result;
    }();
    return names[(size_t) mod12 (pc)];
}

juce::String suffixOf (const Reading& reading);

/** A reading's name as UTF-8 bytes on the stack: root name, suffix, then "/" and the bass name
    when the bass differs from the root. Letter names in C major, as ChordResult::name() writes
    them; lets the ranked readings compare names without allocating any. */
struct NameText
{
    // Always enough: a default suffix has at most 48 literal pieces of at most 8 bytes, and
    // letter names take at most 2 bytes.
    static constexpr int kCapacity = 512;

    NameText() = default;

    NameText (const Reading& reading, int bassNote)
    {
        bool fits = append (letterName (reading.root)) && append (suffixOf (reading));

        const auto bassPc = mod12 (bassNote);
        if (bassPc != reading.root)
            fits = fits && append ("/", 1) && append (letterName (bassPc));

        jassertquiet (fits);
    }

    bool operator== (const NameText& other) const
    {
        return numBytes == other.numBytes && std::memcmp (bytes, other.bytes, (size_t) numBytes) == 0;
    }

    bool append (const juce::String& text) { return append (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); }

    bool append (const char* text, int size)
    {
        if (size > kCapacity - numBytes)
            return false;
        std::memcpy (bytes + numBytes, text, (size_t) size);
        numBytes += size;
        return true;
    }

    char bytes[kCapacity];
    int numBytes = 0;
};

/** A reading as a result; its name is written only when asked for. */
ChordResult makeReading (const Reading& reading, int bassNote)
{
    ChordResult r;
    r.root = reading.root;
    r.quality = reading.quality;
    r.intervals = reading.intervals;
    r.bass = bassNote;
    r.suffix = suffixOf (reading); // shares the table's string
    return r;
}

struct Candidate
{
    int score = 0;
    int root = 0;
    IntervalSet intervals;
    Q quality = Q::None;
};

/** The part of a reading's cost that the bass adds: a bass a semitone above the root, on a
    tritone beside a perfect fifth, on a sharp fifth outside an augmented chord, or on a minor
    third under a major third. */
int bassCost (Q q, IntervalSet s, int bassInterval)
{
    const auto x = mod12 (bassInterval);
    const bool badBass = x == 1 || (x == 6 && hasPerfectFifth (q)) || (x == 8 && q != Q::Augmented)
                         || (x == 3 && s.contains (4));
    return badBass ? 6 : 0;
}

/** How every interval set holding its root (0) reads: its quality, whether that reading is
    plausible, and its cost over its own root. Measured once, so that weighing a candidate root
    is a look-up rather than a walk through the suffix rules. */
class SetReadings
{
public:
    struct Entry
    {
        Q quality = Q::None;
        bool plausible = false;
        std::int16_t cost = 0; // readingCost with the bass on the root
        juce::String suffix;   // the full suffix of the quality over the set
    };

    static const Entry& of (IntervalSet s)
    {
        jassert (s.contains (0));
        return instance().entries[s.bits() >> 1];
    }

private:
    SetReadings()
    {
        for (std::uint16_t upper = 0; upper < kNumEntries; ++upper)
        {
            const auto s = IntervalSet::fromBits ((std::uint16_t) ((upper << 1) | 1));
            const auto q = ChordDetector::analyseQuality (s);
            entries[upper] = { q, ChordDetector::isPlausible (q, s), (std::int16_t) ChordDetector::readingCost (q, s, 0), ChordDetector::buildSuffix (q, s) };
        }
    }

    static const SetReadings& instance()
    {
        static const SetReadings readings;
        return readings;
    }

    static constexpr int kNumEntries = 1 << (IntervalSet::kNumIntervals - 1);
    Entry entries[kNumEntries];
};

/** The plausible readings rooted on the pitch classes of the set (the bass pitch class b only
    when includeBass), in ascending pitch-class order. Returns their count. */
int collectCandidates (std::uint16_t pitchClasses, int b, bool includeBass, Candidate (&out)[12])
{
    const auto all = IntervalSet::fromBits (pitchClasses);
    int count = 0;

    for (auto c : all)
    {
        if (c == b && ! includeBass)
            continue;

        const auto s = all.rotatedTo (c);
        const auto& reading = SetReadings::of (s);
        if (! reading.plausible)
            continue;

        // Ties are impossible: the last term differs between roots.
        const auto bassInterval = mod12 (b - c);
        const auto score = (reading.cost + bassCost (reading.quality, s, bassInterval)) * 12 + mod12 (c - b);
        out[count++] = { score, c, s, reading.quality };
    }
    return count;
}

juce::String suffixOf (const Reading& reading)
{
    // Every reading detection makes holds its root and has the quality its set reads as; the
    // check keeps any other reading correct.
    if (reading.intervals.contains (0))
        if (const auto& entry = SetReadings::of (reading.intervals); entry.quality == reading.quality)
            return entry.suffix;

    return ChordSuffix::compose (reading.quality, reading.intervals, ChordDetector::SuffixStyle::Full, nullptr).toString();
}
} // namespace

namespace ChordDetector
{
//==============================================================================
IntervalSet chordToneSet (ChordQuality quality)
{
    switch (quality)
    {
        case Q::Minor:
            return { 0, 3, 7 };
        case Q::Diminished:
            return { 0, 3, 6 };
        case Q::Augmented:
            return { 0, 4, 8 };
        case Q::Dominant7:
            return { 0, 4, 7, 10 };
        case Q::Major7:
            return { 0, 4, 7, 11 };
        case Q::Minor7:
            return { 0, 3, 7, 10 };
        case Q::MinorMajor7:
            return { 0, 3, 7, 11 };
        case Q::Diminished7:
            return { 0, 3, 6, 9 };
        case Q::HalfDiminished7:
            return { 0, 3, 6, 10 };
        case Q::Sus2:
            return { 0, 2, 7 };
        case Q::Sus4:
            return { 0, 5, 7 };
        case Q::Dominant7Sus4:
            return { 0, 5, 7, 10 };
        case Q::Major7Sus4:
            return { 0, 5, 7, 11 };
        case Q::Power:
            return { 0, 7 };
        case Q::Major:
        case Q::None:
        default:
            return { 0, 4, 7 };
    }
}

std::vector<int> getChordTones (ChordQuality quality)
{
    const auto tones = chordToneSet (quality);
    return { tones.begin(), tones.end() };
}

juce::String qualitySuffix (ChordQuality quality)
{
    return buildSuffix (quality, chordToneSet (quality), SuffixStyle::Full, nullptr);
}

juce::String intervalDegreeName (int interval, ChordQuality quality, IntervalSet s, const SpellingMap* spelling)
{
    const auto& t = degreeTexts();
    const auto i = mod12 (interval);

    // Intervals 0, 4, 7, 10 and 11 have one spelling only.
    switch (i)
    {
        case 0:
            return t.root;
        case 4:
            return t.three;
        case 7:
            return t.five;
        case 10:
            return t.flatSeven;
        case 11:
            return t.seven;
        default:
            break;
    }

    if (spelling != nullptr)
    {
        const auto it = spelling->find (i);
        if (it != spelling->end())
            return it->second;
    }

    switch (i)
    {
        case 1:
            return t.flatNine;
        case 2:
            return s.contains (3) || s.contains (4) || s.contains (5) ? t.nine : t.two;
        case 3:
            return s.contains (4) ? t.sharpNine : t.flatThree;
        case 5:
            return s.contains (3) || s.contains (4) ? t.eleven : t.four;
        case 6:
            return hasFlatFifth (quality) ? t.flatFive : t.sharpEleven;
        case 8:
            return t.sharpFive;
        case 9:
            if (quality == Q::Diminished7)
                return t.doubleFlatSeven;
            return s.contains (10) || s.contains (11) ? t.thirteen : t.six;
        default:
            break;
    }

    jassertfalse;
    return {};
}

juce::String intervalDegreeName (int interval, ChordQuality quality, const SpellingMap* spelling)
{
    return intervalDegreeName (interval, quality, chordToneSet (quality), spelling);
}

juce::StringArray spellingChoices (int interval, ChordQuality quality)
{
    juce::StringArray choices;
    switch (mod12 (interval))
    {
        case 1:
            choices.addArray ({ "b9", "b2" });
            break;
        case 2:
            choices.addArray ({ "9", "2" });
            break;
        case 3:
            choices.addArray ({ "b3", "#9" });
            break;
        case 5:
            choices.addArray ({ "11", "4" });
            break;
        case 6:
            choices.addArray ({ "#11", "b5" });
            break;
        case 8:
            choices.addArray ({ "#5", "b13" });
            break;
        case 9:
            if (quality == Q::Diminished7)
                choices.add ("bb7");
            choices.addArray ({ "13", "6" });
            break;
        default:
            return choices;
    }

    const auto current = choices.indexOf (intervalDegreeName (interval, quality, nullptr));
    if (current > 0)
        choices.move (current, 0);

    return choices;
}

//==============================================================================
juce::String buildSuffix (ChordQuality quality, IntervalSet intervals, SuffixStyle style, const SpellingMap* spelling)
{
    return ChordSuffix::compose (quality, intervals, style, spelling).toString();
}

juce::String buildName (int rootPc, const juce::String& suffix, int bassPc, int style, int keyIndex)
{
    auto name = NoteNames::pitchClassInKey (rootPc, style, keyIndex) + suffix;
    if (bassPc >= 0 && bassPc != rootPc)
        name << "/" << NoteNames::pitchClassInKey (bassPc, style, keyIndex);
    return name;
}

juce::String nameInKey (const ChordResult& reading, int style, int keyIndex)
{
    if (! reading.isChord())
        return {};

    return buildName (reading.root, reading.suffix, reading.bassPitchClass(), style, keyIndex);
}

//==============================================================================
ChordQuality analyseQuality (IntervalSet s)
{
    const auto has = [s] (int x)
    { return s.contains (x); };

    if (has (4))
    {
        if (has (10))
            return Q::Dominant7;
        if (has (11))
            return Q::Major7;
        if (has (8) && ! has (7))
            return Q::Augmented;
        return Q::Major;
    }

    if (has (3))
    {
        if (! has (6) || has (7))
        {
            if (has (10))
                return Q::Minor7;
            if (has (11))
                return Q::MinorMajor7;
            return Q::Minor;
        }

        if (has (10))
            return Q::HalfDiminished7;
        if (has (11))
            return Q::MinorMajor7;
        if (has (9))
            return Q::Diminished7;
        return Q::Diminished;
    }

    if (has (5))
    {
        if (has (11))
            return Q::Major7Sus4;
        if (has (10))
            return Q::Dominant7Sus4;
        return Q::Sus4;
    }

    if (has (2) && ! has (10) && ! has (11))
        return s.isSubsetOf ({ 0, 2, 7 }) ? Q::Sus2 : Q::Major;

    if (has (10))
        return Q::Dominant7;
    if (has (11))
        return Q::Major7;
    if (s.size() <= 2 && has (7))
        return Q::Power;
    return Q::Major;
}

bool isPlausible (ChordQuality q, IntervalSet s)
{
    const auto has = [s] (int x)
    { return s.contains (x); };
    const bool perfectFifth = hasPerfectFifth (q);
    const bool seventh = has (10) || has (11);
    const auto qi = index (q) >= 0 && index (q) < kNumQualities ? index (q) : index (Q::None);

    if (has (6) && perfectFifth && ! seventh && ! has (7))
        return false;
    if (has (8) && q != Q::Augmented && ! seventh)
        return false;
    if (has (1) && ! seventh)
        return false;
    if (has (1) && has (3) && ! has (4))
        return false;
    if (has (11) && ! has (3) && ! has (4) && ! has (5) && ! has (7))
        return false;
    if (has (5) && has (6) && perfectFifth)
        return false;

    // A dominant seventh without a third needs a tritone to be heard as one.
    if (q == Q::Dominant7 && ! has (3) && ! has (4) && (s.bits() & s.rotatedTo (6).bits()) == 0)
        return false;

    if (has (11))
    {
        const int tensions = (has (8) && kEightIsTension[qi] ? 1 : 0) + (has (1) ? 1 : 0)
                             + (has (3) && has (4) ? 1 : 0) + (has (6) && kSixIsTension[qi] ? 1 : 0);
        if (tensions > 1)
            return false;
    }

    if (has (4) && has (5) && ! has (10))
        return false;
    if (has (3) && has (4) && ! has (10))
        return false;
    if (has (3) && ! has (4) && has (8) && q != Q::Augmented)
        return false;

    if (has (6) && has (8) && ! has (7))
    {
        if (! has (4))
            return false;
        if (seventh)
            return true;
    }
    else if (seventh)
    {
        return true;
    }

    // No seventh from here on.
    if (has (9) && has (5) && (has (3) || has (4)))
        return false;
    if (has (3) || has (4))
        return true;

    return s.isSubsetOf ({ 0, 2, 7 }) || s.isSubsetOf ({ 0, 5, 7 });
}

int readingCost (ChordQuality q, IntervalSet s, int bassInterval)
{
    const auto has = [s] (int x)
    { return s.contains (x); };
    const auto x = mod12 (bassInterval);

    const auto missingTones = IntervalSet::fromBits ((std::uint16_t) (chordToneSet (q).bits() & ~s.bits())).size();
    int cost = 5 * missingTones;

    if (! has (10) && ! has (11))
        cost += 3;
    if (has (7) && has (8))
        cost += 4;
    if (has (4) && has (10) && has (5))
        cost += 10;

    return cost + bassCost (q, s, x) + ChordSuffix::defaultLength (q, s);
}

//==============================================================================
namespace
{
    /** What detect() and detectRanked() both need of a note list: its summary, and the candidate
        readings on every pitch class, measured once and only when asked for. */
    struct Analysis
    {
        explicit Analysis (std::span<const int> notesIn)
            : notes (notesIn)
            , summary (summarise (notesIn))
            , b (mod12 (summary.lowest))
            , all (IntervalSet::fromBits (summary.pitchClasses))
        {
        }

        bool isChord() const { return notes.size() >= 2 && summary.numPitchClasses >= 2; }

        /** The candidates on every pitch class of the set, the bass's included. */
        void collect()
        {
            if (numCandidates < 0)
                numCandidates = collectCandidates (summary.pitchClasses, b, true, candidates);
        }

        std::span<const int> notes;
        NoteSummary summary;
        int b = 0;
        IntervalSet all;
        Candidate candidates[12];
        int numCandidates = -1; // not collected yet
    };

    Reading chooseReading (Analysis& a)
    {
        const auto b = a.b;
        const auto& all = a.all;

        const auto sb = all.rotatedTo (b);
        const auto& overBassReading = SetReadings::of (sb);
        const auto qb = overBassReading.quality;
        const auto plausibleOverBass = overBassReading.plausible;
        const Reading overBass { b, qb, sb };

        // A plain chord over its own root.
        if (plausibleOverBass && (sb.contains (3) || sb.contains (4)))
        {
            auto tones = chordToneSet (qb);
            if (acceptsAddedSixth (qb))
                tones.insert (9);
            if (sb.isSubsetOf (tones))
                return overBass;
        }

        // A major or minor triad over a foreign bass, rooted on the lowest of its own notes.
        if (a.summary.numPitchClasses == 4)
        {
            int lowestUpper = 0;
            bool haveUpper = false;
            for (auto n : a.notes)
            {
                if (mod12 (n) != b && (! haveUpper || n < lowestUpper))
                {
                    lowestUpper = n;
                    haveUpper = true;
                }
            }

            const auto r = mod12 (lowestUpper);
            auto upper = all;
            upper.erase (b);
            const auto fromR = upper.rotatedTo (r);
            const auto triad = fromR == IntervalSet { 0, 4, 7 }   ? Q::Major
                               : fromR == IntervalSet { 0, 3, 7 } ? Q::Minor
                                                                  : Q::None;

            if (triad != Q::None)
            {
                const Reading slashTriad { r, triad, chordToneSet (triad) };

                if (plausibleOverBass)
                    return sb.contains (7) ? overBass : slashTriad;

                if (! SetReadings::of (all.rotatedTo (r)).plausible)
                    return slashTriad;
            }
            else if (plausibleOverBass)
            {
                return overBass;
            }
        }
        else if (plausibleOverBass)
        {
            return overBass;
        }

        // Every other pitch class as the root; the cheapest plausible reading wins.
        a.collect();
        const Candidate* best = nullptr;
        for (int i = 0; i < a.numCandidates; ++i)
            if (a.candidates[i].root != b && (best == nullptr || a.candidates[i].score < best->score))
                best = &a.candidates[i];

        if (best != nullptr)
            return { best->root, best->quality, best->intervals };

        // A bare tritone reads as the dominant seventh a major third below the bass (E and Bb: C7/E).
        if (a.summary.numPitchClasses == 2 && all.contains (b + 6))
            return { mod12 (b - 4), Q::Dominant7, { 0, 4, 10 } };

        return overBass;
    }
} // namespace

ChordResult detect (std::span<const int> notes)
{
    Analysis analysis (notes);
    if (! analysis.isChord())
        return {};

    return makeReading (chooseReading (analysis), analysis.summary.lowest);
}

std::vector<ChordResult> detectRanked (std::span<const int> notes, int maxCount)
{
    constexpr int kMaxRanked = 14; // detect's reading, its substitute, the twelve roots
    std::vector<ChordResult> readings;

    Analysis analysis (notes);
    if (! analysis.isChord() || maxCount <= 0)
        return readings;

    const auto bassNote = analysis.summary.lowest;
    const auto first = chooseReading (analysis);

    readings.reserve ((size_t) juce::jlimit (2, kMaxRanked, maxCount));
    readings.push_back (makeReading (first, bassNote));
    if ((int) readings.size() >= maxCount)
        return readings;

    analysis.collect();
    auto& candidates = analysis.candidates;
    const auto numCandidates = analysis.numCandidates;
    // Insertion sort: at most twelve entries, and scores never tie.
    for (int i = 1; i < numCandidates; ++i)
        for (int j = i; j > 0 && candidates[j - 1].score > candidates[j].score; --j)
            std::swap (candidates[j - 1], candidates[j]);

    // Names are compared as bytes on the stack, before any reading is added.
    NameText names[kMaxRanked] { NameText (first, bassNote) };
    int numNames = 1;

    // Adds a reading unless one of the same name is there.
    const auto addUnlessNamed = [&] (const Reading& reading)
    {
        const NameText text (reading, bassNote);
        if (std::find (names, names + numNames, text) != names + numNames)
            return;

        names[numNames++] = text;
        readings.push_back (makeReading (reading, bassNote));
    };

    // The tritone substitute of a dominant reading; its root counts as present even when unplayed.
    if (first.quality == Q::Dominant7)
    {
        const auto r2 = mod12 (first.root + 6);
        auto s2 = analysis.all.rotatedTo (r2);
        s2.insert (0);
        const auto q2 = analyseQuality (s2);
        if (isPlausible (q2, s2))
            addUnlessNamed ({ r2, q2, s2 });
    }

    for (int i = 0; i < numCandidates && (int) readings.size() < maxCount; ++i)
        addUnlessNamed ({ candidates[i].root, candidates[i].quality, candidates[i].intervals });

    return readings;
}
} // namespace ChordDetector
