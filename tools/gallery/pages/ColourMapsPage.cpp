// The six colour maps as bars, then the accent ramp inside a widget that has its own gradient
// accent, which must differ from the application's.

#include "GalleryPage.h"

#include "look/ColorMaps.h"
#include "look/HarmoFonts.h"
#include "look/Theme.h"
#include "look/WidgetPaint.h"

namespace
{
// Each map becomes a labelled row whose bar is drawn one pixel column at a time by sampling the
// map along its length. paintMaps() cuts the rows off the top of one shrinking rectangle, so they
// appear in the order they are asked for. The last row samples index 0 a second time, now with a
// widget paint scope in force.
constexpr int kBarH = 34, kMapGap = 12, kLabelW = 170;

void paintBar (juce::Graphics& g, juce::Rectangle<int> bar, int index, const Theme& theme)
{
    for (int x = 0; x < bar.getWidth(); ++x)
    {
        // Dividing by the width less one puts both ends of the map on show: in a 100 px bar, x =
        // 99 gives t = 1. jmax() keeps a 1 px bar from dividing by zero.
        const auto t = (float) x / (float) juce::jmax (1, bar.getWidth() - 1);
        g.setColour (juce::Colour (ColorMaps::sample (index, t, theme)));
        g.fillRect (bar.getX() + x, bar.getY(), 1, bar.getHeight());
    }

    g.setColour (juce::Colour (theme.border));
    g.drawRect (bar);
}

void paintMaps (juce::Graphics& g, juce::Rectangle<int> bounds, const Theme& theme)
{
    g.fillAll (juce::Colour (theme.bgBase));
    auto area = bounds.reduced (kMargin);

    auto row = [&] (const juce::String& label, int index)
    {
        auto line = area.removeFromTop (kBarH);
        area.removeFromTop (kMapGap);
        g.setColour (juce::Colour (theme.textSecondary));
        g.setFont (HarmoFonts::sans ({}, 14.0f, 500));
        g.drawText (label, line.removeFromLeft (kLabelW), juce::Justification::centredLeft);
        paintBar (g, line, index, theme);
    };

    const auto& names = ColorMaps::names();
    for (int i = 0; i < names.size(); ++i)
        row (juce::String (i) + "  " + names[i], i);

    const AccentPaint ocean { 0xFF5B8CFF, { { 0.0f, 0xFF5B8CFF }, { 0.5f, 0xFF5FD0BD }, { 1.0f, 0xFF3DDC8A } } };
    // Made after the loop so that the numbered rows are painted outside it; it lasts until the
    // function returns and so covers the row below.
    WidgetPaint::Scope widget (true, 1.0f, ocean);
    row ("Accent in a widget", 0);
}
} // namespace

GalleryPage colourMapsPage()
{
    return { "colour-maps", 900, 2 * kMargin + 7 * (kBarH + kMapGap), []
             { return std::make_unique<PaintedPage> (paintMaps); } };
}
