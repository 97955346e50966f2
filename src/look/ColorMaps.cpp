/*
 * Turns a map index and a position into an opaque-table or theme-based colour, packed as ARGB.
 * sample() sends indices 1 to 5 to interp(), which blends between neighbouring stops of a fixed
 * table, and the rest to accentRamp(), which works its colours out anew on each call. Both clamp
 * the position first, so out-of-range input lands on an end colour. The order of names() and the
 * case numbers in sample() match by position alone, so a new map needs an entry in both.
 */
#include "look/ColorMaps.h"

#include "look/WidgetPaint.h"

#include <juce_graphics/juce_graphics.h>

namespace ColorMaps
{
namespace
{
    // The tables list stops by ascending position, from 0 to 1; interp() relies on that order to
    // find the right pair.
    struct Stop
    {
        float pos;
        juce::uint8 r, g, b;
    };

    constexpr Stop kMagma[] { { 0.0f, 0x00, 0x00, 0x04 }, { 0.25f, 0x50, 0x12, 0x7B }, { 0.5f, 0xB6, 0x36, 0x79 }, { 0.75f, 0xFC, 0x89, 0x61 }, { 1.0f, 0xFC, 0xFD, 0xBF } };
    constexpr Stop kViridis[] { { 0.0f, 0x44, 0x01, 0x54 }, { 0.25f, 0x3B, 0x52, 0x8B }, { 0.5f, 0x21, 0x91, 0x8C }, { 0.75f, 0x5E, 0xC9, 0x62 }, { 1.0f, 0xFD, 0xE7, 0x25 } };
    constexpr Stop kIce[] { { 0.0f, 0x00, 0x00, 0x00 }, { 0.4f, 0x0C, 0x28, 0x6E }, { 0.7f, 0x20, 0x8C, 0xDC }, { 1.0f, 0xE0, 0xF8, 0xFF } };
    constexpr Stop kMono[] { { 0.0f, 0x00, 0x00, 0x00 }, { 1.0f, 0xFF, 0xFF, 0xFF } };
    constexpr Stop kNeon[] { { 0.0f, 0x26, 0x08, 0x4C }, { 0.3f, 0x80, 0x1C, 0xA8 }, { 0.55f, 0xDB, 0x30, 0x98 }, { 0.8f, 0xF9, 0x3C, 0x48 }, { 1.0f, 0xFF, 0x8E, 0x3A } };

    constexpr float kAccentMid = 0.6f; // where the accent ramp reaches the accent itself

    float clamp01 (float t)
    {
        return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // NaN reads as 0
    }

    juce::Colour colourOf (const Stop& s)
    {
        return juce::Colour (s.r, s.g, s.b);
    }

    juce::uint32 interp (const Stop* stops, int count, float t)
    {
        t = clamp01 (t);

        if (stops[0].pos >= t)
            return colourOf (stops[0]).getARGB();

        for (int i = 1; i < count; ++i)
        {
            if (stops[i].pos >= t)
            {
                // The pair around t sets the blend: kIce at 0.55 lies between 0.4 and 0.7, so the
                // span is 0.3 and the fraction 0.5. The lower limit keeps the division finite.
                const auto span = juce::jmax (stops[i].pos - stops[i - 1].pos, 0.000001f);
                return colourOf (stops[i - 1]).interpolatedWith (colourOf (stops[i]), (t - stops[i - 1].pos) / span).getARGB();
            }
        }

        return colourOf (stops[count - 1]).getARGB();
    }

    juce::uint32 accentRamp (float t, const Theme& theme)
    {
        t = clamp01 (t);
        const juce::Colour low (theme.bgDeepest);
        // The accent is sampled at the same t, so with a gradient accent this middle colour itself
        // shifts along the ramp.
        const juce::Colour mid (WidgetPaint::accent (theme.accentPaint).at (t));

        // Both halves meet at the accent: 0.3 is halfway from the background, 0.6 is the accent
        // itself and 0.8 is halfway to white.
        if (t < kAccentMid)
            return low.interpolatedWith (mid, t / kAccentMid).getARGB();

        return mid.interpolatedWith (juce::Colours::white, (t - kAccentMid) / (1.0f - kAccentMid)).getARGB();
    }
} // namespace

const juce::StringArray& names()
{
    static const juce::StringArray list { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" };
    return list;
}

juce::uint32 sample (int index, float t, const Theme& theme)
{
    switch (index)
    {
        case 1:
            return interp (kMagma, (int) std::size (kMagma), t);
        case 2:
            return interp (kViridis, (int) std::size (kViridis), t);
        case 3:
            return interp (kIce, (int) std::size (kIce), t);
        case 4:
            return interp (kMono, (int) std::size (kMono), t);
        case 5:
            return interp (kNeon, (int) std::size (kNeon), t);
        default:
            return accentRamp (t, theme);
    }
}
} // namespace ColorMaps
