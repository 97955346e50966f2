#include "AnalyserTestSupport.h"

#include "EditorRows.h"
#include "canvas/SettingsStack.h"
#include "look/ColorMaps.h"
#include "support/AllocationCounter.h"
#include "support/LookContextParent.h"
#include "support/PixelDifference.h"
#include "widgets/analysis/SpectrogramWidget.h"

#include <gtest/gtest.h>

namespace
{
/** A spectrogram over its own tap, sized, smoothing and tilt as the test sets them. */
struct Gram
{
    explicit Gram (int width = 120, int height = 60, double rate = 48000.0)
        : feed (rate)
        , widget (feed.tap)
    {
        widget.setSize (width, height);
    }

    /** A tick after `frames` frames of a sine of the amplitude. */
    void tickSine (double hz, float amplitude, int frames = 4096)
    {
        feed.sine (hz, frames, amplitude);
        widget.audioTick();
    }

    TapFeeder feed;
    SpectrogramWidget widget;
};

juce::Colour gramPixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

/** The brightness of the painted widget along its time axis at one frequency row. */
std::vector<int> gramPaintedLine (SpectrogramWidget& widget, int row)
{
    const auto painted = analyserImage (widget);
    const auto vertical = widget.orientation() != SpectrogramWidget::horizontal;
    const auto length = vertical ? painted.getHeight() : painted.getWidth();
    std::vector<int> line;
    for (int i = 0; i < length; ++i)
        line.push_back (vertical ? gramPixel (painted, row, i).getRed() : gramPixel (painted, i, row).getRed());
    return line;
}

} // namespace

TEST (SpectrogramWidget, TheAutomaticOrderFollowsTheRowsAndALayoutsOrderIsClampedAtOnce)
{
    struct Case
    {
        int orient, width, height, order;
    };
    const Case cases[] {
        { 0, 600, 200, 11 },
        { 0, 600, 239, 11 },
        { 0, 600, 240, 12 },
        { 0, 600, 300, 12 },
        { 0, 600, 419, 12 },
        { 0, 600, 420, 13 },
        { 1, 200, 600, 11 },
        { 1, 300, 100, 12 },
        { 1, 420, 100, 13 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.orient != 0 ? " vertical" : ""));
        Gram g (10, 10);
        g.widget.setOrientation (c.orient);
        g.widget.setSize (c.width, c.height);
        EXPECT_EQ (g.widget.analysis().order(), c.order);
        EXPECT_EQ (g.widget.fftOrder, 12) << "the size chooses the analysis, not the size stored";
    }

    const std::pair<const char*, int> layouts[] { { "20", 14 }, { "5", 10 }, { "13", 13 }, { "abc", 10 } };
    for (const auto& [text, order] : layouts)
    {
        SCOPED_TRACE (text);
        TapFeeder feed;
        SpectrogramWidget widget (feed.tap);
        juce::XmlElement element ("Widget");
        element.setAttribute ("autoFft", 0);
        element.setAttribute ("fftOrder", text);
        widget.readSettings (element);
        EXPECT_EQ (widget.analysis().order(), order); // before any resize
        widget.setSize (600, 300);
        EXPECT_EQ (widget.analysis().order(), order); // not automatic: the size does not choose
    }
}

