// The staff's drawing: label, lines, clefs, key signature, ledger lines, glow, heads and signs.

#include "widgets/timeline/MusicStaffWidget.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The theme colours the staff paints with, read in one place. */
struct StaffColours
{
    juce::Colour ink, label;
};

StaffColours staffColours (const Theme& theme)
{
    return { juce::Colour (theme.textPrimary), juce::Colour (theme.textSecondary) };
}

// SMuFL code points.
constexpr juce::juce_wchar kNoteheadWhole = 0xE0A2;
constexpr juce::juce_wchar kFlat = 0xE260, kNatural = 0xE261, kSharp = 0xE262;

constexpr int kInset = 8;                 // px around the drawing
// All staff geometry counts in steps, a step being one line-to-space move, so a font of 8 steps
// matches the line spacing.
constexpr float kEmPerStep = 8.0f;        // a SMuFL em is four staff spaces, a space two steps
constexpr float kClefScale = 0.82f;       // clefs a little smaller than the notes' font
constexpr float kSignatureGap = 6.0f;     // steps from the clef to the first sign
constexpr float kSignatureSpacing = 1.7f; // steps between signature signs
constexpr float kColumnWidth = 2.8f;      // steps per accidental column
constexpr float kLedgerOverhang = 1.2f;   // steps a ledger line reaches past the head

juce::String glyphText (juce::juce_wchar glyph) { return juce::String::charToString (glyph); }

/** A glyph set as one line of text with its baseline origin at (x, y), at sub-pixel positions
    so the glow around it lines up. */
void drawGlyph (juce::Graphics& g, const juce::Font& font, juce::juce_wchar glyph, float x, float y)
{
    juce::GlyphArrangement layout;
    layout.addLineOfText (font, glyphText (glyph), x, y);
    layout.draw (g);
}

// The outline sits with its baseline origin at (0, 0); callers translate it to where the glyph is
// drawn.
juce::Path glyphOutline (const juce::Font& font, juce::juce_wchar glyph)
{
    juce::GlyphArrangement layout;
    layout.addLineOfText (font, glyphText (glyph), 0.0f, 0.0f);
    juce::Path outline;
    layout.createPath (outline);
    return outline;
}

// Negative is flat, 0 natural, positive sharp. The "no sign" value -2 would come out as a flat, so
// callers filter it first.
juce::juce_wchar accidentalGlyph (int shown) { return shown < 0 ? kFlat : (shown == 0 ? kNatural : kSharp); }
} // namespace

juce::Font MusicStaffWidget::musicFont (float emSize) const
{
    return HarmoFonts::music (emSize, staffFont);
}

juce::Rectangle<float> MusicStaffWidget::glyphBox (const juce::Font& font, juce::juce_wchar glyph)
{
    // JUCE's layout boxes are the font's line boxes, not the ink: the outline gives the glyph's.
    return glyphOutline (font, glyph).getBounds();
}

