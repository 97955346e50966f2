/*
 * Checks the beat bar's text, layout, pixels, settings and repaints on a real metronome, and the
 * strip that holds a metronome bar. A test sets the metronome's controls and runs a block, which
 * publishes the values; the widget then looks for changes in audioTick(), or is painted straight
 * into an image. Tests that count repaints tick once before the counter exists, so that the first
 * snapshot is not counted.
 */
#include "widgets/timeline/BeatBarWidget.h"

#include "engine/audio/Metronome.h"
#include "look/WidgetPaint.h"
#include "support/LookContextParent.h"
#include "support/Mutator.h"
#include "support/RepaintCounter.h"
#include "widgets/timeline/MetronomeStripWidget.h"

#include <gtest/gtest.h>

namespace
{
// 240 samples are 5 ms at 48 kHz. At 120 BPM a beat is 24000 samples, so a block moves the beat
// fraction by 0.01.
constexpr int kBeatBlock = 240;
constexpr double kBeatRate = 48000.0;

/** A beat bar on a real metronome whose audio side the test runs block by block. */
struct BeatFixture
{
    // Declared before the widget, which works on this very object, so it is destroyed after it.
    Metronome metronome;
    BeatBarWidget widget { metronome };
    LookContextParent parent { widget };
    juce::AudioBuffer<float> clicks { 2, kBeatBlock };

    BeatFixture()
    {
        metronome.prepare (kBeatRate);
        parent.setBounds (0, 0, 600, 120);
        widget.setBounds (parent.getLocalBounds());
        // JUCE drops the repaint of a component that is not visible, so the repaint counts need
        // this.
        widget.setVisible (true);
        parent.setVisible (true);
    }

    // No host and an empty file clock: the metronome runs on its own tempo and meter.
    void block() { metronome.advance (clicks, kBeatBlock, nullptr, {}); }

    /** Blocks until the published beat fraction reaches at least `fraction` in the current beat. */
    void runTo (float fraction)
    {
        // The cap of 1000 blocks, 5 seconds, ends the wait on a stopped metronome; the caller has
        // to check where it got to. The fraction may pass the target by up to a block's step and
        // falls back at the next beat, so a target less than a step below 1 can be missed.
        for (int i = 0; i < 1000 && metronome.published().beatFraction.load() < fraction; ++i)
            block();
    }

    // The block takes the reset request, so on return the metronome stands at the start of its
    // first beat and its published values say so.
    void start()
    {
        metronome.controls().running = true;
        metronome.controls().resetRequest = true;
        block();
    }

    // Paints without a window. What the widget leaves unpainted stays transparent, and the scope
    // has to live until the paint is done for the glow setting to hold.
    juce::Image painted (bool glow = false)
    {
        juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
        juce::Graphics g (image);
        const WidgetPaint::Scope scope (glow, 1.0f, {});
        widget.paintEntireComponent (g, false);
        return image;
    }
};
} // namespace

TEST (BeatBarWidget, OneBlockPerBeatUpToSixteen)
{
    struct Case
    {
        int numerator, denominator, blocks;
    };
    const Case cases[] { { 7, 8, 7 }, { 1, 4, 1 }, { 4, 4, 4 }, { 16, 16, 16 }, { 20, 4, 16 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numerator);
        BeatFixture f;
        f.metronome.controls().numerator = c.numerator;
        f.metronome.controls().denominator = c.denominator;
        f.block();
        // The numerator gets here through the controls and the value the block published. 20/4
        // ends at 16 blocks, while 16/16 still gets its own sixteen.
        const int shown = juce::jlimit (1, 16, f.metronome.published().shownNumerator.load());
        EXPECT_EQ ((int) BeatBarWidget::layoutFor (600, 120, shown, 1, true).blocks.size(), c.blocks);
    }
}

