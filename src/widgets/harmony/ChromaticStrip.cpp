/*
 * Paints a row of twelve cells, lit for the sounding pitch classes and the root, with names below
 * and a glow around the lit ones. Each paint works out a fresh layout from the current size, and
 * paintGlow reuses it so that halo and cells line up. layoutFor is static and keeps no state, so
 * the owning widget can ask it for the same positions outside painting.
 */
#include "widgets/harmony/ChromaticStrip.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"
#include "music/NoteNames.h"

#include <algorithm>

namespace
{
constexpr int kCells = 12;
constexpr float kCorner = 1.0f;

juce::Colour cellTint (int k)
{
    // C takes the start of a gradient accent, B its end.
    return juce::Colour (WidgetPaint::accent().at ((float) k / 11.0f));
}
} // namespace

ChromaticStrip::ChromaticStrip()
{
    setInterceptsMouseClicks (false, false);
}

ChromaticStrip::Layout ChromaticStrip::layoutFor (int width, int height, bool glowOn)
{
    Layout l;
    // At 393 by 100 with glow, (393 - 33) / 12 gives 30 px wide cells, the names get 22 px, the
    // glow margin 14 and the cells the remaining 64. Very small sizes can make the cell width or
    // height negative, which callers have to test for.
    l.cellWidth = (float) (width - (kCells - 1) * kGap) / (float) kCells;
    l.labelHeight = juce::jmin (juce::roundToInt (0.22f * (float) height), 40);
    if (l.labelHeight < 13)
        l.labelHeight = 12;
    if (glowOn)
    {
        l.glowMargin = juce::jmin (juce::roundToInt (0.14f * (float) height), 24);
        if (l.glowMargin < 5)
            l.glowMargin = 4;
    }
    l.cellHeight = height - l.glowMargin - l.labelHeight;
    return l;
}

bool ChromaticStrip::isLit (int k) const
{
    // The root lights even when it is not among the sounding notes, as in a rootless voicing; -1
    // matches no cell.
    return k == root || std::find (pitchClasses.begin(), pitchClasses.end(), k) != pitchClasses.end();
}

void ChromaticStrip::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int W = getWidth(), H = getHeight();
    const auto layout = layoutFor (W, H, WidgetPaint::glowOn());
    const float cw = layout.cellWidth;
    const float e = (float) layout.glowMargin, ch = (float) layout.cellHeight;

    if (cw > 0.0f && ch > 0.0f)
    {
        for (int k = 0; k < kCells; ++k)
        {
            const bool lit = isLit (k);
            const auto tint = cellTint (k);
            const float x = layout.cellX (k);
            g.setColour (lit ? tint : juce::Colour (theme.bgElevated));
            g.fillRoundedRectangle (x, e, cw, ch, kCorner);
            g.setColour (lit ? tint : juce::Colour (theme.border));
            // Moved in by half a pixel so that the 1 px outline stays inside the cell.
            g.drawRoundedRectangle (x + 0.5f, e + 0.5f, juce::jmax (cw - 1.0f, 0.0f), juce::jmax (ch - 1.0f, 0.0f), kCorner, 1.0f);
        }
        if (WidgetPaint::glowOn())
            paintGlow (g, layout);
    }

    const int lh = layout.labelHeight;
    const float size = juce::jlimit (8.0f, 20.0f, 0.72f * (float) lh);
    g.setFont (LookContext::of (*this).widgetMonoFont (fontFamily, size, 400));
    g.setColour (juce::Colour (theme.textTertiary));
    for (int k = 0; k < kCells; ++k)
        g.drawFittedText (NoteNames::pitchClassInKey (k, nameStyle, keyIndex),
                          juce::Rectangle<int> ((int) layout.cellX (k), H - lh, (int) cw, lh),
                          juce::Justification::centred,
                          1,
                          0.75f);
}

void ChromaticStrip::paintGlow (juce::Graphics& g, const Layout& layout)
{
    const float cw = layout.cellWidth, e = (float) layout.glowMargin, ch = (float) layout.cellHeight;
    juce::Path path;
    juce::RectangleList<int> litCells;
    Bloom::EmitterTint tint (juce::jmax (ch, 1.0f));
    for (int k = 0; k < kCells; ++k)
    {
        if (! isLit (k))
            continue;
        const juce::Rectangle<float> cell (layout.cellX (k), e, cw, ch);
        path.addRoundedRectangle (cell, kCorner);
        // Rounded outwards, so pixels a cell covers in part are kept free of glow too: a cell from
        // 33.5 to 63.5 blocks 33 to 64.
        litCells.add (cell.getSmallestIntegerContainer());
        tint.addRect (cell, cellTint (k));
    }
    if (path.isEmpty())
        return;

    // The glow goes around the cells, never over them.
    juce::Graphics::ScopedSaveState state (g);
    juce::RectangleList<int> around (getLocalBounds());
    around.subtract (litCells);
    g.reduceClipRegion (around);

    halo.area = getLocalBounds();
    halo.feather = juce::jmax (0, juce::roundToInt (0.35f * ch));
    tint.applyTo (halo);
    // One shared tint is used as it is, made opaque; mixed tints fall back to the accent's
    // representative colour.
    const auto colour = tint.hasColour && ! tint.mixed ? juce::Colour (0xFF000000u | tint.firstColour)
                                                       : juce::Colour (WidgetPaint::accent().representative());
    halo.render (g, path, colour, ch, 1.0f);
}
