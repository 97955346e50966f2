#include "widgets/keyboard/KeyPaint.h"

#include <cmath>

namespace KeyPaint
{
float liftedAlpha (float alpha)
{
    const auto rest = 1.0f - juce::jlimit (0.0f, 1.0f, alpha);
    return 1.0f - rest * rest;
}

juce::Colour lifted (juce::Colour colour)
{
    const auto a = liftedAlpha (colour.getFloatAlpha());
    // Bytes as everywhere in the look: 0 and 1 exact, rounded in between.
    const auto byte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
    return colour.withAlpha ((juce::uint8) byte);
}

int edgeLineWidth (float keyWidth)
{
    return juce::jlimit (1, 3, juce::roundToInt (0.045f * keyWidth));
}

int shadowRadius (float keyWidth)
{
    return juce::jmax (juce::roundToInt (0.3f * keyWidth), 2);
}

int shadowOffset (float keyWidth)
{
    return juce::jmax (juce::roundToInt (0.08f * keyWidth), 1);
}

juce::uint64 shadowImageKey (const ShadowKeyInputs& in)
{
    // Rounded values enter sign-extended, as 64-bit integers.
    const auto rounded = [] (float v)
    { return (juce::uint64) (juce::int64) juce::roundToInt (v); };
    auto k = (((juce::uint64) (juce::uint32) in.width << 32) | (juce::uint32) in.height) ^ in.notesHash;
    k *= kHashPrime;
    k = fold (k, rounded (in.keyWidth * 64.0f));
    k = fold (k, rounded (in.scale * 100.0f));
    k = fold (k, ((juce::uint64) (juce::int64) in.rangeStart << 8) | (juce::uint64) (juce::int64) in.rangeEnd);
    k = fold (k, rounded (in.blackCorner * 64.0f));
    return k;
}

float perceivedBrightness (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

LabelSize labelSize (float kw, float keyInset, float blackWidthProportion, float bw)
{
    // Labels grow with the keys but stay readable and never crowd a wide key.
    const auto cap = 0.62f * kw < 8.0f ? 8.0f : juce::jmin (0.62f * kw, 22.0f);
    // 0.85: room on either side of the widest label.
    const auto fit = [&] (float avail)
    { return avail > 0.0f ? juce::jmin (avail / (0.85f * bw) * 100.0f, cap) : 0.0f; };
    const auto sizeW = fit (kw - 2.0f - 2.0f * keyInset);
    const auto sizeB = fit (blackWidthProportion * kw - 2.0f);
    if (juce::jmin (sizeW, sizeB) < 8.0f)
        return { sizeW, false };
    return { juce::jmin (sizeW, sizeB), true };
}

float octaveLabelSize (float keyWidth)
{
    return juce::jlimit (8.0f, 26.0f, 0.6f * keyWidth);
}
} // namespace KeyPaint
