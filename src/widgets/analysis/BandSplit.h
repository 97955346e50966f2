#pragma once

#include <juce_core/juce_core.h>

/** Splits a signal into lows, mids and highs with two second-order low-pass sections
    (Q = 1/√2) at 250 Hz and 2500 Hz, run per sample in double precision (transposed direct form
    II), and turns the balance of three band levels into a colour: lows red, mids green, highs
    blue. The multi-band colouring of the oscilloscope and the waveform. [[ message_thread ]]
*/
class BandSplit
{
public:
    static constexpr double kLowCornerHz = 250.0;
    static constexpr double kHighCornerHz = 2500.0;

    /** A biquad section and its two state words; a pass-through until designed. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;

        /** A low-pass with Q = 1/√2 at the corner for the rate; clears the state. */
        void designLowPass (double cornerHz, double sampleRate);

        double process (double x) noexcept
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    struct Bands
    {
        float low = 0.0f, mid = 0.0f, high = 0.0f;
    };

    /** Redesigns both sections for the rate (48000 when not positive) and clears their states,
        only when it moved by more than half a hertz since the last design. True when it did. */
    bool designFor (double sampleRate);

    /** The three bands of one sample: the 250 Hz output, the 2500 Hz output less it, and the
        sample less the 2500 Hz output. The states carry on to the next sample. */
    Bands split (float x) noexcept
    {
        const auto low = (float) lowPass.process (x);
        const auto upper = (float) highPass.process (x);
        return { low, upper - low, x - upper };
    }

    /** The rate the sections were last designed for; 0 before the first design. */
    double designedRate() const noexcept { return rate; }

    /** Opaque ARGB for three non-negative band levels: each share of their sum cubed and
        normalised, mixed (lows to red, mids to green, highs to blue, with a little of each in the
        others) and scaled so the strongest channel is full; black when all three are 0. */
    static juce::uint32 colourOf (float low, float mid, float high) noexcept;

    /** Opaque ARGB from channel levels 0..1, each rounded to a byte (0 at or below 0, 255 at or
        above 1). */
    static juce::uint32 opaque (float red, float green, float blue) noexcept;

    Section lowPass, highPass;

private:
    double rate = 0.0;
};
