/*
 * Picks colours by measured contrast. relativeLuminance feeds contrastRatio, and the other
 * functions compare that ratio with a threshold to keep a preferred colour or replace it. Alpha
 * plays no part in the measurement, so colours are judged as if opaque.
 */
#include "look/ReadableText.h"

#include <cmath>

namespace ReadableText
{
namespace
{
    float linear (juce::uint8 channel)
    {
        const float c = channel / 255.0f;
        // Undoes the sRGB transfer curve, since luminance weights apply to linear light.
        return c <= 0.04045f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
    }
} // namespace

float relativeLuminance (juce::Colour fill)
{
    return 0.2126f * linear (fill.getRed()) + 0.7152f * linear (fill.getGreen()) + 0.0722f * linear (fill.getBlue());
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const float la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

juce::Colour on (juce::Colour fill)
{
    return contrastRatio (juce::Colours::white, fill) >= kLargeTextContrast ? juce::Colours::white : juce::Colour (kDarkText);
}

juce::Colour preferredOn (juce::Colour preferred, juce::Colour fill)
{
    return contrastRatio (preferred, fill) >= kLargeTextContrast ? preferred : on (fill);
}

juce::Colour markOn (juce::Colour accent, juce::Colour surface)
{
    // Black reaches 3:1 on every surface lighter than the luminance where black and white give
    // the same contrast; the search keeps the end that reaches it.
    constexpr float kEqualContrastLuminance = 0.179f;
    const auto opaque = accent.withAlpha ((juce::uint8) 0xFF);
    // Past this test the surface is lighter than 0.179, where black gives at least 0.229 / 0.05 =
    // 4.58, so the search below starts from an end known to reach 3:1.
    if (relativeLuminance (surface) <= kEqualContrastLuminance || contrastRatio (opaque, surface) >= kMarkContrast)
        return accent;

    const auto away = juce::Colours::black;
    float reaching = 1.0f, falling = 0.0f;
    for (int step = 0; step < 16; ++step)
    {
        const float mid = 0.5f * (reaching + falling);
        if (contrastRatio (opaque.interpolatedWith (away, mid), surface) >= kMarkContrast)
            reaching = mid;
        else
            falling = mid;
    }
    // Uses the end that passed, not the last midpoint, which may have failed. Sixteen halvings
    // leave it within 1/65536 of the mix where the contrast is reached.
    return opaque.interpolatedWith (away, reaching).withAlpha (accent.getAlpha());
}

Theme themeOver (const Theme& theme, juce::Colour behind)
{
    if (contrastRatio (juce::Colour (theme.textPrimary), behind) >= kLargeTextContrast)
        return theme;
    auto other = Theme::make (theme.mode == Theme::Mode::dark ? Theme::Mode::light : Theme::Mode::dark, theme.accentPaint);
    other.textPrimary = preferredOn (juce::Colour (other.textPrimary), behind).getARGB();
    return other;
}
} // namespace ReadableText
