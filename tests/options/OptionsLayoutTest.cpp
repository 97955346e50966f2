/*
 * Checks the arithmetic that places the options page, without creating a panel. The functions take
 * a width or an area and return rectangles, so the expected numbers can be worked out by hand.
 * Most cases sit on the exact width where a layout changes, or on sizes too small to hold it. Only
 * the height of a hint depends on a font, and there the expectation is measured with the same font
 * instead of being written down.
 */
#include "options/OptionsLayout.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "options/CardBuilder.h"
#include "options/OptionsGeometry.h"

#include <gtest/gtest.h>

TEST (OptionsGeometry, CardModeCentresAFixedCardWithItsBarFooterAndNavigation)
{
    const auto g = OptionsGeometry::of ({ 0, 0, 1000, 800 }, false);
    // The card is centred: (1000 - 760) / 2 = 120 and (800 - 560) / 2 = 120. Bar and footer leave
    // 560 - 42 - 58 = 460 for the middle, which the navigation and the viewport share as 208 + 552
    // = 760.
    EXPECT_EQ (g.card, juce::Rectangle<int> (120, 120, 760, 560));
    EXPECT_EQ (g.bar, 42);
    EXPECT_EQ (g.footer(), juce::Rectangle<int> (120, 622, 760, 58));
    EXPECT_EQ (g.nav(), juce::Rectangle<int> (120, 162, 208, 460));
    EXPECT_EQ (g.viewport(), juce::Rectangle<int> (328, 162, 552, 460));

    const auto full = OptionsGeometry::of ({ 0, 0, 1000, 800 }, true);
    EXPECT_EQ (full.card, juce::Rectangle<int> (0, 0, 1000, 800));
    EXPECT_EQ (full.bar, 0) << "no window bar in full size";
    EXPECT_EQ (full.footer(), juce::Rectangle<int> (0, 742, 1000, 58));

    // Smaller than the fixed parts. The footer shrinks from 58 to 50 and the navigation from 208
    // to 100, so what is left over is zero and not negative.
    const auto tiny = OptionsGeometry::of ({ 0, 0, 100, 50 }, true);
    EXPECT_EQ (tiny.footerHeight, 50);
    EXPECT_EQ (tiny.navWidth, 100);
    EXPECT_EQ (tiny.viewport().getWidth(), 0);
    EXPECT_GE (tiny.nav().getHeight(), 0);
}

TEST (OptionsLayout, AToggleRowWithoutAHintIs46HighAndAHintAddsItsWrappedLines)
{
    // Heights are measured with the real fonts, so these have to be loaded first.
    HarmoFonts::loadEmbeddedTypefaces();
    const auto& look = LookContext::defaults();
    EXPECT_EQ (OptionsLayout::toggleRowHeight (look, {}, 400), 46);

    const auto hintFont = look.uiFont (12.0f, 400);
    // Each line is rounded to whole pixels before it is multiplied. Rounding the total instead
    // could differ by some pixels over several lines.
    const int line = juce::roundToInt (hintFont.getHeight() * 1.22f);
    const int title = juce::roundToInt (look.uiFont (13.5f, 500).getHeight() * 1.22f);
    EXPECT_EQ (OptionsLayout::toggleRowHeight (look, "Short", 400), line + title + 29);

    const juce::String longHint = "Renders the canvas with a real alpha channel, so a window capture composites over your footage with no green screen.";
    // Of the 400, the hint has 346 to wrap in, which is 54 less. Dividing by the line height gives
    // the number of lines, and the check below makes sure that the text really wraps.
    const int lines = OptionsLayout::wrappedTextHeight (hintFont, longHint, 346) / line;
    EXPECT_GE (lines, 2);
    EXPECT_EQ (OptionsLayout::toggleRowHeight (look, longHint, 400), lines * line + title + 29);
    EXPECT_GT (OptionsLayout::toggleRowHeight (look, longHint, 100), OptionsLayout::toggleRowHeight (look, longHint, 400)) << "narrow cards wrap at 80 px";
    EXPECT_EQ (OptionsLayout::wrappedTextHeight (hintFont, {}, 300), 0);
}

TEST (OptionsLayout, SwatchesFlowIntoTheColumnsTheWidthHolds)
{
    struct Case
    {
        int width, index;
        juce::Rectangle<int> cell;
    };
    // Each cell takes 26 plus a gap of 8, and the last one in a row needs no gap, so the columns
    // are (width + 8) / 34. At 59 that is 67 / 34 = 1, one pixel short of two.
    const Case cases[] {
        { 60, 1, { 34, 0, 26, 26 } }, // (60 + 8) / 34 = 2 columns
        { 60, 2, { 0, 34, 26, 26 } },
        { 59, 1, { 0, 34, 26, 26 } }, // one column
        { 0, 3, { 0, 102, 26, 26 } }, // never fewer than one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto cells = OptionsLayout::flowSwatches (4, { 0, 0 }, c.width);
        EXPECT_EQ (cells[(size_t) c.index], c.cell);
    }
}

