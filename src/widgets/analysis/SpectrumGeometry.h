#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the spectrum draws a frequency and a level, and the small colour and text rules of its
    drawing. Pure functions. [[ any_thread ]]
*/
namespace SpectrumGeometry
{
constexpr float kLowestHz = 20.0f;
constexpr float kHighestHz = 20000.0f;
constexpr float kRangeDb = 90.0f; // the top edge is 0 dB, the bottom edge −90 dB
constexpr float kInset = 3.0f;    // the inner area's margin on every side

/** The highest frequency shown: the Nyquist frequency limited to 21..20000 Hz. */
float topFrequency (double sampleRate) noexcept;

/** A frequency's place 0..1 across the axis from 20 Hz to `top`: "Linear" (2), "Mel" (1), or
    "Log" for any other scale; clamped. */
float position (int scale, float hz, float top) noexcept;

/** A level's height 0..1 over the bottom edge, with a bin's slope tilt: (v + t + 90) / 90
    clamped, and 0 for levels at or below −90 dB. */
float height (float levelDb, float tiltDb) noexcept;

/** `height` of `count` levels, each with its tilt, into `heights`: four at a time, each value
    the one `height` gives to the bit. */
void heights (const float* levelsDb, const float* tiltsDb, float* heights, int count) noexcept;

/** The slope's tilt at a frequency: `slope` dB per octave away from 1 kHz, 0 for a slope under
    0.0001 in size. */
float tilt (float slopeDbPerOctave, float hz) noexcept;

/** Rounds halves to the even neighbour, as the drawing's pixel snapping does. */
float roundEven (float value) noexcept;

/** Multiplies the channels by `gain`, but a gain above 1 only until the brightest channel is
    full; alpha kept. */
juce::Colour brighten (juce::Colour colour, float gain) noexcept;

/** The readout of a peak: the nearest note's letter name and octave, two spaces and the nearest
    whole hertz, "A4  440 Hz"; no note for 0 Hz or less. */
juce::String noteText (float hz);
} // namespace SpectrumGeometry