TEST (BeatBarWidget, TicksAndTextTakeTheirRowsOnlyWhenAsked)
{
    // The arguments are width, height, beats, ticks per beat and whether a text row is wanted. One
    // tick per beat counts as no subdivision and gives no ticks; 3 over 4 beats gives 12.
    const auto plain = BeatBarWidget::layoutFor (600, 120, 4, 1, false);
    EXPECT_TRUE (plain.textRow.isEmpty());
    EXPECT_TRUE (plain.ticks.empty());
    EXPECT_FLOAT_EQ (plain.blocks.front().getHeight(), 120.0f - 2.0f * 10.0f); // all but the pads

    const auto ticked = BeatBarWidget::layoutFor (600, 120, 4, 3, false);
    ASSERT_EQ (ticked.ticks.size(), 12u);
    EXPECT_LT (ticked.blocks.front().getHeight(), plain.blocks.front().getHeight());
    EXPECT_GE (ticked.ticks.front().getY(), ticked.blocks.front().getBottom());

    const auto texted = BeatBarWidget::layoutFor (600, 120, 4, 1, true);
    EXPECT_FALSE (texted.textRow.isEmpty());
    EXPECT_GE (texted.textRow.getY(), texted.blocks.front().getBottom());
    EXPECT_FLOAT_EQ (texted.textRow.getBottom(), 110.0f);

    // Blocks share the inner width, the same gap between each two.
    const auto& b = plain.blocks;
    EXPECT_NEAR (b[1].getX() - b[0].getRight(), b[3].getX() - b[2].getRight(), 1e-4);
    // 590 is the width less the right pad of 10. The tiny sizes below are smaller than two pads,
    // so a plain 3 - 2 × 10 would give a height of -17.
    EXPECT_NEAR (b.back().getRight(), 590.0f, 1e-3);

    // Degenerate sizes give empty shapes, never negative ones.
    for (const auto& tiny : { BeatBarWidget::layoutFor (0, 0, 16, 4, true), BeatBarWidget::layoutFor (5, 3, 16, 4, true) })
        for (const auto& block : tiny.blocks)
            EXPECT_GE (block.getHeight(), 0.0f);
}

TEST (BeatBarWidget, TextShowsBarAndBeatWhileRunningAndOnePointOneWhenStopped)
{
    BeatFixture f;
    f.metronome.controls().bpm = 90.4;
    f.block();
    EXPECT_EQ (f.widget.positionText(), "1.1");
    EXPECT_EQ (f.widget.tempoText(), "90 BPM");

    f.start();
    // 90 BPM: a beat is 32000 samples; run into the third beat of the second bar.
    while (! (f.metronome.published().currentBar.load() == 1 && f.metronome.published().currentBeat.load() == 2))
        f.block();
    // The published bar and beat count from 0 and the text from 1, so bar 1, beat 2 reads 2.3.
    EXPECT_EQ (f.widget.positionText(), "2.3");

    // No block runs after this, so the published position is still bar 1, beat 2: the text has to
    // follow the control itself.
    f.metronome.controls().running = false;
    EXPECT_EQ (f.widget.positionText(), "1.1");
}

TEST (BeatBarWidget, TheLitBlockFadesBy35PercentOverItsBeat)
{
    BeatFixture f;
    f.widget.showBar = f.widget.showBpm = false;
    f.start();
    const auto layout = BeatBarWidget::layoutFor (600, 120, 4, 1, false);
    const auto centre = layout.blocks[0].getCentre().toInt();
    const auto unlit = layout.blocks[1].getCentre().toInt();
    const auto downbeat = juce::Colour (f.parent.context.theme().beatDownbeat);

    f.runTo (0.0f);
    const float early = f.metronome.published().beatFraction.load();
    ASSERT_LT (early, 0.1f);
    const auto earlyPixel = f.painted().getPixelAt (centre.x, centre.y);
    EXPECT_NEAR (earlyPixel.getBrightness(), downbeat.getBrightness() * (1.0f - 0.35f * early), 0.01f);

    f.runTo (0.85f);
    const float late = f.metronome.published().beatFraction.load();
    ASSERT_EQ (f.metronome.published().currentBeat.load(), 0);
    const auto image = f.painted();
    const auto latePixel = image.getPixelAt (centre.x, centre.y);
    EXPECT_NEAR (latePixel.getBrightness(), downbeat.getBrightness() * (1.0f - 0.35f * late), 0.01f);
    // At fraction 0.85 the factor is 1 - 0.35 × 0.85 = 0.70, against nearly 1 at the start. The
    // drop of 0.30 is a share of the downbeat's brightness, so this bound needs a theme colour of
    // brightness 0.85 or so at least.
    EXPECT_LT (latePixel.getBrightness(), earlyPixel.getBrightness() - 0.25f);
    EXPECT_EQ (image.getPixelAt (unlit.x, unlit.y), juce::Colour (f.parent.context.theme().bgElevated));
}

