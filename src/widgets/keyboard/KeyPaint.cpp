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

namespace
{
    // Rounded values enter sign-extended, as 64-bit integers.
    juce::uint64 rounded (float v)
    {
        return (juce::uint64) (juce::int64) juce::roundToInt (v);
    }
} // namespace

juce::uint64 geometryKey (juce::uint64 h, int width, int height, float keyWidth, float scale, int rangeStart, int rangeEnd)
{
    auto k = fold (h, ((juce::uint64) (juce::uint32) width << 32) | (juce::uint32) height);
    k = fold (k, rounded (keyWidth * 64.0f));
    k = fold (k, rounded (scale * 100.0f));
    return fold (k, ((juce::uint64) (juce::int64) rangeStart << 8) | (juce::uint64) (juce::int64) rangeEnd);
}

juce::uint64 shadowImageKey (const ShadowKeyInputs& in)
{
    const auto k = geometryKey (in.notesHash, in.width, in.height, in.keyWidth, in.scale, in.rangeStart, in.rangeEnd);
    return fold (k, rounded (in.blackCorner * 64.0f));
}

float centrePosition (float keyX, float keyWidth, float componentWidth)
{
    const auto half = componentWidth / 2.0f;
    if (half <= 0.0f)
        return 0.0f;
    return juce::jlimit (-1.0f, 1.0f, (keyX + keyWidth / 2.0f - half) / half);
}

float perspectiveShift (float keyX, float keyWidth, float componentWidth, bool down)
{
    const auto p = centrePosition (keyX, keyWidth, componentWidth);
    const auto shift = p * 0.26f * keyWidth;
    auto a = std::abs (shift * (down ? 0.88f : 1.0f));
    const auto m = 0.1f * keyWidth;
    // The side face beyond a tenth of the width is whole pixels, so its edge stays sharp.
    if (a > m)
        a = m + std::round (a - m);
    return p < 0.0f ? -a : a;
}

float photoLipTop (float top, float width, float length, bool down)
{
    const auto bottomStrip = juce::jmax (0.01f * length, 0.75f);
    // A pressed key sinks, so less of its front shows.
    const auto lip = juce::jmin (0.85f * width, 0.135f * length) * (down ? 0.84f : 1.0f);
    return top + length - bottomStrip - lip;
}

const juce::Image& photoGrain()
{
    static const juce::Image grain = []
    {
        juce::Image image (juce::Image::ARGB, 128, 128, true);
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        juce::uint64 state = 0x5EED;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                state = state * 0x5DEECE66Dull + 0xB;
                // Bits 16..47 of the state: its low bits repeat with short periods.
                const auto u = (double) (juce::uint32) (state >> 16) * 0x1.0p-32;
                const auto v = 2.0 * juce::jmin (u, 0.99999988) - 1.0;
                const auto alpha = (juce::uint8) juce::roundToInt (std::abs (v) * 255.0);
                const auto level = v > 0.0 ? alpha : (juce::uint8) 0;
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (x, y));
                pixel->setARGB (alpha, level, level, level); // premultiplied: white scales with alpha
            }
        return image;
    }();
    return grain;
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
