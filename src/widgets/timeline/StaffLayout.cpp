/*
 * Turns MIDI notes into staff positions by integer arithmetic on diatonic steps. Notes pass
 * through place() first, which spells and sorts them; accidentalColumns() and displaced() then
 * compare entries of that list, so both need it in ascending step order and return one entry per
 * placed note. Ledger lines are worked out for a single step against the staves that stavesFor()
 * picks.
 */
#include "widgets/timeline/StaffLayout.h"

#include <algorithm>
#include <cstdlib>

namespace StaffLayout
{
const Staff kTrebleStaff { 38, 30, 32, 0xE050, { 38, 35, 39, 36, 33, 37, 34 }, { 34, 37, 33, 36, 32, 35, 31 } };
const Staff kBassStaff { 26, 18, 24, 0xE062, { 24, 21, 25, 22, 19, 23, 20 }, { 20, 23, 19, 22, 18, 21, 17 } };
const Staff kAltoStaff { 32, 24, 28, 0xE05C, { 31, 28, 32, 29, 26, 30, 27 }, { 27, 30, 26, 29, 25, 28, 24 } };

Staves stavesFor (Clef clef)
{
    switch (clef)
    {
        case Clef::treble:
            return { { &kTrebleStaff }, 49, 21 };
        case Clef::bass:
            return { { &kBassStaff }, 35, 7 };
        case Clef::alto:
            return { { &kAltoStaff }, 42, 14 };
        case Clef::grand:
            break;
    }
    return { { &kTrebleStaff, &kBassStaff }, 49, 7 };
}

std::vector<Placed> place (const std::vector<int>& notes, const StaffNotation::Key& key)
{
    std::vector<Placed> placed;
    placed.reserve (notes.size());
    for (const int note : notes)
    {
        const auto spelled = StaffNotation::spell (note, key);
        placed.push_back ({ spelled.letter + StaffNotation::kNumLetters * spelled.octave, spelled.shownAccidental, spelled.accidental });
    }
    // The result no longer follows the order of `notes`; notes on one step keep their incoming
    // order. The neighbour test below finds shared steps only because they now lie side by side.
    std::stable_sort (placed.begin(), placed.end(), [] (const Placed& a, const Placed& b)
                      { return a.step < b.step; });

    // F and F sharp side by side both carry their sign, even the one the key implies.
    const auto shared = [&placed] (size_t i)
    {
        return (i > 0 && placed[i - 1].step == placed[i].step) || (i + 1 < placed.size() && placed[i + 1].step == placed[i].step);
    };
    std::vector<bool> unison (placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        unison[i] = shared (i);
    for (size_t i = 0; i < placed.size(); ++i)
        if (unison[i] && placed[i].shown == -2)
            placed[i].shown = placed[i].alter;
    return placed;
}

std::vector<int> accidentalColumns (const std::vector<Placed>& placed)
{
    constexpr int kClearSteps = 5; // a sign this close below another would touch it
    std::vector<int> column (placed.size(), -1);
    std::vector<int> lastStep; // per column, the step of its most recent sign
    for (size_t k = placed.size(); k-- > 0;)
    {
        if (placed[k].shown == -2)
            continue;
        // With signs on steps 30, 34 and 36, the 36 takes column 0, the 34 is only 2 below it and
        // takes column 1, and the 30 is 6 below the 36, so it returns to column 0.
        size_t c = 0;
        while (c < lastStep.size() && lastStep[c] - placed[k].step <= kClearSteps)
            ++c;
        if (c == lastStep.size())
            lastStep.push_back (placed[k].step);
        else
            lastStep[c] = placed[k].step;
        column[k] = (int) c;
    }
    return column;
}

std::vector<bool> displaced (const std::vector<Placed>& placed)
{
    std::vector<bool> moved (placed.size(), false);
    int previousStep = -1000;
    bool previousMoved = false;
    for (size_t i = 0; i < placed.size(); ++i)
    {
        // Steps 28, 29, 30 give stay, move, stay. A difference of 0 counts too, so the second of
        // two heads on one step moves.
        moved[i] = ! previousMoved && placed[i].step - previousStep < 2;
        previousStep = placed[i].step;
        previousMoved = moved[i];
    }
    return moved;
}

std::vector<int> ledgerSteps (int step, const Staves& staves)
{
    const Staff* nearest = nullptr;
    int best = 0;
    for (const auto* staff : staves.staves)
    {
        const int distance = step > staff->topStep ? step - staff->topStep : (step < staff->bottomStep ? staff->bottomStep - step : 0);
        // On the grand staff step 28 is 2 away from both staves; the strict comparison keeps the
        // treble, listed first.
        if (nearest == nullptr || distance < best)
        {
            nearest = staff;
            best = distance;
        }
    }

    std::vector<int> lines;
    if (nearest == nullptr)
        return lines;
    // Below the treble staff, step 28 gets a line at 28 while step 29, in the space above it, gets
    // none. For a step within the staff neither loop runs.
    for (int s = nearest->bottomStep - 2; s >= step; s -= 2)
        lines.push_back (s);
    for (int s = nearest->topStep + 2; s <= step; s += 2)
        lines.push_back (s);
    return lines;
}
} // namespace StaffLayout
