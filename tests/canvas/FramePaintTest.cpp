/*
 * Renders widget frames into an image in memory and checks what reaches the pixels. A probe widget
 * records the accent and glow values in force during its own paint call, which shows whether the
 * frame set them up around the widget and restored them afterwards. Its solid black fill also
 * gives the border and ring tests a known background. The frames in the first two tests sit in a
 * parent whose context supplies the application's theme.
 */
#include "CanvasTestSupport.h"

#include "support/LookContextParent.h"
#include "support/NoMidiHub.h"

#include "look/HarmoFonts.h"
#include "look/WidgetPaint.h"

namespace
{
/** Records the paint values in force while it paints. */
class PaintProbe final : public VizWidget
{
public:
    PaintProbe()
        : VizWidget (noMidiHub())
    {
    }

    void paint (juce::Graphics& g) override
    {
        seenAccent = WidgetPaint::accent().colour;
        seenGlowOn = WidgetPaint::glowOn();
        seenGlowAmount = WidgetPaint::glowAmount();
        ++paints;
        g.fillAll (juce::Colours::black);
    }

    // The starting values differ from what the cases expect, such as -1 for the amount, so a probe
    // that was not painted cannot pass by accident.
    juce::uint32 seenAccent = 0;
    bool seenGlowOn = false;
    float seenGlowAmount = -1.0f;
    int paints = 0;
};

juce::Image render (juce::Component& component)
{
    // The image starts fully transparent, so an alpha above 0 means that something was drawn
    // there.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

} // namespace

TEST (WidgetFramePaint, WidgetPaintsWithItsOwnValuesAndTheScopeEndsAfterIt)
{
    LookContextParent parent;
    parent.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFF3B82F6, {} }));
    parent.context.values().glowEnabled = false;
    parent.context.values().glowAmount = 0.4f;

    struct Case
    {
        const char* name;
        const char* accent;
        int glowMode;
        juce::uint32 seenAccent;
        bool seenGlowOn;
        float seenGlowAmount;
    };

    // With glowMode -1 the widget's own amount of 1.7 is ignored and the application's 0.4 is
    // seen. Modes 0 and 1 use the widget's amount, even where the glow is off.
    const Case cases[] {
        { "follows the application", "", -1, 0xFF3B82F6, false, 0.4f },
        { "own accent and glow on", "FF22C55E", 1, 0xFF22C55E, true, 1.7f },
        { "own glow off", "", 0, 0xFF3B82F6, false, 1.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto probe = std::make_unique<PaintProbe>();
        // Taken before the pointer is moved into the frame, which owns the probe from then on; the
        // reference is good for as long as the frame lives.
        auto& widget = *probe;
        widget.setAccentOverride (c.accent);
        widget.glowMode = c.glowMode;
        widget.glowAmount = 1.7f;
        WidgetFrame frame ("probe", std::move (probe), 1, 1);
        frame.setSize (120, 80);
        parent.addChildComponent (frame);

        const auto accentBefore = WidgetPaint::accent();
        const bool glowBefore = WidgetPaint::glowOn();
        render (frame);

        // The recorded values mean something only if the probe was painted, so the case stops here
        // otherwise.
        ASSERT_EQ (widget.paints, 1);
        EXPECT_EQ (widget.seenAccent, c.seenAccent);
        EXPECT_EQ (widget.seenGlowOn, c.seenGlowOn);
        EXPECT_FLOAT_EQ (widget.seenGlowAmount, c.seenGlowAmount);

        // After the frame, painters see the values outside any widget again.
        EXPECT_EQ (WidgetPaint::accent(), accentBefore);
        EXPECT_EQ (WidgetPaint::glowOn(), glowBefore);
    }
}

TEST (WidgetFramePaint, SelectionRingAndBorderOnlyInEditMode)
{
    LookContextParent parent;
    // Pure red makes the accent easy to tell from a grey border by its red and green channels.
    parent.context.setTheme (Theme::make (Theme::Mode::dark, AccentPaint { 0xFFFF0000, {} }));

    WidgetFrame frame ("probe", std::make_unique<PaintProbe>(), 1, 1);
    frame.setSize (120, 80);
    parent.addChildComponent (frame);

    const auto redAt = [&frame] (int x, int y)
    { return render (frame).getPixelAt (x, y).getRed(); };

    // The widget fills black from the frame's edge outside edit mode: no border.
    EXPECT_EQ (redAt (1, 40), 0);

    frame.editMode = true;
    // Setting the flag does not change the frame's size, so the layout for edit mode has to be
    // asked for by hand.
    frame.resized();
    const auto unselected = render (frame).getPixelAt (1, 40);
    EXPECT_LT (unselected.getRed(), 0x40) << "a faint border, not the accent";
    EXPECT_GT (unselected.getBrightness(), 0.0f);

    frame.selected = true;
    const auto ring = render (frame).getPixelAt (1, 40);
    EXPECT_GT (ring.getRed(), 0xA0);
    EXPECT_LT (ring.getGreen(), 0x40);

    EXPECT_EQ (redAt (60, 40), 0) << "the middle is the widget's";
}

TEST (WidgetFramePaint, PlaceholderNamesThePoppedOutWidget)
{
    HarmoFonts::loadEmbeddedTypefaces();
    WidgetFrame frame ("chordName", std::make_unique<PaintProbe>(), 1, 1);
    frame.title = "Chord Name";
    frame.poppedOut = true;
    frame.setSize (300, 200);
    // Hidden children are skipped when a component paints, so the probe's black fill cannot count
    // as placeholder text.
    frame.widget->setVisible (false); // it lives in its pop-out window

    const auto image = render (frame);

    // Some text in the upper half above the button, nothing in the corners but the outline.
    int litAboveMiddle = 0;
    // In a 300 x 200 placeholder the button starts at y = 108, so these rows end above it and the
    // lit pixels must come from the text.
    for (int y = 80; y < 100; ++y)
        for (int x = 60; x < 240; ++x)
            litAboveMiddle += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (litAboveMiddle, 20);
    EXPECT_EQ (image.getPixelAt (150, 20).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (2, 100).getAlpha(), 0) << "the outline";
}