TEST (SpectrogramWidget, ATinyWidgetStillGetsA4By4ImageAndNothingIsDrawnBeforeTheFirstResize)
{
    TapFeeder feed;
    SpectrogramWidget widget (feed.tap);
    EXPECT_FALSE (widget.isReady());
    EXPECT_FALSE (widget.picture().isValid());

    // Ticks before the first resize neither analyse nor keep a carry.
    const ScopedFrameTime longFrames (0.1);
    for (int i = 0; i < 5; ++i)
        widget.audioTick();
    EXPECT_EQ (widget.analysesMade(), 0);
    EXPECT_EQ (widget.tickCarry(), 0.0);

    widget.setSize (2, 2);
    EXPECT_TRUE (widget.isReady());
    EXPECT_EQ (widget.picture().getWidth(), 4);
    EXPECT_EQ (widget.picture().getHeight(), 4);
    widget.audioTick();
    EXPECT_EQ (widget.analysesMade(), 1);
    EXPECT_EQ (widget.writePosition(), 0); // four lines into a ring of four
    EXPECT_EQ (widget.tickCarry(), 1.0);

    // A widget larger than any screen (a mutated layout) keeps a picture of bounded size.
    widget.setSize (200000, 3000000);
    EXPECT_EQ (widget.picture().getWidth(), SpectrogramWidget::kMaxImageSide);
    EXPECT_EQ (widget.picture().getHeight(), SpectrogramWidget::kMaxImageSide);
    widget.audioTick();
    EXPECT_EQ (widget.analysesMade(), 2);

    // Before its first resize a widget paints the blank backdrop, only with the background on.
    for (const auto showBg : { true, false })
    {
        SpectrogramWidget unsized (feed.tap);
        unsized.backdrop.showBg = showBg;
        juce::Image canvas (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (canvas);
        unsized.paint (g);
        EXPECT_EQ (canvas.getPixelAt (3, 3), showBg ? juce::Colour (0xFF0A0A0C) : juce::Colour()) << showBg;
    }
}

TEST (SpectrogramWidget, FramesWriteLinesBySixtiethsOfASecondWithOneAnalysisPerTick)
{
    struct Case
    {
        double frameSeconds;
        int ticks;
        int lines;    // written over all the ticks
        int analyses; // made over all the ticks
        double carry; // left at the end
    };
    const Case cases[] {
        { 1.0 / 60.0, 6, 6, 6, 0.0 },
        { 1.0 / 30.0, 5, 10, 5, 0.0 }, // one analysis, two lines, each tick
        { 1.0 / 120.0, 6, 3, 3, 0.0 }, // a line every second tick
        { 1.0 / 120.0, 5, 2, 2, 0.5 },
        { 0.1, 1, 4, 1, 1.0 }, // six due: four written, one carried
        { 0.1, 3, 12, 3, 1.0 },
        { 0.025, 2, 3, 2, 0.0 }, // 1.5, then 2.0 less 1 written
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frameSeconds) + " s × " + juce::String (c.ticks));
        Gram g (200, 50);
        g.feed.sine (440.0, 4096, 0.5f);
        const ScopedFrameTime frames (c.frameSeconds);
        for (int i = 0; i < c.ticks; ++i)
            g.widget.audioTick();
        EXPECT_EQ (g.widget.writePosition(), c.lines);
        EXPECT_EQ (g.widget.analysesMade(), c.analyses);
        EXPECT_NEAR (g.widget.tickCarry(), c.carry, 1.0e-9);
    }

    // A fixed step counts a sixtieth of a second whatever the frame took.
    LookContextParent parent;
    parent.context.setFramePace (LookContext::FramePace::fixedStep);
    Gram g (200, 50);
    g.feed.sine (440.0, 4096, 0.5f);
    parent.addAndMakeVisible (g.widget);
    const ScopedFrameTime slow (0.1);
    for (int i = 0; i < 3; ++i)
        g.widget.audioTick();
    EXPECT_EQ (g.widget.writePosition(), 3);
    EXPECT_EQ (g.widget.analysesMade(), 3);
}

