/*
 * Sizes and places a row of equally wide pills. resized takes the width and gap from pillMetrics,
 * finds the row's total width, then steps from the aligned start.
 */
#include "look/NotePillRow.h"

#include "look/LookContext.h"

void NotePillRow::pillMetrics (int height, int& pillWidth, int& gap) const
{
    // A height of 50 gives a base of 36 and a gap of 7.
    const int base = juce::jlimit (24, 72, juce::roundToInt (0.72f * (float) height));
    gap = juce::jmax (juce::roundToInt (0.2f * (float) base), 3);
    pillWidth = base;

    if (widestLabel.isNotEmpty())
    {
        const auto font = NotePill::fontFor (LookContext::of (*this), fontFamily, height);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, widestLabel, 0.0f, 0.0f);
        const float labelWidth = glyphs.getBoundingBox (0, -1, true).getWidth();
        pillWidth = juce::jmax (base, juce::roundToInt (labelWidth) + juce::roundToInt (0.9f * font.getHeight()));
    }
}

void NotePillRow::resized()
{
    int pw = 0, gap = 0;
    const int h = getHeight();
    pillMetrics (h, pw, gap);

    const int n = pills.size();
    // Three pills of 36 with gaps of 7 take 122; a narrower row makes x negative when centred or
    // right-aligned.
    const int total = n > 0 ? n * pw + (n - 1) * gap : 0;
    int x = 0;
    if (alignment == 1)
        x = (getWidth() - total) / 2;
    else if (alignment == 2)
        x = getWidth() - total;

    for (auto* pill : pills)
    {
        pill->setBounds (x, 0, pw, h);
        x += pw + gap;
    }
}
