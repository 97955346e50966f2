// Every theme colour as a swatch with its name and value, over the base background and, for
// translucent colours, over a checkerboard as well.

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/HarmoTheme.h"

namespace
{
struct Swatch
{
    const char* name;
    const juce::uint32* colour;
};

const Swatch kSwatches[] {
    { "bgBase", &HarmoTheme::bgBase },
    { "bgDeepest", &HarmoTheme::bgDeepest },
    { "bgSurface", &HarmoTheme::bgSurface },
    { "bgElevated", &HarmoTheme::bgElevated },
    { "bgHover", &HarmoTheme::bgHover },
    { "bgSelected", &HarmoTheme::bgSelected },
    { "border", &HarmoTheme::border },
    { "borderFocus", &HarmoTheme::borderFocus },
    { "textPrimary", &HarmoTheme::textPrimary },
    { "textSecondary", &HarmoTheme::textSecondary },
    { "textTertiary", &HarmoTheme::textTertiary },
    { "textDim", &HarmoTheme::textDim },
    { "textFaint", &HarmoTheme::textFaint },
    { "appWindow", &HarmoTheme::appWindow },
    { "canvasEdit", &HarmoTheme::canvasEdit },
    { "chromeBar", &HarmoTheme::chromeBar },
    { "chromeIcon", &HarmoTheme::chromeIcon },
    { "chromeDivider", &HarmoTheme::chromeDivider },
    { "chromeHairline", &HarmoTheme::chromeHairline },
    { "winbarTop", &HarmoTheme::winbarTop },
    { "winbarBottom", &HarmoTheme::winbarBottom },
    { "navSelected", &HarmoTheme::navSelected },
    { "dashBorder", &HarmoTheme::dashBorder },
    { "faceplate", &HarmoTheme::faceplate },
    { "faceplateBorder", &HarmoTheme::faceplateBorder },
    { "faceplateBorderStrong", &HarmoTheme::faceplateBorderStrong },
    { "segActive", &HarmoTheme::segActive },
    { "widgetEditBorder", &HarmoTheme::widgetEditBorder },
    { "panelFloat", &HarmoTheme::panelFloat },
    { "panelFloatBorder", &HarmoTheme::panelFloatBorder },
    { "toggleTrackOff", &HarmoTheme::toggleTrackOff },
    { "keyTopShadow", &HarmoTheme::keyTopShadow },
    { "keyTarget", &HarmoTheme::keyTarget },
    { "keyDown", &HarmoTheme::keyDown },
    { "keyHover", &HarmoTheme::keyHover },
    { "accent", &HarmoTheme::accent },
    { "danger", &HarmoTheme::danger },
    { "beatDownbeat", &HarmoTheme::beatDownbeat },
    { "rowSelected", &HarmoTheme::rowSelected },
};

constexpr int kColumns = 4;
constexpr int kCellW = 250, kCellH = 58, kTitleH = 40;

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
    for (int y = area.getY(); y < area.getBottom(); y += kSquare)
        for (int x = area.getX() + (((y - area.getY()) / kSquare) % 2) * kSquare; x < area.getRight(); x += 2 * kSquare)
            g.fillRect (juce::Rectangle<int> (x, y, kSquare, kSquare).getIntersection (area));
}

void paintSwatches (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.fillAll (juce::Colour (HarmoTheme::bgBase));

    auto area = bounds.reduced (kMargin);
    g.setColour (juce::Colour (HarmoTheme::textPrimary));
    g.setFont (HarmoFonts::ui (20.0f, 600));
    g.drawText (juce::String ("Theme colours, ") + (HarmoTheme::currentMode() == HarmoTheme::Mode::light ? "light" : "dark"),
                area.removeFromTop (kTitleH),
                juce::Justification::centredLeft);

    for (int i = 0; i < (int) std::size (kSwatches); ++i)
    {
        const auto& s = kSwatches[i];
        const auto cell = juce::Rectangle<int> (area.getX() + (i % kColumns) * kCellW, area.getY() + (i / kColumns) * kCellH, kCellW - 10, kCellH - 10);
        auto chip = cell.withWidth (64);
        const juce::Colour colour (*s.colour);

        if (! colour.isOpaque())
        {
            // Left half over a checkerboard, right half over the surface it is meant for.
            paintChecker (g, chip.withWidth (32));
            g.setColour (juce::Colour (HarmoTheme::bgSurface));
            g.fillRect (chip.withTrimmedLeft (32));
        }

        g.setColour (colour);
        g.fillRect (chip);
        g.setColour (juce::Colour (HarmoTheme::border));
        g.drawRect (chip);

        auto text = cell.withTrimmedLeft (74);
        g.setColour (juce::Colour (HarmoTheme::textPrimary));
        g.setFont (HarmoFonts::ui (14.0f, 500));
        g.drawText (s.name, text.removeFromTop (text.getHeight() / 2), juce::Justification::bottomLeft);
        g.setColour (juce::Colour (HarmoTheme::textSecondary));
        g.setFont (HarmoFonts::monoFont (13.0f, 400));
        g.drawText (hex (*s.colour), text, juce::Justification::topLeft);
    }
}
} // namespace

GalleryPage themeSwatchesPage()
{
    const int rows = ((int) std::size (kSwatches) + kColumns - 1) / kColumns;
    return { "theme-colours", 2 * kMargin + kColumns * kCellW, 2 * kMargin + kTitleH + rows * kCellH, []
             { return std::make_unique<PaintedPage> (paintSwatches); } };
}
