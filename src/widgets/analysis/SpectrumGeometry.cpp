/*
 * Turns frequencies, levels and colours into the numbers, colours and text that a spectrum drawing
 * needs. Frequencies and levels come out as fractions from 0 to 1, which the caller scales to its
 * own width and height. `topFrequency` gives the upper end of the axis that `position` expects,
 * and `tilt` gives the decibels that `height` and `heights` add to a level. Nothing is kept
 * between calls, and axis and level input that is not finite ends as an edge value rather than
 * spreading into the drawing.
 */
#include "widgets/analysis/SpectrumGeometry.h"

#include "look/fx/FloatLanes.h"

#include <bit>
#include <cmath>
#include <limits>

namespace SpectrumGeometry
{
namespace
{
    // One hertz above `kLowestHz`, so the axis always has some width and the divisors in
    // `position` stay above zero for a top from `topFrequency`.
    constexpr float kSpectrumMinTop = 21.0f;
    constexpr float kSpectrumTiltPivotHz = 1000.0f;
    constexpr float kSpectrumNoSlope = 0.0001f;

    float mel (float hz) noexcept
    {
        return 2595.0f * std::log10 (1.0f + hz / 700.0f);
    }
} // namespace

float topFrequency (double sampleRate) noexcept
{
    const auto nyquist = (float) (sampleRate / 2.0);
    return std::isfinite (nyquist) ? juce::jlimit (kSpectrumMinTop, kHighestHz, nyquist) : kSpectrumMinTop;
}

float position (int scale, float hz, float top) noexcept
{
    float t = 0.0f;
    if (scale == 2)
        t = (hz - kLowestHz) / (top - kLowestHz);
    else if (scale == 1)
        t = (mel (hz) - mel (kLowestHz)) / (mel (top) - mel (kLowestHz));
    else
        t = (std::log (hz) - std::log (kLowestHz)) / (std::log (top) - std::log (kLowestHz));
    // A division that gives no finite number lands on the left edge.
    return std::isfinite (t) ? juce::jlimit (0.0f, 1.0f, t) : 0.0f;
}

float height (float levelDb, float tiltDb) noexcept
{
    // Written as a negated comparison so that a level that is not a number also returns 0.
    if (! (levelDb > -kRangeDb))
        return 0.0f;
    // A level of −45 dB without tilt gives (−45 + 0 + 90) / 90 = 0.5.
    const auto h = (levelDb + tiltDb + kRangeDb) / kRangeDb;
    return std::isfinite (h) ? juce::jlimit (0.0f, 1.0f, h) : 0.0f;
}

void heights (const float* levelsDb, const float* tiltsDb, float* heights, int count) noexcept
{
    using namespace FloatLanes;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
    {
        const auto level = load (levelsDb + i);
        const auto h = (level + load (tiltsDb + i) + kRangeDb) / kRangeDb;
        // As `height`: 0 for a level on the bottom edge or below, and where h is not finite
        // (its magnitude's bits above the largest float's, which a lane not a number's are too).
        const auto finite = ((Ints) h & std::numeric_limits<std::int32_t>::max()) <= std::bit_cast<std::int32_t> (std::numeric_limits<float>::max());
        store (heights + i, select ((level > -kRangeDb) & finite, clamp (h, 0.0f, 1.0f), splat (0.0f)));
    }
    // The last one to three values, too few to fill the lanes.
    for (; i < count; ++i)
        heights[i] = height (levelsDb[i], tiltsDb[i]);
}

float tilt (float slope, float hz) noexcept
{
    if (! (std::abs (slope) >= kSpectrumNoSlope))
        return 0.0f;
    // The floor of 1 Hz keeps the logarithm finite for a bin at 0 Hz. A slope of 3 at 4000 Hz
    // gives 3 * log2 (4) = 6 dB.
    return slope * std::log2 (juce::jmax (hz, 1.0f) / kSpectrumTiltPivotHz);
}

float roundEven (float value) noexcept
{
    // Follows the current rounding mode, which by default takes 2.5 to 2 and 3.5 to 4.
    return std::nearbyint (value);
}

juce::Colour brighten (juce::Colour colour, float gain) noexcept
{
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    const auto top = juce::jmax (r, g, b);
    // With a brightest channel of 0.8 and a gain of 1.45, k is 1 / 0.8 = 1.25, so the hue holds
    // instead of one channel clipping. Near black the division is skipped.
    const auto k = top > 0.000001f && 1.0f / top < gain ? 1.0f / top : gain;
    const auto byte = [k] (float channel)
    { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, channel * k) * 255.0f); };
    return juce::Colour (byte (r), byte (g), byte (b), colour.getAlpha());
}

juce::String noteText (float hz)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    juce::String note;
    if (hz > 0.0f)
    {
        // 440 Hz gives 69: 69 % 12 = 9 picks "A" and 69 / 12 - 1 = 4 is the octave. The second
        // modulo keeps the index within the table for negative numbers.
        const auto midi = std::lround (12.0 * std::log2 ((double) hz / 440.0) + 69.0);
        note = juce::String (names[((midi % 12) + 12) % 12]) + juce::String (midi / 12 - 1);
    }
    return note + "  " + juce::String ((juce::int64) std::llround (hz)) + " Hz";
}
} // namespace SpectrumGeometry