TEST (BeatBarWidget, RepaintsEveryFrameWhileRunningOnceAfterStopAndNeverIdle)
{
    BeatFixture f;
    f.widget.audioTick();
    RepaintCounter repaints (f.widget);
    for (int i = 0; i < 10; ++i)
    {
        f.block();
        f.widget.audioTick();
    }
    EXPECT_EQ (repaints.count(), 0) << "idle";

    f.start();
    for (int i = 0; i < 10; ++i)
    {
        f.widget.audioTick();
        f.block();
    }
    EXPECT_EQ (repaints.count(), 10) << "every frame while running";

    f.metronome.controls().running = false;
    for (int i = 0; i < 10; ++i)
    {
        f.block();
        f.widget.audioTick();
    }
    // The count runs on from 10: the first tick after the stop repaints and the other nine do not.
    EXPECT_EQ (repaints.count(), 11) << "once after the stop";
}

TEST (BeatBarWidget, AStoppedMetronomesNewTempoOrMeterIsPaintedAtOnce)
{
    struct Case
    {
        const char* what;
        double bpm; // from 120 in 4/4
        int numerator, denominator;
        bool repaints;
    };
    const Case cases[] {
        { "a tapped tempo", 97.0, 4, 4, true },
        { "a tempo that rounds as before", 120.3, 4, 4, false },
        { "another numerator", 120.0, 3, 4, true },
        { "another denominator", 120.0, 4, 8, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BeatFixture f;
        f.block();
        f.widget.audioTick();
        RepaintCounter repaints (f.widget);
        auto& controls = f.metronome.controls();
        controls.bpm = c.bpm;
        controls.numerator = c.numerator;
        controls.denominator = c.denominator;
        f.block();
        f.widget.audioTick();
        EXPECT_EQ (repaints.count(), c.repaints ? 1 : 0);
        f.block();
        f.widget.audioTick();
        EXPECT_EQ (repaints.count(), c.repaints ? 1 : 0) << "once, not every frame";
    }
}

TEST (BeatBarWidget, SettingsReadTheStyleAsAnySwitchAndKeepWhatIsMissing)
{
    struct Case
    {
        const char* xml;
        BeatBarWidget::Style style;
        bool bpm, bar;
    };
    const Case cases[] {
        { "<W beatBarStyle=\"2\"/>", BeatBarWidget::Style::dots, true, true },
        { "<W beatBarStyle=\"-1\"/>", BeatBarWidget::Style::blocks, true, true },
        { "<W beatBarStyle=\"dots\" beatBarShowBpm=\"0\"/>", BeatBarWidget::Style::blocks, false, true },
        { "<W beatBarShowBar=\"0\"/>", BeatBarWidget::Style::dots, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        BeatFixture f;
        f.widget.style = BeatBarWidget::Style::dots; // what a missing attribute keeps
        // The parsed element lives only until the end of this statement, so the widget has to copy
        // what it wants to keep. The style is read as a number: 2 gives dots, -1 gives blocks, and
        // the word dots reads as 0, thus blocks.
        f.widget.readSettings (*juce::parseXML (c.xml));
        EXPECT_EQ (f.widget.style, c.style);
        EXPECT_EQ (f.widget.showBpm, c.bpm);
        EXPECT_EQ (f.widget.showBar, c.bar);
    }

    // Written back with what it does not know kept.
    BeatFixture f;
    f.widget.readSettings (*juce::parseXML ("<W beatBarStyle=\"1\" beatBarLater=\"7\"/>"));
    juce::XmlElement written ("W");
    // The target element starts empty, so an attribute the widget does not know can only come from
    // what it kept at reading.
    f.widget.writeSettings (written);
    EXPECT_EQ (written.getIntAttribute ("beatBarStyle"), 1);
    EXPECT_EQ (written.getIntAttribute ("beatBarShowBpm"), 1);
    EXPECT_EQ (written.getStringAttribute ("beatBarLater"), "7");
}

TEST (BeatBarWidget, MutatedSettingsReadAsValidValuesAndPaint)
{
    const juce::String text ("<W beatBarStyle=\"1\" beatBarShowBpm=\"1\" beatBarShowBar=\"0\"/>");
    BeatFixture f;
    f.start();
    fuzzRounds (60, [&] (juce::Random& random)
                {
                                  if (auto parsed = juce::parseXML (mutated (text, random)))
                                      f.widget.readSettings (*parsed);
                                  // An enum can hold a number that names neither style, which is
                                  // what a mutated digit would leave if it were merely cast.
                                  EXPECT_TRUE (f.widget.style == BeatBarWidget::Style::blocks || f.widget.style == BeatBarWidget::Style::dots);
                                  f.painted (random.nextBool()); });
}

TEST (MetronomeStripWidget, TheBarIsInsetAndFollowsTheWidgetFont)
{
    Metronome metronome;
    MetronomeStripWidget strip (metronome);
    EXPECT_TRUE (strip.metronomeBar().useWidgetFonts);
    EXPECT_TRUE (strip.metronomeBar().fontFamily.isEmpty());

    // The expected insets fit a twelfth of the height but at least 2: 60 gives 5 and 120 gives 10,
    // while 12 would give 1 and is raised to 2.
    const std::pair<int, int> cases[] { { 60, 5 }, { 24, 2 }, { 12, 2 }, { 120, 10 } };
    for (const auto& [height, inset] : cases)
    {
        SCOPED_TRACE (height);
        strip.setSize (300, height);
        EXPECT_EQ (strip.metronomeBar().getBounds(), juce::Rectangle<int> (inset, inset, 300 - 2 * inset, height - 2 * inset));
    }

    strip.fontFamily = "DejaVu Sans";
    strip.fontFamilyChanged();
    EXPECT_EQ (strip.metronomeBar().fontFamily, "DejaVu Sans");
    EXPECT_TRUE (strip.metronomeBar().useWidgetFonts);

    // A layout's attributes go back as they came: the strip has none of its own.
    strip.readSettings (*juce::parseXML ("<W later=\"1\"/>"));
    juce::XmlElement written ("W");
    strip.writeSettings (written);
    EXPECT_EQ (written.getStringAttribute ("later"), "1");
}

TEST (BeatBarWidget, EachBeatsFirstTickIsDrawnStrongAndTheSubdivisionsFaint)
{
    BeatFixture f;
    const auto& theme = f.parent.context.theme();
    ASSERT_NE (theme.textTertiary, theme.border);
    f.metronome.controls().subdivision = 3;
    f.block();
    const auto image = f.painted();
    const auto layout = BeatBarWidget::layoutFor (f.widget.getWidth(), f.widget.getHeight(), 4, 3, true);
    ASSERT_EQ (layout.ticks.size(), 12u);
    for (size_t i = 0; i < layout.ticks.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        const auto at = layout.ticks[i].getCentre().toInt();
        const auto seen = image.getPixelAt (at.x, at.y);
        const auto expected = juce::Colour (i % 3 == 0 ? theme.textTertiary : theme.border);
        // Over a clear image the pixel is the tick's own colour, its alpha included.
        EXPECT_NEAR (seen.getAlpha(), expected.getAlpha(), 2);
        // JUCE keeps ARGB pixels multiplied by their alpha, so a translucent colour read back can
        // be off by rounding.
        EXPECT_NEAR (seen.getRed(), expected.getRed(), 3);
        EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 3);
        EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 3);
    }
}