TEST (SpectrogramWidget, ColourIndicesFollowTheCurveAndTheBrightness)
{
    struct Case
    {
        float levelDb;
        int curve;
        float boost;
        int index;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { -6.0f, SpectrogramWidget::logarithmic, 0.0f, 255 },
        { 0.0f, SpectrogramWidget::logarithmic, 0.0f, 255 },
        { -48.0f, SpectrogramWidget::logarithmic, 0.0f, 128 }, // half way: 127.5 rounds up
        { -90.0f, SpectrogramWidget::logarithmic, 0.0f, 0 },
        { -120.0f, SpectrogramWidget::logarithmic, 0.0f, 0 },
        { -87.0f, SpectrogramWidget::logarithmic, 0.0f, 9 },
        { -62.0f, SpectrogramWidget::logarithmic, 1.0f, 255 }, // a third, tripled
        { -62.0f, SpectrogramWidget::logarithmic, 0.0f, 85 },
        { -76.0f, SpectrogramWidget::logarithmic, 0.5f, 85 }, // a sixth, doubled
        { -6.0f, SpectrogramWidget::linear, 0.0f, 255 },
        { 10.0f, SpectrogramWidget::linear, 0.0f, 255 },
        { -12.0f, SpectrogramWidget::linear, 0.0f, 128 }, // half the amplitude of −6 dB
        { -26.0f, SpectrogramWidget::linear, 0.0f, 26 },  // a tenth
        { -100.0f, SpectrogramWidget::linear, 0.0f, 0 },
        { -6.0f, 7, 0.0f, 255 }, // any other curve is logarithmic
        { -48.0f, 7, 0.0f, 128 },
        { nan, SpectrogramWidget::logarithmic, 0.0f, 0 },
        { -48.0f, SpectrogramWidget::logarithmic, nan, 0 },
        { -48.0f, SpectrogramWidget::logarithmic, -3.0f, 0 },
        { std::numeric_limits<float>::infinity(), SpectrogramWidget::linear, 0.0f, 255 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.levelDb) + " dB, curve " + juce::String (c.curve) + ", boost " + juce::String (c.boost));
        EXPECT_EQ (SpectrogramWidget::colourIndex (c.levelDb, c.curve, c.boost), c.index);
    }
}

TEST (SpectrogramWidget, SilenceAtTheDefaultsAnd44kHzShowsTheTiltsFaintRampAtTheTop)
{
    Gram g (100, 300, 44100.0);
    g.feed.constant (0.0f, 8192);
    for (const auto sharp : { false, true })
    {
        SCOPED_TRACE (sharp ? "Sharp" : "Classic");
        g.widget.reassign = sharp;
        g.widget.audioTick();
        const auto& levels = g.widget.analysis().levels();
        EXPECT_NEAR (levels.front(), -87.0f, 0.05f);
        EXPECT_EQ (SpectrogramWidget::colourIndex (levels.front(), g.widget.spectroCurve, g.widget.spectroBoost), 9);
        const auto written = g.widget.writePosition() - 1;
        EXPECT_EQ (g.widget.picture().getPixelAt (written, 0), juce::Colour (g.widget.colourEntry (9)));
        EXPECT_EQ (g.widget.picture().getPixelAt (written, 299), juce::Colour (g.widget.colourEntry (0)));
    }

    // Without the tilt, or on the linear curve, every row is the first entry.
    for (const auto& [tilt, curve] : { std::pair { 0.0f, 0 }, std::pair { 3.0f, 1 } })
    {
        g.widget.tilt = tilt;
        g.widget.spectroCurve = curve;
        g.widget.audioTick();
        const auto written = g.widget.writePosition() - 1;
        for (int y = 0; y < 300; y += 7)
            EXPECT_EQ (g.widget.picture().getPixelAt (written, y), juce::Colour (g.widget.colourEntry (0))) << y;
    }
}

TEST (SpectrogramWidget, TheColourTableIsRebuiltOnlyWhenTheMapTheAccentOrTheDeepestBackgroundChange)
{
    LookContextParent parent;
    Gram g (100, 50);
    parent.addAndMakeVisible (g.widget);
    g.widget.colorMap = 0;
    g.widget.resized();
    const auto built = g.widget.colourTableBuilds();
    for (int i = 0; i < 10; ++i)
        g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built);

    // Map 0 runs from the deepest background up through the accent.
    EXPECT_EQ (juce::Colour (g.widget.colourEntry (0)), juce::Colour (ColorMaps::sample (0, 0.0f, parent.context.theme())));

    auto theme = parent.context.theme();
    theme.bgDeepest = 0xFF202020;
    parent.context.setTheme (theme);
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 1);
    EXPECT_EQ (juce::Colour (g.widget.colourEntry (0)), juce::Colour (0xFF202020));

    theme.accentPaint = AccentPaint::fromString ("FF3DDC8A", {});
    parent.context.setTheme (theme);
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 2);

    // Colours the table is not built from change nothing.
    theme.textPrimary = 0xFF123456;
    theme.bgBase = 0xFF010203;
    parent.context.setTheme (theme);
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 2);

    // The widget's own accent is the accent of its map 0.
    g.widget.setAccentOverride ("FF0000FF");
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 3);

    g.widget.setColorTheme (3);
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 3); // until the next line
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 4);
    EXPECT_EQ (juce::Colour (g.widget.colourEntry (255)), juce::Colour (ColorMaps::sample (3, 1.0f, theme)));
    g.widget.audioTick();
    EXPECT_EQ (g.widget.colourTableBuilds(), built + 4);
}

