/*
 * Designs the two low-pass sections whose differences form the three bands, and turns band levels
 * into a packed colour. `designFor` has to run before `split` gives real bands, as an undesigned
 * section passes its input through. The colour functions are static and use none of the filter
 * state.
 */
#include "widgets/analysis/BandSplit.h"

#include "widgets/analysis/FrameUnits.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kSqrtTwo = 1.41421356; // α = sin (w0) / (2 Q) with Q = 1/√2
constexpr double kRateTolerance = 0.5;  // Hz a rate may drift before the sections are redesigned
constexpr float kTiny = 1.0e-9f;        // keeps the shares finite in silence

juce::uint32 toByte (float value) noexcept
{
    // Negated so that NaN also gives 0 and does not reach lround.
    if (! (value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return (juce::uint32) std::lround (value * 255.0f);
}
} // namespace

void BandSplit::Section::designLowPass (double cornerHz, double sampleRate)
{
    const auto w0 = juce::MathConstants<double>::twoPi * cornerHz / sampleRate;
    const auto alpha = std::sin (w0) / kSqrtTwo;
    const auto a0 = 1.0 + alpha;
    const auto cosine = std::cos (w0);
    b0 = (1.0 - cosine) / 2.0 / a0;
    b1 = (1.0 - cosine) / a0;
    b2 = b0;
    a1 = -2.0 * cosine / a0;
    a2 = (1.0 - alpha) / a0;
    z1 = z2 = 0.0;
}

bool BandSplit::designFor (double sampleRate)
{
    if (! (std::abs (sampleRate - rate) > kRateTolerance))
        return false;

    const auto fs = FrameUnits::usableRate (sampleRate);
    lowPass.designLowPass (kLowCornerHz, fs);
    highPass.designLowPass (kHighCornerHz, fs);
    // Keeps the rate as given, not the fallback: −1 designs for 48000 once, and the next −1 counts
    // as unchanged, so the filter states survive.
    rate = sampleRate;
    return true;
}

juce::uint32 BandSplit::colourOf (float low, float mid, float high) noexcept
{
    const auto total = low + mid + high + kTiny;
    const auto cube = [] (float v)
    { return v * v * v; };
    // Cubing favours the strongest band: levels 0.5, 0.25, 0.25 become shares 0.8, 0.1, 0.1, which
    // end as the bytes 255, 66, 57.
    auto l = cube (low / total), m = cube (mid / total), h = cube (high / total);
    const auto cubes = l + m + h + kTiny;
    l /= cubes;
    m /= cubes;
    h /= cubes;

    auto red = l + 0.15f * m + 0.1f * h;
    auto green = m + 0.1f * l + 0.35f * h;
    auto blue = h + 0.08f * l + 0.2f * m;
    const auto strongest = std::max ({ red, green, blue });
    if (strongest > 1.0e-6f)
    {
        red /= strongest;
        green /= strongest;
        blue /= strongest;
    }
    return opaque (red, green, blue);
}

juce::uint32 BandSplit::opaque (float red, float green, float blue) noexcept
{
    return 0xFF000000u | (toByte (red) << 16) | (toByte (green) << 8) | toByte (blue);
}
