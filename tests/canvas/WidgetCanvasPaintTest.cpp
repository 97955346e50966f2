#include "CanvasTestSupport.h"

#include "canvas/WidgetFrame.h"
#include "canvas/WidgetPopOut.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"

namespace
{
/** Paints what it is told to paint with: its left half in the installed accent, its right half
    white with glow on and black with glow off. */
class SwatchWidget final : public VizWidget
{
public:
    SwatchWidget()
        : VizWidget (noMidiHub())
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto half = getLocalBounds().withWidth (getWidth() / 2);
        g.setColour (juce::Colour (WidgetPaint::accent().colour));
        g.fillRect (half);
        g.setColour (WidgetPaint::glowOn() ? juce::Colours::white : juce::Colours::black);
        g.fillRect (getLocalBounds().withLeft (half.getRight()));
    }
};

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

/** The two halves of a swatch as painted in `image`, whose widget sits at `widgetBounds`. */
std::pair<juce::Colour, juce::Colour> halves (const juce::Image& image, juce::Rectangle<int> widgetBounds)
{
    const auto y = widgetBounds.getCentreY();
    return { image.getPixelAt (widgetBounds.getX() + widgetBounds.getWidth() / 4, y),
             image.getPixelAt (widgetBounds.getX() + widgetBounds.getWidth() * 3 / 4, y) };
}
} // namespace

// A widget keeps its own accent and glow wherever it is shown: in its frame on the canvas and in
// a window of its own.
TEST (WidgetCanvasPaint, APoppedOutWidgetPaintsWithItsOwnAccentAndGlow)
{
    LookContext look; // glow on, default accent
    WidgetCanvas canvas ([] (const juce::String&)
                         { return std::make_unique<SwatchWidget>(); },
                         testTypes());
    canvas.setLookContext (look);
    canvas.setSize (800, 600);
    auto* widget = canvas.addWidget ("a", 0, 0, 6, 4, {});
    ASSERT_NE (widget, nullptr);

    constexpr juce::uint32 kOwnAccent = 0xFF00C040;
    ASSERT_NE (kOwnAccent, look.theme().accentPaint.colour);
    widget->setAccentOverride ("FF00C040");
    widget->glowMode = 0;

    auto* frame = canvas.frameOf (widget);
    const auto inFrame = halves (snapshot (*frame), widget->getBounds());
    EXPECT_EQ (inFrame.first, juce::Colour (kOwnAccent));
    EXPECT_EQ (inFrame.second, juce::Colours::black);

    canvas.popOutFrame (frame);
    ASSERT_EQ (canvas.popOuts.size(), 1);
    auto& holder = canvas.popOuts[0]->holder;
    ASSERT_EQ (widget->getParentComponent(), &holder);
    const auto poppedOut = halves (snapshot (holder), widget->getBounds());
    EXPECT_EQ (poppedOut.first, juce::Colour (kOwnAccent));
    EXPECT_EQ (poppedOut.second, juce::Colours::black);

    // Outside any widget the defaults hold again: the window closed what it opened.
    EXPECT_NE (WidgetPaint::accent().colour, kOwnAccent);
    EXPECT_TRUE (WidgetPaint::glowOn());
}

// Edit mode shows the dot grid at every grid step and the alignment guides over the frames;
// outside edit mode the canvas paints nothing of either.
TEST (WidgetCanvasPaint, EditModeDrawsTheDotGridAndTheGuides)
{
    LookContext look;
    WidgetCanvas canvas (testFactory(), testTypes());
    canvas.setLookContext (look);
    canvas.setSize (200, 150);
    canvas.gridPx = 20;
    canvas.guides = { { true, 55.0f, 0.0f, 150.0f }, { false, 95.0f, 0.0f, 200.0f } };

    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        bool paintedInEditMode;
    };
    const Probe probes[] {
        { "a dot", { 20, 20 }, true },
        { "a dot further on", { 180, 140 }, true },
        { "between dots", { 30, 30 }, false },
        { "the vertical guide", { 55, 70 }, true },
        { "the horizontal guide", { 130, 95 }, true },
        { "off every guide and dot", { 70, 110 }, false },
    };

    for (const bool editing : { false, true })
    {
        canvas.setEditMode (editing);
        canvas.guides = { { true, 55.0f, 0.0f, 150.0f }, { false, 95.0f, 0.0f, 200.0f } };
        const auto image = snapshot (canvas);

        for (const auto& p : probes)
        {
            SCOPED_TRACE (testing::Message() << p.what << (editing ? " in edit mode" : ""));
            const auto pixel = image.getPixelAt (p.at.x, p.at.y);
            EXPECT_EQ (pixel.getAlpha() > 0, editing && p.paintedInEditMode) << pixel.toDisplayString (true);
        }

        if (editing)
        {
            const auto guide = image.getPixelAt (55, 70);
            EXPECT_EQ (guide.withAlpha (1.0f), juce::Colour (look.theme().accent).withAlpha (1.0f));
        }
    }
}