TEST (SpectrogramWidget, LinesComeOutOldestFirstWithTheNewestAtTheRightOrBottomAndAResizeKeepsTheirOrder)
{
    // Each tick a louder tone, so every line is brighter than the one before it; more lines
    // than the ring holds, so it wraps. Mono map, linear curve: brightness follows the amplitude.
    for (const auto orient : { SpectrogramWidget::horizontal, SpectrogramWidget::vertical })
    {
        SCOPED_TRACE (orient == SpectrogramWidget::horizontal ? "horizontal" : "vertical");
        Gram g (orient == SpectrogramWidget::horizontal ? 40 : 60, orient == SpectrogramWidget::horizontal ? 60 : 40);
        g.widget.setOrientation (orient);
        g.widget.colorMap = 4;
        g.widget.spectroCurve = SpectrogramWidget::linear;
        g.widget.smoothAlpha = 1.0f;
        g.widget.tilt = 0.0f;
        g.widget.autoFft = false;
        g.widget.ensureDsp (11);

        const auto ticks = 55;
        for (int i = 0; i < ticks; ++i)
            g.tickSine (2000.0, 0.02f + 0.017f * (float) i, 2048);
        ASSERT_EQ (g.widget.writePosition(), ticks % 40);

        const auto row = (int) std::lround (std::log (20000.0 / 2000.0) / std::log (1000.0) * 59.0);
        const auto line = gramPaintedLine (g.widget, row);
        ASSERT_EQ (line.size(), 40u);
        for (size_t i = 1; i < line.size(); ++i)
            EXPECT_GT (line[i], line[i - 1]) << "line " << i;

        // The newest line lies at the far end, as the last tick wrote it.
        const auto last = (g.widget.writePosition() + 39) % 40;
        const auto newest = orient == SpectrogramWidget::horizontal ? g.widget.picture().getPixelAt (last, row) : g.widget.picture().getPixelAt (row, last);
        EXPECT_EQ (line.back(), newest.getRed());

        // Stretched to a longer ring, still oldest first, and the ring starts again at 0.
        if (orient == SpectrogramWidget::horizontal)
            g.widget.setSize (100, 60);
        else
            g.widget.setSize (60, 100);
        EXPECT_EQ (g.widget.writePosition(), 0);
        const auto stretched = gramPaintedLine (g.widget, row);
        ASSERT_EQ (stretched.size(), 100u);
        // Resampling softens the edges by a step or two; lines out of order would fall by 100.
        for (size_t i = 1; i < stretched.size(); ++i)
            EXPECT_GE (stretched[i], stretched[i - 1] - 4) << "line " << i;
        EXPECT_GT (stretched.back(), stretched.front() + 100);
    }
}