void MusicStaffWidget::paint (juce::Graphics& g)
{
    const auto colours = staffColours (lookContext().theme());
    const auto& key = StaffNotation::key (keyIndex);

    const float w = (float) std::max (0, getWidth() - 2 * kInset);
    const float h = (float) std::max (0, getHeight() - 2 * kInset);
    // Cleared on each paint so that a hidden key label leaves no stale bounds behind.
    keyLabelBounds = {};
    float top = (float) kInset;
    float avail = h;

    if (staffShowKey)
    {
        // 8% of the height within 18 to 64: a height of 400 gives a 32 px row and a font of about
        // 23. The row is capped at the height, so what remains for the staff can't go negative.
        const float labelSize = juce::jlimit (18.0f, 64.0f, 0.08f * h);
        const float labelH = std::min (h, (float) juce::roundToInt (labelSize));
        const auto text = "Key: " + keyName (keyIndex);
        const float fontSize = 0.72f * labelSize;
        const auto font = LookContext::of (*this).widgetFont (fontFamily, fontSize, 500);
        g.setFont (font);
        g.setColour (colours.label);
        g.drawText (text, juce::Rectangle<float> ((float) kInset, (float) kInset, w, labelH), juce::Justification::centredLeft, false);
        const float tw = font.getStringWidthFloat (text);
        // The text's width plus 12 px, cut to the drawing's width.
        keyLabelBounds = { kInset, kInset, juce::jlimit (0, (int) w, juce::roundToInt (tw) + 12), (int) labelH };
        top = labelH + (float) kInset;
        avail = h - labelH;
    }

    const auto staves = StaffLayout::stavesFor (staffClef);
    // Pixels per step, which scales everything below. 400 px over 20 steps would be 20 and is held
    // to 13; the floor of 2 can make the staff taller than the room it has.
    const float s = juce::jlimit (2.0f, 13.0f, avail / (float) (staves.hi - staves.lo));
    const auto notesFont = musicFont (kEmPerStep * s);
    const auto clefFont = musicFont (kClefScale * kEmPerStep * s);
    const auto head = glyphBox (notesFont, kNoteheadWhole);
    const float nw = head.getWidth();
    // The ink's vertical centre relative to the baseline. Subtracting it from a step's y centres
    // the head on that step.
    const float yc = head.getY() + head.getHeight() / 2.0f;

    const float x0 = 2.0f * s + (float) kInset;
    const float x1 = w + (float) kInset;
    // Centres the staff in the spare height: 20 steps at 13 px in 400 px leave 70 above. With no
    // spare height it starts at the top and runs over the bottom.
    const float yTop = top + std::max (0.0f, (avail - (float) (staves.hi - staves.lo) * s) / 2.0f);
    // Steps count upwards and pixels downwards, so the highest step lands on yTop.
    const auto y = [&] (int step)
    { return (float) (staves.hi - step) * s + yTop; };
    const float lt = std::max (1.0f, 0.18f * s);

    g.setColour (colours.ink);
    for (const auto* staff : staves.staves)
        for (int step = staff->bottomStep; step <= staff->topStep; step += 2)
            g.drawLine (x0, y (step), x1, y (step), lt);

    // Relies on at least one staff, listed from top to bottom, so the end lines span them all. The
    // left one is thicker when it joins several staves.
    const float spanTop = y (staves.staves.front()->topStep);
    const float spanBottom = y (staves.staves.back()->bottomStep);
    g.drawLine (x0, spanTop, x0, spanBottom, staves.staves.size() > 1 ? 1.6f * lt : lt);
    g.drawLine (x1, spanTop, x1, spanBottom, lt);

    const float clefX = x0 + 1.5f * s;
    for (const auto* staff : staves.staves)
        drawGlyph (g, clefFont, staff->clefGlyph, clefX, y (staff->clefStep));

    // The sign of fifths picks sharps or flats and its size the count: -3 draws the first three
    // entries of flatSteps on each staff.
    const int signs = std::abs (key.fifths);
    for (int i = 0; i < signs; ++i)
    {
        const float x = clefX + kSignatureGap * s + kSignatureSpacing * s * (float) i;
        for (const auto* staff : staves.staves)
            drawGlyph (g, notesFont, key.fifths > 0 ? kSharp : kFlat, x, y (key.fifths > 0 ? staff->sharpSteps[(size_t) i] : staff->flatSteps[(size_t) i]));
    }

    // Heads normally stand 10.4 steps in from the right edge. A long signature pushes them on:
    // seven signs need 6 + 11.9 + 3 = 20.9 steps after the clef, which in a narrow widget can pass
    // the staff's end.
    const float noteX = std::max (x1 - 10.4f * s, clefX + kSignatureGap * s + kSignatureSpacing * s * (float) signs + 3.0f * s);
    // The columns and displacements are read by the index of the placed note, so the three lists
    // must keep the same order.
    const auto placed = StaffLayout::place (notes, key);
    const auto columns = StaffLayout::accidentalColumns (placed);
    const auto moved = StaffLayout::displaced (placed);

    struct Head
    {
        float x, y;
        int step;
    };
    std::vector<Head> heads;
    // A displaced head moves right by exactly one head width, so it stands beside the undisplaced
    // ones.
    heads.reserve (placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        heads.push_back ({ noteX + (moved[i] ? nw : 0.0f), y (placed[i].step), placed[i].step });

    // Ledger lines follow each head's own x, so a displaced head carries its lines with it.
    for (const auto& h0 : heads)
        for (const int step : StaffLayout::ledgerSteps (h0.step, staves))
            g.drawLine (h0.x + head.getX() - kLedgerOverhang * s, y (step), h0.x + head.getRight() + kLedgerOverhang * s, y (step), lt);

    const auto colourOf = [&] (int step)
    {
        if (! staffAccentNotes)
            return colours.ink;
        // Height picks the accent: the lowest step of the range takes its start, the highest its
        // end, and steps outside are clamped.
        const float t = juce::jlimit (0.0f, 1.0f, (float) (step - staves.lo) / (float) (staves.hi - staves.lo));
        return juce::Colour (WidgetPaint::accent().at (t)).withAlpha (1.0f);
    };
    // Column 0 is 2.8 steps left of the notes, column 1 is 5.6. It counts from noteX, so a
    // displaced head doesn't shift its sign.
    const auto columnX = [&] (int column)
    { return noteX - kColumnWidth * s * (float) (column + 1); };

    // The check for heads also guards the placed.front() call below.
    if (staffAccentNotes && WidgetPaint::glowOn() && ! heads.empty())
    {
        // All glyphs gather in one path, so the halo is rendered once for the whole chord while
        // the tint records a colour per glyph box.
        juce::Path outline;
        Bloom::EmitterTint tint (std::max (1.0f, nw));
        const auto addGlyph = [&] (juce::juce_wchar glyph, float gx, float gy, int step)
        {
            outline.addPath (glyphOutline (notesFont, glyph), juce::AffineTransform::translation (gx, gy));
            tint.addRect (MusicStaffWidget::glyphBox (notesFont, glyph).translated (gx, gy), colourOf (step));
        };
        // These positions must match the drawing loops at the end, or the glow slips away from its
        // glyphs.
        for (const auto& h0 : heads)
            addGlyph (kNoteheadWhole, h0.x, h0.y - yc, h0.step);
        for (size_t i = 0; i < placed.size(); ++i)
            if (placed[i].shown != -2)
                addGlyph (accidentalGlyph (placed[i].shown), columnX (columns[i]), y (placed[i].step), placed[i].step);

        halo.area = getLocalBounds();
        halo.feather = 0;
        tint.applyTo (halo);
        // Mixed tints pass the first note's colour; a single one passes its own, with alpha forced
        // to opaque.
        const auto glowColour = tint.mixed ? colourOf (placed.front().step) : juce::Colour (0xFF000000 | tint.firstColour);
        halo.render (g, outline, glowColour, nw, 1.0f);
    }

    // Heads and signs are drawn after the halo so they lie on top of its glow.
    for (const auto& h0 : heads)
    {
        g.setColour (colourOf (h0.step));
        drawGlyph (g, notesFont, kNoteheadWhole, h0.x, h0.y - yc);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].shown != -2)
        {
            g.setColour (colourOf (placed[i].step));
            drawGlyph (g, notesFont, accidentalGlyph (placed[i].shown), columnX (columns[i]), y (placed[i].step));
        }
}
