/*
 * Converts amplitudes to decibels and decibels to a bar fraction or text, with comparisons written
 * so that NaN takes the low branch.
 */
#include "widgets/analysis/MeterLevel.h"

#include <cmath>

namespace MeterLevel
{
float fraction (double db) noexcept
{
    // −15 dB gives 45 / 60 = 0.75.
    const auto t = (db - kEmptyDb) / -kEmptyDb;
    return t > 0.0 ? (float) juce::jmin (1.0, t) : 0.0f;
}

double amplitudeDb (double amplitude) noexcept
{
    return amplitude > 0.0 ? juce::jmax (kSilenceDb, 20.0 * std::log10 (amplitude)) : kSilenceDb;
}

juce::String text (double db)
{
    if (! (db > kFloorDb))
        return juce::String::fromUTF8 ("-\xe2\x88\x9e");
    return juce::String (db, 1);
}
} // namespace MeterLevel
