/*
 * Turns a set of notes into a key that does not depend on transposition, keeps how that key is to
 * be labelled, and builds the label over a given bass. Roots are offsets above the lowest note and
 * intervals are offsets above the root, so one definition serves every transposition. Both
 * fromReading and adopt pass definitions through normalise, and adopt leaves a single entry
 * switched on for the adopted key, which definitionFor then finds.
 */
#include "ChordDictionary.h"

#include "ChordDetector.h"

void normalise (ChordDefinition& d)
{
    // A mask of 0, from fewer than two pitch classes, becomes 1 here, a key maskFor never returns.
    d.mask = (std::uint16_t) (d.mask | 1u);
    d.root = mod12 (d.root);
    d.intervals.insert (0); // the set reduces its members to 0..11 itself

    d.voicing.erase (std::remove_if (d.voicing.begin(), d.voicing.end(), [] (int v)
                                     { return v < 0; }),
                     d.voicing.end());
    std::sort (d.voicing.begin(), d.voicing.end());
    d.voicing.erase (std::unique (d.voicing.begin(), d.voicing.end()), d.voicing.end());

    // Settled before the spellings, because the choices offered below depend on the quality.
    if (ChordQualities::fromInt ((int) d.quality) == ChordQuality::None)
        d.quality = ChordQuality::Major;

    SpellingMap kept;
    for (const auto& [key, text] : d.spelling)
    {
        const auto k = mod12 (key);
        if (d.intervals.contains (k) && ChordDetector::spellingChoices (k, d.quality).contains (text, false))
            kept[k] = text;
    }
    d.spelling = std::move (kept);
}

std::vector<int> spacingOf (const std::vector<int>& notes)
{
    if (notes.empty())
        return {};

    const auto lowest = *std::min_element (notes.begin(), notes.end());
    std::vector<int> offsets;
    offsets.reserve (notes.size());
    for (auto n : notes)
        offsets.push_back (n - lowest);

    std::sort (offsets.begin(), offsets.end());
    offsets.erase (std::unique (offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

namespace ChordDictionary
{
std::uint16_t maskFor (std::span<const int> notes)
{
    if (notes.empty())
        return 0;

    // Measuring from the lowest note makes 64, 67, 72 give offsets 0, 3, 8 and so 1 + 8 + 256 =
    // 265, in any transposition.
    const auto lowest = *std::min_element (notes.begin(), notes.end());
    IntervalSet pcs;
    for (auto n : notes)
        pcs.insert (n - lowest);

    return pcs.size() < 2 ? 0 : pcs.bits();
}

IntervalSet intervalsFor (std::uint16_t mask, int rootOffset)
{
    // Key 265 over root offset 8 turns 0, 3, 8 into 4, 7, 0; inserting 0 covers a root that is not
    // among the notes.
    auto s = IntervalSet::fromBits (mask).rotatedTo (rootOffset);
    s.insert (0);
    return s;
}

ChordDefinition fromReading (const ChordResult& reading, const std::vector<int>& notes)
{
    ChordDefinition d;
    d.id = juce::Uuid().toDashedString(); // JUCE writes the hex digits in lower case
    d.mask = maskFor (notes);

    const auto bassPc = notes.empty() ? 0 : mod12 (*std::min_element (notes.begin(), notes.end()));

    if (! reading.isChord())
    {
        d.root = 0;
        d.intervals = intervalsFor (d.mask, 0);
        d.quality = ChordDetector::analyseQuality (d.intervals);
        d.slash = false;
    }
    else
    {
        // A C chord over E has root 0 and bass 4, stored as mod12 (-4) = 8; labelFor adds the bass
        // back.
        d.root = mod12 (reading.root - bassPc);
        d.quality = reading.quality;
        d.intervals = reading.intervals;
        d.slash = reading.bass >= 0;
    }

    d.voicing = spacingOf (notes);
    d.on = true;
    d.session = false;
    normalise (d);
    return d;
}

bool sameContent (const ChordDefinition& a, const ChordDefinition& b)
{
    return a.root == b.root && a.quality == b.quality && a.intervals == b.intervals && a.slash == b.slash
           && a.spelling == b.spelling;
}

void adopt (std::vector<ChordDefinition>& list, const ChordDefinition& d)
{
    // Working on a copy keeps the values steady even if d refers to an entry of this list.
    auto c = d;
    normalise (c);

    bool replaced = false;
    for (auto& e : list)
    {
        if (e.mask != c.mask)
            continue;

        // Only the first match is overwritten; a later duplicate with the same id or content is
        // switched off but stays in the list.
        const bool matches = ! replaced && ((e.id.isNotEmpty() && e.id == c.id) || sameContent (e, c));
        if (! matches)
        {
            e.on = false;
            continue;
        }

        // Taken before the assignment below overwrites e.id.
        auto id = e.id.isNotEmpty() ? e.id : c.id;
        e = c;
        e.id = std::move (id);
        e.on = true;
        replaced = true;
    }

    if (! replaced)
    {
        c.on = true;
        list.insert (list.begin(), std::move (c));
    }
}

juce::String labelFor (const ChordDefinition& d, int bassPc, int style, int keyIndex)
{
    const auto suffix = ChordDetector::buildSuffix (d.quality, d.intervals, ChordDetector::SuffixStyle::Full, &d.spelling);
    const auto b = mod12 (bassPc);
    const auto rootPc = mod12 (mod12 (d.root) + b);
    // Passing -1 makes buildName leave out the bass part.
    return ChordDetector::buildName (rootPc, suffix, d.slash ? b : -1, style, keyIndex);
}

juce::String degreeSummary (const ChordDefinition& d)
{
    const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    juce::StringArray names;
    for (auto i : d.intervals)
        names.add (ChordDetector::intervalDegreeName (i, d.quality, d.intervals, &d.spelling));
    return names.joinIntoString (separator);
}

const ChordDefinition* definitionFor (std::span<const ChordDefinition> definitions, std::uint16_t mask)
{
    if (mask == 0)
        return nullptr;

    for (const auto& d : definitions)
        if (d.on && d.mask == mask)
            return &d;

    return nullptr;
}
} // namespace ChordDictionary
