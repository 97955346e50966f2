// Every theme colour as a swatch with its name and value, over the base background and, for
// translucent colours, over a checkerboard as well.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/Theme.h"

namespace
{
// Paints a titled four-column grid with one cell for each entry of a fixed table, and hands the
// painter to the gallery as a page. The table pairs a label with a pointer to a Theme member, so
// paintSwatches reads the same list from whichever theme it is given. The page height is worked
// out from the table's length with the constants the painter uses, so a new table entry gets its
// cell and its room without other changes.
struct Swatch
{
    const char* name;
    juce::uint32 Theme::*colour;
};

const Swatch kSwatches[] {
    { "bgBase", &Theme::bgBase },
    { "bgDeepest", &Theme::bgDeepest },
    { "bgSurface", &Theme::bgSurface },
    { "bgElevated", &Theme::bgElevated },
    { "bgHover", &Theme::bgHover },
    { "bgSelected", &Theme::bgSelected },
    { "border", &Theme::border },
    { "borderFocus", &Theme::borderFocus },
    { "textPrimary", &Theme::textPrimary },
    { "textSecondary", &Theme::textSecondary },
    { "textTertiary", &Theme::textTertiary },
    { "textDim", &Theme::textDim },
    { "textFaint", &Theme::textFaint },
    { "appWindow", &Theme::appWindow },
    { "canvasEdit", &Theme::canvasEdit },
    { "chromeBar", &Theme::chromeBar },
    { "chromeIcon", &Theme::chromeIcon },
    { "chromeDivider", &Theme::chromeDivider },
    { "chromeHairline", &Theme::chromeHairline },
    { "winbarTop", &Theme::winbarTop },
    { "winbarBottom", &Theme::winbarBottom },
    { "navSelected", &Theme::navSelected },
    { "dashBorder", &Theme::dashBorder },
    { "faceplate", &Theme::faceplate },
    { "faceplateBorder", &Theme::faceplateBorder },
    { "faceplateBorderStrong", &Theme::faceplateBorderStrong },
    { "segActive", &Theme::segActive },
    { "widgetEditBorder", &Theme::widgetEditBorder },
    { "panelFloat", &Theme::panelFloat },
    { "panelFloatBorder", &Theme::panelFloatBorder },
    { "toggleTrackOff", &Theme::toggleTrackOff },
    { "keyTopShadow", &Theme::keyTopShadow },
    { "keyTarget", &Theme::keyTarget },
    { "keyDown", &Theme::keyDown },
    { "keyHover", &Theme::keyHover },
    { "accent", &Theme::accent },
    { "danger", &Theme::danger },
    { "beatDownbeat", &Theme::beatDownbeat },
    { "rowSelected", &Theme::rowSelected },
};

constexpr int kColumns = 4;
constexpr int kCellW = 250, kCellH = 58, kTitleH = 40;

// toHexString writes no leading zeros, so a colour with low alpha comes out short: 0x0AFFFFFF
// gives seven digits, and the padding restores 0AFFFFFF.
juce::String hex (juce::uint32 argb)
{
    return juce::String::toHexString ((int) argb).toUpperCase().paddedLeft ('0', 8);
}

void paintChecker (juce::Graphics& g, juce::Rectangle<int> area)
{
    constexpr int kSquare = 6;
    g.setColour (juce::Colour (0xFF808080));
    g.fillRect (area);
    g.setColour (juce::Colour (0xFFC0C0C0));
    // Odd rows start one square further right, which makes the pattern. In an area 32 px wide,
    // even rows start squares at 0, 12 and 24 and odd rows at 6, 18 and 30; the intersection cuts
    // that last one to 2 px, so nothing spills out of the area.
    for (int y = area.getY(); y < area.getBottom(); y += kSquare)
        for (int x = area.getX() + (((y - area.getY()) / kSquare) % 2) * kSquare; x < area.getRight(); x += 2 * kSquare)
            g.fillRect (juce::Rectangle<int> (x, y, kSquare, kSquare).getIntersection (area));
}

void paintSwatches (juce::Graphics& g, juce::Rectangle<int> bounds, const Theme& theme)
{
    g.fillAll (juce::Colour (theme.bgBase));

    auto area = bounds.reduced (kMargin);
    g.setColour (juce::Colour (theme.textPrimary));
    g.setFont (HarmoFonts::sans ({}, 20.0f, 600));
    g.drawText (juce::String ("Theme colours, ") + (theme.mode == Theme::Mode::light ? "light" : "dark"),
                area.removeFromTop (kTitleH),
                juce::Justification::centredLeft);

    for (int i = 0; i < (int) std::size (kSwatches); ++i)
    {
        const auto& s = kSwatches[i];
        // Entry 5 lands in column 1, row 1: 250 px right and 58 px down from the grid's corner.
        // The 10 px taken off width and height are the gaps between cells.
        const auto cell = juce::Rectangle<int> (area.getX() + (i % kColumns) * kCellW, area.getY() + (i / kColumns) * kCellH, kCellW - 10, kCellH - 10);
        auto chip = cell.withWidth (64);
        const juce::Colour colour (theme.*s.colour);

        // The backings go down first, as a translucent colour is blended over what is already
        // there.
        if (! colour.isOpaque())
        {
            // Left half over a checkerboard, right half over the surface it is meant for.
            paintChecker (g, chip.withWidth (32));
            g.setColour (juce::Colour (theme.bgSurface));
            g.fillRect (chip.withTrimmedLeft (32));
        }

        g.setColour (colour);
        g.fillRect (chip);
        g.setColour (juce::Colour (theme.border));
        g.drawRect (chip);

        auto text = cell.withTrimmedLeft (74);
        g.setColour (juce::Colour (theme.textPrimary));
        g.setFont (HarmoFonts::sans ({}, 14.0f, 500));
        // removeFromTop also shrinks text, so the name takes the upper 24 px and the value below
        // gets the rest.
        g.drawText (s.name, text.removeFromTop (text.getHeight() / 2), juce::Justification::bottomLeft);
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::mono ({}, 13.0f, 400));
        g.drawText (hex (theme.*s.colour), text, juce::Justification::topLeft);
    }
}
} // namespace

GalleryPage themeSwatchesPage()
{
    // Rounds up so that a part-filled last row counts: 39 entries in 4 columns give 42 / 4 = 10
    // rows.
    const int rows = ((int) std::size (kSwatches) + kColumns - 1) / kColumns;
    return { "theme-colours", 2 * kMargin + kColumns * kCellW, 2 * kMargin + kTitleH + rows * kCellH, []
             { return std::make_unique<PaintedPage> (paintSwatches); } };
}
