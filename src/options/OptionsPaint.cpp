/*
 * Draws the shared pieces of the options pages with plain calls on the graphics context and no
 * state of its own. choiceTile builds on the other two painters, framing a tile with outline and
 * adding selectionRings when it is selected.
 */
#include "options/OptionsPaint.h"

juce::Colour OptionsPaint::withAlpha (juce::uint32 argb, juce::uint8 alpha)
{
    return juce::Colour (argb).withAlpha (alpha);
}

void OptionsPaint::outline (juce::Graphics& g, juce::Rectangle<int> r, float radius)
{
    // The half pixel puts the stroke's centre on pixel centres, so a one-pixel line stays sharp
    // and inside r.
    g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (0, r.getWidth() - 1), (float) juce::jmax (0, r.getHeight() - 1), radius, 1.0f);
}

void OptionsPaint::selectionRings (juce::Graphics& g, juce::Rectangle<float> r, const Theme& theme, juce::Colour ring, float radius)
{
    g.setColour (juce::Colour (theme.bgDeepest));
    // Both rings lie outside r and reach 4 px beyond it, so the caller must leave that room.
    g.drawRoundedRectangle (r.expanded (1.5f), radius + 1.0f, 2.0f);
    g.setColour (ring);
    g.drawRoundedRectangle (r.expanded (3.0f), radius + 2.0f, 2.0f);
}

juce::Rectangle<int> OptionsPaint::choiceTile (juce::Graphics& g, const LookContext& look, juce::Rectangle<int> r, juce::Colour tileColour, const juce::String& label, bool selected)
{
    const auto& theme = look.theme();
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (r.toFloat(), 8.0f);
    g.setColour (juce::Colour (theme.border));
    outline (g, r, 8.0f);

    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    if (w > 2)
    {
        g.setColour (juce::Colour (theme.chromeHairline));
        g.fillRect (x + 1, y + h - 24, w - 2, 1);
    }
    g.setColour (selected ? tileColour : juce::Colour (theme.bgSelected));
    g.fillEllipse ((float) x + 9.0f, (float) (y + h - 15), 6.0f, 6.0f);
    g.setColour (juce::Colour (selected ? theme.textPrimary : theme.textDim));
    g.setFont (look.uiFont (12.0f, selected ? 500 : 400));
    g.drawText (label, x + 22, y + h - 24, juce::jmax (0, w - 31), 24, juce::Justification::centredLeft, false);
    if (selected)
        selectionRings (g, r.toFloat(), theme, tileColour, 8.0f);
    // A 120 by 100 tile leaves 102 by 64, ending 2 px above the hairline.
    return { x + 9, y + 10, juce::jmax (0, w - 18), juce::jmax (36, h) - 36 };
}