TEST (SpectrogramWidget, ChoosingTheOrientationAgainCallsNothingAndTheOtherRebuildsTheRing)
{
    Gram g (80, 40);
    for (int i = 0; i < 30; ++i)
        g.tickSine (1000.0, 0.5f, 2048);
    ASSERT_EQ (g.widget.writePosition(), 30);

    int changes = 0;
    auto editor = g.widget.createSettingsEditor ([&changes]
                                                 { ++changes; });
    auto& orientation = editorControl<juce::ComboBox> (editorStack (editor), "Orientation");
    const auto before = g.widget.picture();
    ASSERT_TRUE (orientation.onChange != nullptr);
    orientation.onChange(); // "Horizontal" chosen again
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (g.widget.writePosition(), 30);
    EXPECT_TRUE (g.widget.picture() == before); // the same image, not rebuilt

    orientation.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (g.widget.orientation(), 1);
    EXPECT_EQ (g.widget.writePosition(), 0);
    EXPECT_EQ (g.widget.ringLength(), 40);
    EXPECT_EQ (g.widget.rowCount(), 80);

    // An editor opened before a layout turned the widget shows the old choice: picking the
    // orientation the widget already has changes nothing.
    auto stale = g.widget.createSettingsEditor ([&changes]
                                                { ++changes; });
    auto& staleChoice = editorControl<juce::ComboBox> (editorStack (stale), "Orientation");
    juce::XmlElement turned ("Widget");
    turned.setAttribute ("spectroOrient", 0);
    g.widget.readSettings (turned);
    g.tickSine (1000.0, 0.5f, 2048);
    staleChoice.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (g.widget.writePosition(), 1);
}

TEST (SpectrogramWidget, ALayoutTurningAWidgetWithAnImageKeepsItsLinesInsideTheNewRing)
{
    // Horizontal 200 × 50 written up to column 150; vertical, the ring is 50 long.
    Gram g (200, 50);
    for (int i = 0; i < 150; ++i)
        g.tickSine (1000.0, 0.5f, 2048);
    ASSERT_EQ (g.widget.writePosition(), 150);

    juce::XmlElement turned ("Widget");
    turned.setAttribute ("spectroOrient", 1);
    g.widget.readSettings (turned);
    EXPECT_EQ (g.widget.ringLength(), 50);
    EXPECT_EQ (g.widget.rowCount(), 200);
    EXPECT_LT (g.widget.writePosition(), 50);
    EXPECT_EQ (g.widget.analysis().rows(), 200);
    for (int i = 0; i < 120; ++i)
    {
        g.tickSine (1000.0, 0.5f, 2048);
        ASSERT_LT (g.widget.writePosition(), g.widget.ringLength());
    }

    // Another non-zero value is still vertical: nothing is rebuilt.
    const auto position = g.widget.writePosition();
    turned.setAttribute ("spectroOrient", 2);
    g.widget.readSettings (turned);
    EXPECT_EQ (g.widget.writePosition(), position);
}

TEST (SpectrogramWidget, StoredSettingsRoundTripAndValuesThatAreNotFiniteKeepTheCurrentOnes)
{
    Gram g (300, 200);
    juce::XmlElement element ("Widget");
    for (const auto& [key, text] : { std::pair { "smoothAlpha", "nan" }, { "tilt", "inf" }, { "spectroBoost", "-inf" } })
        element.setAttribute (key, text);
    g.widget.smoothAlpha = 0.5f;
    g.widget.tilt = 6.0f;
    g.widget.spectroBoost = 0.4f;
    g.widget.readSettings (element);
    EXPECT_EQ (g.widget.smoothAlpha, 0.5f);
    EXPECT_EQ (g.widget.tilt, 6.0f);
    EXPECT_EQ (g.widget.spectroBoost, 0.4f);
    element.setAttribute ("smoothAlpha", "1e60"); // beyond a float
    g.widget.readSettings (element);
    EXPECT_EQ (g.widget.smoothAlpha, 0.5f);

    // Every key in its place, and read back into another widget the same.
    juce::XmlElement stored ("Widget");
    g.widget.reassign = true;
    g.widget.spectroCurve = 1;
    g.widget.colorMap = 3;
    g.widget.backdrop.showBg = false;
    g.widget.writeSettings (stored);
    EXPECT_EQ (stored.getAttributeName (0), "smoothAlpha"); // carried from the layout read first
    juce::StringArray names;
    for (int i = 0; i < stored.getNumAttributes(); ++i)
        names.add (stored.getAttributeName (i));
    EXPECT_EQ (names.joinIntoString (" "), "smoothAlpha tilt spectroBoost reassign autoFft fftOrder colorMap spectroOrient spectroCurve showBg showGuides");
    EXPECT_EQ (stored.getStringAttribute ("fftOrder"), "12"); // the size stored, not the automatic one (11 at 200 rows)

    SpectrogramWidget other (g.feed.tap);
    other.readSettings (stored);
    juce::XmlElement again ("Widget");
    other.writeSettings (again);
    EXPECT_TRUE (again.isEquivalentTo (&stored, false)) << again.toString();
}

