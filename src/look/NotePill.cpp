/*
 * Paints one pill in three layers: a fill, a one-pixel border and a centred label. A lit pill
 * draws all three from one accent colour, sampled at its position and made fainter for fill and
 * border.
 */
#include "look/NotePill.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

juce::Font NotePill::fontFor (const LookContext& look, const juce::String& family, int height)
{
    // Half the height, within limits: 40 gives 20, while heights under 18 stay at 9.
    const float size = juce::jlimit (9.0f, 30.0f, 0.5f * (float) height);
    return look.widgetMonoFont (family, size, 500);
}

void NotePill::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth(), h = getHeight();
    const juce::Colour c (WidgetPaint::accent (theme.accentPaint).at (position));

    g.setColour (lit ? c.withAlpha ((juce::uint8) 0x24) : juce::Colour (theme.bgElevated));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 1.0f);
    g.setColour (lit ? c.withAlpha ((juce::uint8) 0x66) : juce::Colour (theme.border));
    // The half-pixel inset keeps the stroke inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 1.0f, 1.0f);

    g.setColour (lit ? c : juce::Colour (theme.textSecondary));
    g.setFont (fontFor (LookContext::of (*this), fontFamily, h));
    g.drawText (label, 0, 0, w, h, juce::Justification::centred, true);
}
