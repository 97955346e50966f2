#pragma once

#include "music/StaffNotation.h"

#include <array>
#include <vector>

/** Where a staff puts the notes it shows: the staves and their clefs, each note's step and the
    sign it carries, the accidental columns, the heads pushed aside in seconds and the ledger
    lines. Pure arithmetic on diatonic steps: a step is letter (0 C to 6 B) + 7 × octave, so
    middle C (MIDI 60) is step 28. [[ any_thread ]]
*/
namespace StaffLayout
{
/** One five-line staff with its clef and where the key signature's signs sit on it. */
struct Staff
{
    int topStep = 0, bottomStep = 0; // the top and bottom lines
    int clefStep = 0;                // the clef glyph's baseline
    juce::juce_wchar clefGlyph = 0;
    std::array<int, 7> sharpSteps {}, flatSteps {}; // in the order of sharps and of flats
};

extern const Staff kTrebleStaff, kBassStaff, kAltoStaff;

enum class Clef
{
    grand = 0,
    treble = 1,
    bass = 2,
    alto = 3
};

/** The staves of a clef setting, top first, and the steps the height is fitted to. */
struct Staves
{
    std::vector<const Staff*> staves;
    int hi = 0, lo = 0;
};

Staves stavesFor (Clef clef);

/** A note as placed: its step, the sign drawn (-2 none, -1 flat, 0 natural, +1 sharp) and its
    alteration. */
struct Placed
{
    int step = 0;
    int shown = -2;
    int alter = 0;
};

/** The notes spelled in the key and sorted by step; two notes on one step both show their sign. */
std::vector<Placed> place (const std::vector<int>& notes, const StaffNotation::Key& key);

/** Per placed note, the column its sign stands in (0 nearest the heads), -1 without a sign.
    From the highest note down, a sign takes the first column whose last sign lies more than
    5 steps above it. */
std::vector<int> accidentalColumns (const std::vector<Placed>& placed);

/** Per placed note, whether its head moves one head width right: a second above a head that
    stayed put. */
std::vector<bool> displaced (const std::vector<Placed>& placed);

/** The steps of the ledger lines a head at `step` needs, beside its nearest staff (the first
    one on a tie). */
std::vector<int> ledgerSteps (int step, const Staves& staves);
} // namespace StaffLayout