TEST (SpectrogramWidget, TheEditorShowsTheSettingsAndEachChoiceActs)
{
    Gram g (300, 200);
    g.widget.smoothAlpha = 0.6f; // within 0.01 of no item
    g.widget.tilt = 6.9f;        // truncated to 6
    int changes = 0;
    auto editor = g.widget.createSettingsEditor ([&changes]
                                                 { ++changes; });
    auto& stack = editorStack (editor);

    juce::StringArray captions;
    for (const auto& row : stack.getRows())
        captions.add (row.isGroup ? row.title : row.label->getText());
    EXPECT_EQ (captions.joinIntoString ("|"), "Analysis|Mode|Curve|Smoothing|FFT size|Tilt|Look|Orientation|Gradient|Brightness|Background");

    EXPECT_EQ (editorControl<juce::ComboBox> (stack, "Smoothing").getText(), "Light");
    EXPECT_EQ (editorControl<juce::ComboBox> (stack, "Tilt").getText(), "6 dB/oct");
    EXPECT_EQ (editorControl<juce::ComboBox> (stack, "FFT size").getText(), "Auto");
    EXPECT_EQ (editorControl<juce::ComboBox> (stack, "Mode").getText(), "Classic");
    EXPECT_EQ (stack.getRows()[(size_t) editorRowNamed (stack, "Brightness")].valueBox, nullptr); // no value box

    editorControl<juce::ComboBox> (stack, "Smoothing").setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (g.widget.smoothAlpha, 1.0f);
    editorControl<juce::ComboBox> (stack, "Mode").setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_TRUE (g.widget.reassign);
    editorControl<juce::ComboBox> (stack, "FFT size").setSelectedItemIndex (5, juce::sendNotificationSync); // "16384"
    EXPECT_FALSE (g.widget.autoFft);
    EXPECT_EQ (g.widget.analysis().order(), 14);
    g.widget.setSize (300, 450);
    EXPECT_EQ (g.widget.analysis().order(), 14);
    editorControl<juce::ComboBox> (stack, "FFT size").setSelectedItemIndex (0, juce::sendNotificationSync); // "Auto" at 450 rows
    EXPECT_TRUE (g.widget.autoFft);
    EXPECT_EQ (g.widget.analysis().order(), 13);
    editorControl<juce::ComboBox> (stack, "Tilt").setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (g.widget.tilt, 3.0f);
    editorControl<juce::ComboBox> (stack, "Gradient").setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (g.widget.colorMap, 5);
    EXPECT_EQ (changes, 6);

    // A layout's order outside the editor's list shows "1024"; the layout's 16384 shows itself.
    for (const auto& [order, text] : { std::pair { "14", "16384" }, std::pair { "10", "1024" } })
    {
        juce::XmlElement element ("Widget");
        element.setAttribute ("autoFft", 0);
        element.setAttribute ("fftOrder", order);
        g.widget.readSettings (element);
        auto shown = g.widget.createSettingsEditor ({});
        EXPECT_EQ (editorControl<juce::ComboBox> (editorStack (shown), "FFT size").getText(), text);
    }
}

TEST (SpectrogramWidget, TicksAllocateNothingAfterWarmUpInBothModes)
{
    for (const auto sharp : { false, true })
    {
        SCOPED_TRACE (sharp ? "Sharp" : "Classic");
        Gram g (600, 300);
        g.widget.reassign = sharp;
        g.feed.sine (1000.0, 16384, 0.5f);
        g.widget.audioTick();
        g.widget.audioTick(); // the smoothing state now holds its rows

        const ScopedFrameTime frames (1.0 / 30.0); // two lines a tick
        ScopedAllocationCount allocations;
        for (int tick = 0; tick < 40; ++tick)
        {
            g.feed.tap.totalFrames.fetch_add (800);
            g.widget.audioTick();
        }
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (g.widget.analysesMade(), 42);
    }
}

