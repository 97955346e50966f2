/*
 * Computes the sizes and cells of the options pages in whole pixels. Row heights come from
 * measuring wrapped text, the flow functions turn an item count into rectangles in item order, and
 * hitIndex() maps a point back to that order.
 */
#include "options/OptionsLayout.h"

#include "look/LookContext.h"

namespace OptionsLayout
{
namespace
{
    constexpr float kLineSpacing = 1.22f;
    constexpr int kMaxLines = 20;
} // namespace

void dimUnless (juce::Component& control, bool enabled)
{
    control.setEnabled (enabled);
    control.setAlpha (enabled ? 1.0f : kDimmedAlpha);
}

int wrappedTextHeight (const juce::Font& font, const juce::String& text, int width)
{
    if (text.isEmpty())
        return 0;

    // The text is laid out unsqueezed in a very tall box, then each baseline more than half a
    // pixel below the last counts as a new line. At font height 12 a line is round(14.64) = 15 px,
    // so three lines take 45.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, 0.0f, 0.0f, (float) width, 10000.0f, juce::Justification::topLeft, kMaxLines, 1.0f);

    int lines = 0;
    float lowest = -1.0e9f;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const float baseline = glyphs.getGlyph (i).getBaselineY();
        if (lines == 0 || baseline > lowest + 0.5f)
        {
            ++lines;
            lowest = baseline;
        }
    }
    return juce::jmax (1, lines) * juce::roundToInt (font.getHeight() * kLineSpacing);
}

int toggleRowHeight (const LookContext& look, const juce::String& hint, int width)
{
    if (hint.isEmpty())
        return kToggleRowHeight;
    // Keeps the measuring width at 80 px or more: 134 gives 80, 135 gives 81.
    const int hintWidth = width < 135 ? 80 : width - 54;
    return wrappedTextHeight (look.uiFont (12.0f, 400), hint, hintWidth)
           + juce::roundToInt (look.uiFont (13.5f, 500).getHeight() * kLineSpacing) + 29;
}

std::vector<juce::Rectangle<int>> flowSwatches (int count, juce::Point<int> origin, int width)
{
    // The last swatch needs no gap after it, hence the added 8: a width of 94 holds 102 / 34 = 3
    // columns.
    const int columns = juce::jmax ((width + 8) / kSwatchStep, 1);
    std::vector<juce::Rectangle<int>> cells;
    for (int i = 0; i < count; ++i)
        cells.emplace_back (origin.x + (i % columns) * kSwatchStep, origin.y + (i / columns) * kSwatchStep, kSwatchSize, kSwatchSize);
    return cells;
}

int pickerColumns (int areaWidth)
{
    // These limits match flowPickerGrid() for a grid 32 px narrower than the area (278 to 246, 406
    // to 374); change both together.
    if (areaWidth < 278)
        return 1;
    return areaWidth - 52 >= 354 ? 3 : 2;
}

std::vector<juce::Rectangle<int>> flowPickerGrid (int count, juce::Point<int> origin, int width, int cellHeight)
{
    constexpr int gap = 10;
    const int columns = width - 20 >= 354 ? 3 : (width < 246 ? 1 : 2);
    const int inner = width + gap - gap * columns;
    std::vector<juce::Rectangle<int>> cells;
    for (int i = 0; i < count; ++i)
    {
        const int c = i % columns;
        // Each cell spans the difference of two rounded-down edges, so no pixel is lost: width 400
        // in 3 columns gives widths 126, 127 and 127, ending exactly at 400.
        const int x = origin.x + inner * c / columns + gap * c;
        const int w = inner * (c + 1) / columns - inner * c / columns;
        cells.emplace_back (x, origin.y + (cellHeight + gap) * (i / columns), w, cellHeight);
    }
    return cells;
}

LabelledRow labelledRow (juce::Rectangle<int> row, int labelWidth, int controlWidth)
{
    const int w = row.getWidth();
    int label = 0, control = 0;
    if (w - labelWidth >= controlWidth)
    {
        label = juce::jmin (w, labelWidth);
        control = controlWidth;
    }
    else
    {
        // When both do not fit, the label shrinks no further than half the row, then the control
        // gives way: 120 and 100 in a row of 180 become 90 and 90.
        label = juce::jmin (juce::jmax (w - controlWidth, w / 2), labelWidth);
        control = juce::jmax (w - label, 0);
    }
    const int cy = row.getCentreY();
    return { { row.getX(), cy - kLabelHeight / 2, label, kLabelHeight },
             { row.getX() + label, cy - kControlHeight / 2, control, kControlHeight } };
}
} // namespace OptionsLayout

int OptionsLayout::hitIndex (const std::vector<juce::Rectangle<int>>& cells, juce::Point<int> p)
{
    // Right and bottom edges lie outside a cell, so a point in a gap gives -1.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].contains (p))
            return (int) i;
    return -1;
}
