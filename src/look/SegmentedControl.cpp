/*
 * Draws a row of equal segments with one selected, and changes the selection on a mouse release.
 * segmentAt turns a horizontal position into an index for both clicks and tooltips. paint draws
 * the shared faceplate and sets the font, then hands over to paintInset, whose selection fills its
 * cell, or paintFloating, whose selection is a separate rounded block.
 */
#include "look/SegmentedControl.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ReadableText.h"

namespace
{
// Text on the accent-filled selection is dark whatever the mode, while it reads there.
constexpr juce::uint32 kOnAccentText = 0xFF0A0A0C;

void drawLabel (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
{
    g.drawText (text, juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h), juce::Justification::centred, true);
}
} // namespace

juce::String SegmentedControl::tipAt (float x) const
{
    const int index = segmentAt (x);
    // Tips may be fewer than segments, or there may be no segment at all (-1); both give an empty
    // tip.
    return index >= 0 && index < segmentTips.size() ? segmentTips[index] : juce::String();
}

juce::String SegmentedControl::getTooltip()
{
    return tipAt ((float) getMouseXYRelative().x);
}

int SegmentedControl::segmentAt (float x) const
{
    const int n = segments.size();
    if (n == 0)
        return -1;
    const float segmentWidth = (float) getWidth() / (float) n;
    const float raw = segmentWidth > 0.0f ? x / segmentWidth : 0.0f;
    if (! (raw >= 0.0f)) // negative or NaN
        return 0;
    // Tested before the cast, as a float too large for an int has no defined conversion. With
    // three segments over 300 pixels, x = 250 gives 2.5 and so segment 2; x = 300 gives 3 and is
    // held to 2.
    if (raw >= (float) n)
        return n - 1;
    return juce::jlimit (0, n - 1, (int) raw);
}

void SegmentedControl::mouseUp (const juce::MouseEvent& e)
{
    const int index = segmentAt (e.position.x);
    // The release position decides, wherever the press began. Releasing on the selected segment
    // does not call onChange.
    if (index < 0 || index == selectedIndex)
        return;
    selectedIndex = index;
    repaint();
    // Called after the index is stored, so a callback that reads the control finds the new
    // selection.
    if (onChange)
        onChange (selectedIndex);
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (theme.faceplate));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);
    g.setColour (juce::Colour (theme.faceplateBorder));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 4.0f, 1.0f);

    const int n = segments.size();
    if (n == 0)
        return;

    g.setFont (monoLabels ? LookContext::of (*this).uiMonoFont (11.5f, 500) : LookContext::of (*this).uiFont (12.5f, 500));
    if (insetSelection)
        paintInset (g, n);
    else
        paintFloating (g, n);
}

void SegmentedControl::paintInset (juce::Graphics& g, int n)
{
    const auto& theme = LookContext::of (*this).theme();
    // Leaves one pixel on each side for the faceplate border.
    const float iw = (float) juce::jmax (getWidth() - 2, 0), ih = (float) juce::jmax (getHeight() - 2, 0);
    const float sw = iw / (float) n;
    // The accent selection sits on the faceplate, which is as light as a white accent.
    const auto selection = accentSelection ? ReadableText::markOn (juce::Colour (theme.accent), juce::Colour (theme.faceplate)) : juce::Colour (theme.segActive);

    for (int i = 0; i < n; ++i)
    {
        const float x = 1.0f + (float) i * sw;
        const bool selected = i == selectedIndex;
        if (selected)
        {
            const bool first = i == 0, last = i == n - 1;
            juce::Path p;
            // Only the outer corners are rounded: the first segment's left pair and the last one's
            // right pair. A middle segment is square, and a lone one is rounded all round.
            p.addRoundedRectangle (x, 1.0f, sw, ih, 3.0f, 3.0f, first, last, first, last);
            g.setColour (selection);
            g.fillPath (p);
        }
        if (i < n - 1)
        {
            g.setColour (juce::Colour (theme.chromeDivider));
            // The divider straddles the boundary, so a selected next segment, painted later,
            // covers its right half.
            g.fillRect (x + sw - 0.5f, 2.0f, 1.0f, ih - 2.0f);
        }
        // The text is checked against the selection as adjusted by markOn, not the raw accent,
        // because that is the colour behind it.
        const auto text = ! selected        ? juce::Colour (theme.textDim)
                          : accentSelection ? ReadableText::preferredOn (juce::Colour (kOnAccentText), selection)
                                            : juce::Colour (theme.textPrimary);
        g.setColour (text);
        drawLabel (g, segments[i], x, 1.0f, sw, ih);
    }
}

void SegmentedControl::paintFloating (juce::Graphics& g, int n)
{
    const auto& theme = LookContext::of (*this).theme();
    const float iw = (float) juce::jmax (getWidth() - 6, 0), ih = (float) juce::jmax (getHeight() - 6, 0);
    // A width of 306 leaves 300 inside the margins, so three segments are 100 wide and start at 3,
    // 103 and 203.
    const float sw = iw / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const float x = 3.0f + (float) i * sw;
        const bool selected = i == selectedIndex;
        if (selected)
        {
            g.setColour (juce::Colour (theme.segActive));
            // Half a pixel off each side leaves the block clear of its cell's edges; the clamps
            // stop tiny sizes going negative.
            g.fillRoundedRectangle (x + 0.5f, 3.5f, juce::jmax (sw - 1.0f, 0.0f), juce::jmax (ih - 1.0f, 0.0f), 5.0f);
        }
        g.setColour (juce::Colour (selected ? theme.textPrimary : theme.textDim));
        drawLabel (g, segments[i], x, 3.0f, sw, ih);
    }
}
