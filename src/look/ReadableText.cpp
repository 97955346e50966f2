#include "look/ReadableText.h"

#include <cmath>

namespace ReadableText
{
namespace
{
    float linear (juce::uint8 channel)
    {
        const float c = channel / 255.0f;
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

Theme themeOver (const Theme& theme, juce::Colour behind)
{
    if (contrastRatio (juce::Colour (theme.textPrimary), behind) >= kLargeTextContrast)
        return theme;
    auto other = Theme::make (theme.mode == Theme::Mode::dark ? Theme::Mode::light : Theme::Mode::dark, theme.accentPaint);
    other.textPrimary = preferredOn (juce::Colour (other.textPrimary), behind).getARGB();
    return other;
}
} // namespace ReadableText