TEST (OptionsLayout, PickerCellsShareTheWidthInOneToThreeColumns)
{
    struct Case
    {
        int width;
        std::vector<juce::Rectangle<int>> cells;
    };
    // Cells are at least 118 wide with gaps of 10. At 374 three fit exactly: 3 × 118 + 20. At 373
    // there are two, and the odd pixel of 363 goes to the right one: 181 and 182. At 245 two would
    // need 246, so one takes the whole width.
    const Case cases[] {
        { 374, { { 0, 0, 118, 78 }, { 128, 0, 118, 78 }, { 256, 0, 118, 78 }, { 0, 88, 118, 78 } } }, // 374 - 20 >= 354
        { 373, { { 0, 0, 181, 78 }, { 191, 0, 182, 78 }, { 0, 88, 181, 78 }, { 191, 88, 182, 78 } } },
        { 245, { { 0, 0, 245, 78 }, { 0, 88, 245, 78 }, { 0, 176, 245, 78 }, { 0, 264, 245, 78 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (OptionsLayout::flowPickerGrid (4, { 0, 0 }, c.width, 78), c.cells);
    }
    // Takes the width of the card, 32 more than that of the grid inside it: 406 stands for 374 and
    // 277 for 245.
    EXPECT_EQ (OptionsLayout::pickerColumns (277), 1);
    EXPECT_EQ (OptionsLayout::pickerColumns (405), 2);
    EXPECT_EQ (OptionsLayout::pickerColumns (406), 3);
}

TEST (OptionsLayout, ALabelledRowGivesWayLabelFirst)
{
    struct Case
    {
        int width, labelWidth, controlWidth; // for a label column of 96 and a control of 150
    };
    // The label gets its 96 but never more than half the row, and the control gets up to 150 of
    // the rest. At 200 the label keeps 96 and the control shrinks to 104; at 150 both get 75.
    const Case cases[] { { 500, 96, 150 }, { 200, 96, 104 }, { 150, 75, 75 }, { 120, 60, 60 }, { 0, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto r = OptionsLayout::labelledRow ({ 10, 0, c.width, 46 }, 96, 150);
        EXPECT_EQ (r.label.getWidth(), c.labelWidth);
        EXPECT_EQ (r.control.getWidth(), c.controlWidth);
        EXPECT_EQ (r.control.getX(), 10 + c.labelWidth);
        EXPECT_EQ (r.label, juce::Rectangle<int> (10, 13, c.labelWidth, 20));
        EXPECT_EQ (r.control.getY(), 8);
    }
}

TEST (CardBuilder, RowsAreSeparatedByHairlinesButABlockFollowsTheRowAboveIt)
{
    std::vector<CardChrome> chromes;
    juce::Rectangle<int> area { 28, 80, 400, 1000 };
    // The builder works on the caller's area and moves its top down as cards are finished, so the
    // next card starts where the last one left off.
    CardBuilder card (area, chromes);
    card.begin ("Colour");
    // Rows are inset by 16 on both sides, 28 + 16 = 44 and 400 - 32 = 368, and a titled card
    // starts its rows 30 below its top.
    EXPECT_EQ (card.row (46), juce::Rectangle<int> (44, 110, 368, 46));
    EXPECT_EQ (card.row (46).getY(), 156);
    EXPECT_EQ (card.block (18).getY(), 202);
    EXPECT_EQ (card.row (10).getY(), 220);
    // The last row ends at 230, and 10 more below it closes the card at 240, which makes it 160
    // high.
    EXPECT_EQ (card.end(), juce::Rectangle<int> (28, 80, 400, 160));
    EXPECT_EQ (area.getY(), 256) << "a 16 px gap before the next card";

    card.begin ({});
    card.block (20);
    card.end();
    ASSERT_EQ (chromes.size(), 2u);
    EXPECT_EQ (chromes[0].title, "Colour");
    // No line above the first row or above the block at 202, but one above the row that follows
    // the block.
    EXPECT_EQ (chromes[0].dividers, (std::vector<int> { 156, 220 }));
    // 12 for the head, 20 for the block and 10 at the bottom.
    EXPECT_EQ (chromes[1].area, juce::Rectangle<int> (28, 256, 400, 42)) << "an untitled card's head is 12 px";
    EXPECT_TRUE (chromes[1].dividers.empty());
}
