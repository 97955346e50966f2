// Two canvases in one process, each handed its own look context, paint their widgets each in its
// own theme: nothing a painter reads for the theme is shared between them.

#include "harmony/HarmonyTestSupport.h"

#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "widgets/harmony/CircleOfFifthsWidget.h"

namespace
{
constexpr int kCanvasWidth = 480, kCanvasHeight = 320;

struct ThemedCanvas
{
    explicit ThemedCanvas (const Theme& theme)
    {
        context.setTheme (theme);
        canvas.setLookContext (context);
        canvas.setSize (kCanvasWidth, kCanvasHeight);
        canvas.addWidget ("circleOfFifths", 0, 0, 6, 6, {});
        canvas.relayout();
    }

    CircleOfFifthsWidget& circle() const
    {
        auto* widget = dynamic_cast<CircleOfFifthsWidget*> (canvas.frames.getFirst()->widget.get());
        jassert (widget != nullptr);
        return *widget;
    }

    /** An unlit disc's middle, in canvas coordinates. */
    juce::Point<int> idleDiscCentre() const
    {
        const auto& chart = circle().chart;
        const auto geometry = CircleOfFifthsChart::geometryFor (chart.getWidth(), chart.getHeight());
        const auto centre = geometry.centre (0).roundToInt();
        return canvas.getLocalPoint (&chart, centre);
    }

    juce::Image paint() { return paintedImage (canvas); }

    LookContext context;
    WidgetCanvas canvas { [] (const juce::String& type)
                          { return makeHarmonyWidget (type); },
                          builtInWidgetTypes() };
};

/** The two images agree on every pixel of the area. */
bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

Theme darkTheme() { return Theme::make (Theme::Mode::dark, AccentPaint {}); }
Theme lightBlueTheme() { return Theme::make (Theme::Mode::light, AccentPaint { 0xFF3B82F6, {} }); }
} // namespace

TEST (LookContext, TwoCanvasesPaintTheirWidgetsEachInItsOwnTheme)
{
    HarmoFonts::loadEmbeddedTypefaces();

    ThemedCanvas dark (darkTheme());
    ThemedCanvas light (lightBlueTheme());
    ASSERT_NE (dark.canvas.frames.size(), 0);
    ASSERT_NE (light.canvas.frames.size(), 0);

    const auto darkImage = dark.paint();
    const auto lightImage = light.paint();

    // The same widget in the same place: its idle disc is filled with each theme's own colour.
    const auto at = dark.idleDiscCentre();
    ASSERT_EQ (at, light.idleDiscCentre());
    EXPECT_EQ (darkImage.getPixelAt (at.x, at.y), juce::Colour (darkTheme().bgElevated));
    EXPECT_EQ (lightImage.getPixelAt (at.x, at.y), juce::Colour (lightBlueTheme().bgElevated));

    // Each matches a canvas painted alone in its theme, so neither leaked into the other.
    ThemedCanvas darkAlone (darkTheme());
    const auto darkAloneImage = darkAlone.paint();
    ThemedCanvas lightAlone (lightBlueTheme());
    const auto lightAloneImage = lightAlone.paint();
    const auto widgetArea = dark.canvas.frames.getFirst()->getBounds();
    EXPECT_TRUE (sameIn (darkImage, darkAloneImage, widgetArea));
    EXPECT_TRUE (sameIn (lightImage, lightAloneImage, widgetArea));
    EXPECT_FALSE (sameIn (darkImage, lightImage, widgetArea));
}