TEST (SpectrogramWidget, MutatedLayoutAttributesNeverBreakTheWidget)
{
    // A bounded number of rounds of random text and numbers in every key the widget reads.
    const char* keys[] { "reassign", "smoothAlpha", "autoFft", "fftOrder", "tilt", "colorMap", "spectroOrient", "spectroCurve", "spectroBoost", "showBg", "showGuides" };
    const char* odd[] { "", "nan", "-inf", "inf", "1e400", "-1e39", "0x10", "2147483648", "-2147483649", "abc", "1.5.3", " 7", "0.999", "-0" };
    juce::Random random (41);
    Gram g (97, 53);
    for (int round = 0; round < 300; ++round)
    {
        juce::XmlElement element ("Widget");
        for (const auto* key : keys)
        {
            if (random.nextInt (3) == 0)
                continue;
            if (random.nextBool())
                element.setAttribute (key, odd[random.nextInt ((int) std::size (odd))]);
            else
                element.setAttribute (key, (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (12)));
        }
        SCOPED_TRACE (element.toString());
        g.widget.readSettings (element);
        if (round % 7 == 0)
            g.widget.setSize (1 + random.nextInt (300), 1 + random.nextInt (200));
        g.tickSine (440.0 + round, 0.5f, 512);

        ASSERT_GE (g.widget.analysis().order(), SpectrogramAnalysis::kMinOrder);
        ASSERT_LE (g.widget.analysis().order(), SpectrogramAnalysis::kMaxOrder);
        ASSERT_GE (g.widget.writePosition(), 0);
        ASSERT_LT (g.widget.writePosition(), g.widget.ringLength());
        ASSERT_EQ (g.widget.analysis().rows(), g.widget.rowCount());
        for (const auto level : g.widget.analysis().levels())
        {
            const auto index = SpectrogramWidget::colourIndex (level, g.widget.spectroCurve, g.widget.spectroBoost);
            ASSERT_TRUE (index >= 0 && index <= 255);
        }
    }
    juce::Image canvas (juce::Image::ARGB, 300, 200, true);
    juce::Graphics painter (canvas);
    g.widget.paint (painter);
}

TEST (SpectrogramWidget, SilenceStopsTheTransformsOnceTheLevelsRestAndSoundOrASettingRestartsThem)
{
    Gram g (200, 50);
    g.tickSine (1000.0, 0.5f, 16384);
    EXPECT_EQ (g.widget.analysesMade(), 1);

    // The smoothing keeps a quarter of the last energy each tick: it runs out within 200 ticks,
    // and the ring fills with resting lines.
    g.feed.constant (0.0f, 16384);
    for (int i = 0; i < 200 + g.widget.ringLength(); ++i)
        g.widget.audioTick();
    const auto made = g.widget.analysesMade();
    EXPECT_LT (made, 200) << "it stopped once resting";
    const auto restingLevels = g.widget.analysis().levels();
    const auto picture = g.widget.picture().createCopy();

    for (int i = 0; i < 10; ++i)
        g.widget.audioTick();
    EXPECT_EQ (g.widget.analysesMade(), made);
    EXPECT_EQ (g.widget.analysis().levels(), restingLevels);
    EXPECT_EQ (largestChannelDifference (picture, g.widget.picture()), 0) << "the lines it writes are those it wrote";

    // A new tilt changes the resting levels: one analysis finds them.
    g.widget.tilt = 6.0f;
    g.widget.audioTick();
    EXPECT_EQ (g.widget.analysesMade(), made + 1);
    EXPECT_NE (g.widget.analysis().levels(), restingLevels);
    g.widget.audioTick();
    EXPECT_EQ (g.widget.analysesMade(), made + 1);

    // Sound, however short, is analysed on the next tick.
    g.tickSine (1000.0, 0.5f, 64);
    EXPECT_EQ (g.widget.analysesMade(), made + 2);
}
