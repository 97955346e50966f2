#pragma once

#include <juce_core/juce_core.h>

/** The level scale of the VU and loudness meters: a dB value placed linearly between −60 dB
    (empty) and 0 dBFS (full), and the way a reading is written. [[ any_thread ]]
*/
namespace MeterLevel
{
inline constexpr double kEmptyDb = -60.0;    // the bottom of the scale
inline constexpr double kSilenceDb = -100.0; // what a measurement of silence reads
inline constexpr double kFloorDb = -120.0;   // no reading yet, shown as "-∞"

/** Where a level lies on the scale, 0 (−60 dB or lower) to 1 (0 dBFS or higher); 0 for NaN. */
float fraction (double db) noexcept;

/** dB of a linear amplitude, floored at −100; −100 for an amplitude that is not above 0. */
double amplitudeDb (double amplitude) noexcept;

/** A reading with one decimal, or "-∞" at or below −120 (and for NaN). */
juce::String text (double db);
} // namespace MeterLevel
