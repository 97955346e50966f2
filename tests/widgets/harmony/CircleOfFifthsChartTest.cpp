#include "widgets/harmony/CircleOfFifthsChart.h"

#include "HarmonyTestSupport.h"

#include "look/HarmoFonts.h"
#include "look/ReadableText.h"
#include "look/WidgetPaint.h"
#include "support/DirtyAreas.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"

namespace
{
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}

bool blank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

juce::Colour pixel (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

struct Chart : ::testing::Test
{
    HarmonyTest::WidgetPaintAs paintAs { {}, false };
    CircleOfFifthsChart chart;

    void SetUp() override { chart.setSize (300, 300); }

    CircleOfFifthsChart::Geometry geometry() const { return CircleOfFifthsChart::geometryFor (chart.getWidth(), chart.getHeight()); }
};
} // namespace

TEST (CircleOfFifthsChartGeometry, SizesDiscsAndRingFromTheShorterSide)
{
    struct Case
    {
        int w, h;
        bool valid;
        float r, R;
    };
    const Case cases[] {
        { 300, 200, true, 13.6f, 75.68f },
        { 200, 300, true, 13.6f, 75.68f },
        { 60, 60, true, 9.0f, 11.2f },       // radius floored at 9
        { 1000, 1200, true, 56.0f, 424.8f }, // radius capped at 56
        { 59, 400, false, 0.0f, 0.0f },      // one side under 60 px draws nothing
        { 400, 59, false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        const auto g = CircleOfFifthsChart::geometryFor (c.w, c.h);
        EXPECT_EQ (g.valid, c.valid);
        if (! c.valid)
            continue;
        EXPECT_NEAR (g.r, c.r, 1.0e-3f);
        EXPECT_NEAR (g.R, c.R, 1.0e-3f);
        EXPECT_FLOAT_EQ (g.cx, (float) c.w / 2.0f);
        EXPECT_FLOAT_EQ (g.cy, (float) c.h / 2.0f);
    }

    // C at the top, then clockwise 30 degrees a step: A (position 3) at the right, F# at the bottom.
    const auto g = CircleOfFifthsChart::geometryFor (300, 200);
    const std::pair<int, juce::Point<float>> points[] {
        { 0, { 150.0f, 100.0f - 75.68f } },
        { 3, { 150.0f + 75.68f, 100.0f } },
        { 6, { 150.0f, 100.0f + 75.68f } },
        { 9, { 150.0f - 75.68f, 100.0f } },
    };
    for (const auto& [position, p] : points)
    {
        EXPECT_NEAR (g.centre (position).x, p.x, 1.0e-3f) << position;
        EXPECT_NEAR (g.centre (position).y, p.y, 1.0e-3f) << position;
    }
    EXPECT_EQ (CircleOfFifthsChart::positionOf (9), 3);
    EXPECT_EQ (CircleOfFifthsChart::pitchClassAt (1), 7);
}

TEST_F (Chart, DrawsNothingBelowSixtyPixelsEvenWithEverythingLit)
{
    paintAs.setGlow (true);
    chart.pitchClasses = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    chart.rootPc = 0;

    chart.setSize (59, 300);
    EXPECT_TRUE (blank (render (chart)));
    chart.setSize (300, 59);
    EXPECT_TRUE (blank (render (chart)));
    chart.setSize (60, 60);
    EXPECT_FALSE (blank (render (chart)));
}

TEST_F (Chart, JoinsLitPositionsInAscendingOrder)
{
    using Edges = std::vector<std::pair<int, int>>;
    struct Case
    {
        std::vector<int> pitchClasses;
        Edges edges;
    };
    Edges all;
    for (int j = 0; j < 12; ++j)
        all.emplace_back (j, (j + 1) % 12);

    const Case cases[] {
        { {}, {} },
        { { 0 }, {} },
        { { 0, 6 }, { { 0, 6 } } },                        // the tritone: one edge
        { { 0, 4, 7 }, { { 0, 1 }, { 1, 4 }, { 4, 0 } } }, // C E G at positions 0, 4, 1
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, all }, // the closed 12-gon
        { { -1, 12, 7 }, {} },                             // out-of-range values are ignored
    };

    for (const auto& c : cases)
    {
        chart.pitchClasses = c.pitchClasses;
        EXPECT_EQ (chart.edges(), c.edges) << ::testing::PrintToString (c.pitchClasses);
    }
}

TEST_F (Chart, ATritoneDrawsItsEdgeThroughTheCentreAndOneNoteDrawsNone)
{
    paintAs.setAccent (HarmonyTest::solid (0xFF20C040));
    paintAs.setGlow (false);
    const auto centre = juce::Point<float> (150.0f, 150.0f);

    chart.pitchClasses = { 0 };
    EXPECT_EQ (pixel (render (chart), centre).getAlpha(), 0);

    chart.pitchClasses = { 0, 6 };
    const auto image = render (chart);
    // A one-colour accent strokes every edge solid at alpha 0x8C.
    EXPECT_TRUE (HarmonyTest::near (pixel (image, centre), juce::Colour (0xFF20C040).withAlpha ((juce::uint8) 0x8C), 6)) << pixel (image, centre).toString();
    // Halfway between centre and ring at a right angle to the edge: nothing.
    EXPECT_EQ (pixel (image, centre + juce::Point<float> (40.0f, 0.0f)).getAlpha(), 0);
}

TEST_F (Chart, TwelveLitPositionsDrawAClosedPolygon)
{
    chart.pitchClasses = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    const auto g = geometry();
    const auto image = render (chart);
    for (int j = 0; j < 12; ++j)
    {
        // At 300 px the middle of a side lies between the discs, on the stroke alone.
        const auto mid = (g.centre (j) + g.centre ((j + 1) % 12)) / 2.0f;
        EXPECT_GT (pixel (image, mid).getAlpha(), 0) << j;
    }
    EXPECT_EQ (pixel (image, { g.cx, g.cy }).getAlpha(), 0);
}

TEST_F (Chart, HighlightedRootAloneIsFullyColouredAndWhiteLabelled)
{
    paintAs.setAccent (HarmonyTest::redToBlue());
    paintAs.setGlow (false);
    chart.pitchClasses = { 0, 4, 7 };
    chart.rootPc = 0;
    const auto g = geometry();

    struct Case
    {
        bool highlight;
        int position;
        float radius;
        bool lit, emphasised;
    };
    const Case cases[] {
        { true, 0, 1.2f * g.r, true, true }, // the root
        { true, 1, g.r, true, false },       // G: lit but not emphasised
        { true, 4, g.r, true, false },       // E
        { true, 2, g.r, false, false },      // D: not sounding
        { false, 0, g.r, true, true },       // without the switch every lit disc is emphasised
        { false, 1, g.r, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlight ? "highlight " : "plain ") + juce::String (c.position));
        chart.highlightRoot = c.highlight;
        const auto look = chart.discLook (c.position, g);
        const auto& theme = LookContext::of (chart).theme();
        const auto accent = juce::Colour (paintAs.accent().at ((float) c.position / 11.0f));
        EXPECT_FLOAT_EQ (look.radius, c.radius);
        EXPECT_EQ (look.lit, c.lit);
        EXPECT_EQ (look.emphasised, c.emphasised);

        if (c.emphasised)
        {
            EXPECT_EQ (look.fill, accent);
            EXPECT_EQ (look.label, juce::Colours::white);
        }
        else if (c.lit)
        {
            EXPECT_EQ (look.fill, accent.withAlpha ((juce::uint8) 0x61));
            EXPECT_EQ (look.label, juce::Colour (theme.textPrimary));
        }
        else
        {
            EXPECT_EQ (look.fill, juce::Colour (theme.bgElevated));
            EXPECT_EQ (look.label, juce::Colour (theme.textSecondary));
            EXPECT_EQ (look.outline, juce::Colour (theme.textTertiary));
            EXPECT_FLOAT_EQ (look.outlineWidth, 1.0f);
        }
        if (c.lit)
        {
            EXPECT_EQ (look.outline, accent);
            EXPECT_FLOAT_EQ (look.outlineWidth, 2.0f);
        }
    }

    // What is painted: the root's disc in its full accent colour, G's faint over the dark inset.
    chart.highlightRoot = true;
    const auto image = render (chart);
    const auto below = [&] (int position, float rho)
    { return pixel (image, g.centre (position) + juce::Point<float> (0.0f, 0.75f * rho)); };
    EXPECT_TRUE (HarmonyTest::near (below (0, 1.2f * g.r), juce::Colour (paintAs.accent().at (0.0f)), 4)) << below (0, 1.2f * g.r).toString();
    const auto faint = juce::Colour (LookContext::of (chart).theme().bgDeepest).overlaidWith (juce::Colour (paintAs.accent().at (1.0f / 11.0f)).withAlpha ((juce::uint8) 0x61));
    EXPECT_TRUE (HarmonyTest::near (below (1, g.r), faint, 4)) << below (1, g.r).toString();
}

// A lit disc's letter once took a fixed white: on a white accent the node was a blank disc.
TEST_F (Chart, ALitDiscsLetterReadsOnAnyAccentInEitherTheme)
{
    chart.pitchClasses = { 0, 4, 7 };
    chart.rootPc = 0;
    chart.highlightRoot = true;
    LookContextParent parent (chart);
    const auto g = geometry();

    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
    {
        for (const auto accent : { 0xFFFFFFFFu, 0xFFFFD60Au, 0xFF16161Au, 0xFFFF5B5Bu, 0xFF3DDC8Au })
        {
            SCOPED_TRACE (juce::String::toHexString (accent) + (mode == Theme::Mode::dark ? " dark" : " light"));
            const auto paint = HarmonyTest::solid (accent);
            parent.context.setTheme (Theme::make (mode, paint));
            const WidgetPaint::Scope scope (false, 1.0f, paint);
            const auto backdrop = juce::Colour (LookContext::of (chart).theme().bgDeepest);

            for (const int position : { 0, 1, 4 }) // the root (emphasised), G and E (lit)
            {
                const auto look = chart.discLook (position, g);
                ASSERT_TRUE (look.lit);
                const auto seen = backdrop.overlaidWith (look.fill);
                EXPECT_GE (ReadableText::contrastRatio (look.label, seen), ReadableText::kLargeTextContrast) << position;
            }
        }
    }

    // The designed white stays on the default red accent.
    parent.context.setTheme (Theme::make (Theme::Mode::dark, HarmonyTest::solid (0xFFFF5B5B)));
    const WidgetPaint::Scope scope (false, 1.0f, HarmonyTest::solid (0xFFFF5B5B));
    EXPECT_EQ (chart.discLook (0, g).label, juce::Colours::white);
}

TEST_F (Chart, LabelsFollowTheTableTheStyleAndTheSharpsSwitch)
{
    const auto g = geometry();
    struct Case
    {
        int style;
        bool sharps;
        int position;
        const char* text;
    };
    const Case cases[] {
        { 0, false, 6, "Gb" },
        { 0, true, 6, "F#" },
        { 0, true, 0, "C" },
        { 0, false, 10, "Bb" },
        { 2, false, 5, "Ti" },
        { 1, true, 7, "Do#" },
        { 9, false, 1, "Sol" },
        { -4, true, 8, "G#" },
    };
    for (const auto& c : cases)
    {
        chart.nameStyle = c.style;
        chart.sharps = c.sharps;
        EXPECT_EQ (chart.discLook (c.position, g).text, c.text) << c.style << " " << c.sharps << " " << c.position;
    }
}

TEST_F (Chart, AOneColourAccentGlowsInThatColourAndAGradientInTheThemeAccent)
{
    chart.pitchClasses = { 0, 4, 7 };
    const auto g = geometry();

    paintAs.setAccent (HarmonyTest::solid (0xFF20C040));
    EXPECT_EQ (chart.glowColourOf (chart.glowTint (g)), juce::Colour (0xFF20C040));

    paintAs.setAccent (HarmonyTest::redToBlue());
    const auto tint = chart.glowTint (g);
    EXPECT_TRUE (tint.mixed);
    LookContextParent parent (chart);
    parent.context.setTheme (Theme::make (Theme::Mode::dark, HarmonyTest::redToBlue()));
    EXPECT_EQ (chart.glowColourOf (tint), juce::Colour (parent.context.theme().accent));
    parent.removeChildComponent (&chart);

    // The glow itself, just outside a lit disc of a green accent, is green.
    paintAs.setAccent (HarmonyTest::solid (0xFF20C040));
    paintAs.setGlow (true);
    const auto image = render (chart);
    const auto outside = pixel (image, g.centre (0) + juce::Point<float> (g.r + 4.0f, 0.0f));
    EXPECT_GT (outside.getAlpha(), 0);
    EXPECT_GT (outside.getGreen(), outside.getRed());
    EXPECT_GT (outside.getGreen(), outside.getBlue());
}

TEST_F (Chart, AChordChangeDrawsTheDiscsGlowsFromTheirKeptImages)
{
    paintAs.setGlow (true);
    chart.pitchClasses = { 0, 4, 7, 11 };
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    const auto paint = [&]
    {
        juce::Graphics g (image);
        chart.paint (g);
    };
    paint();
    const int dots = chart.discGlowRenders(), lines = chart.lineGlow.scratchRenders();
    EXPECT_EQ (dots, 4);
    EXPECT_GE (lines, 1);

    for (int frame = 0; frame < 3; ++frame)
        paint();
    EXPECT_EQ (chart.discGlowRenders(), dots);
    EXPECT_EQ (chart.lineGlow.scratchRenders(), lines);

    // Fewer discs of the same chord: their glows are kept, only the polygon's is laid anew.
    chart.pitchClasses = { 0, 4, 7 };
    paint();
    EXPECT_EQ (chart.discGlowRenders(), dots);
    EXPECT_EQ (chart.lineGlow.scratchRenders(), lines + 1);

    // A disc lit for the first time renders its own glow once; a grown root renders anew.
    chart.pitchClasses = { 2, 6, 9 };
    paint();
    EXPECT_EQ (chart.discGlowRenders(), dots + 3);
    chart.highlightRoot = true;
    chart.rootPc = 2;
    paint();
    EXPECT_EQ (chart.discGlowRenders(), dots + 4);
}

TEST_F (Chart, DiscsDrawnFromTheirKeptPicturesLookAsDrawnAnew)
{
    // Drawn anew is how every disc was drawn before pictures were kept. A picture composes the
    // disc's backing, fill, outline and name over clear pixels before it is laid over the chart,
    // so a translucent or anti-aliased pixel may land a level or two away: when this was written
    // at most 2 levels and 0.006 on average in a channel, over an opaque backdrop.
    struct Case
    {
        const char* name;
        std::vector<int> pitchClasses;
        int rootPc;
        bool highlightRoot;
    };
    const Case cases[] = {
        { "no chord", {}, -1, false },
        { "triad", { 0, 4, 7 }, 0, false },
        { "seventh, root highlighted", { 2, 5, 9, 0 }, 2, true },
    };
    LookContextParent parent (chart);
    paintAs.setGlow (true);
    HarmoFonts::loadEmbeddedTypefaces();
    chart.setSize (260, 220);
    for (const auto mode : { Theme::Mode::dark, Theme::Mode::light })
        for (const auto& accent : { HarmonyTest::solid (0xFF20C040), HarmonyTest::redToBlue() })
            for (const int scale : { 1, 2 })
                for (const auto& c : cases)
                {
                    SCOPED_TRACE (juce::String (c.name) + (mode == Theme::Mode::dark ? ", dark" : ", light") + ", scale " + juce::String (scale)
                                  + (accent.stops.empty() ? ", solid" : ", gradient"));
                    parent.context.setTheme (Theme::make (mode, accent));
                    paintAs.setAccent (accent);
                    chart.pitchClasses = c.pitchClasses;
                    chart.rootPc = c.rootPc;
                    chart.highlightRoot = c.highlightRoot;
                    const auto paint = [&] (bool pictures)
                    {
                        chart.discPicturesEnabled = pictures;
                        juce::Image image (juce::Image::ARGB, chart.getWidth() * scale, chart.getHeight() * scale, true);
                        image.clear (image.getBounds(), juce::Colour (LookContext::of (chart).theme().bgDeepest));
                        juce::Graphics g (image);
                        g.addTransform (juce::AffineTransform::scale ((float) scale));
                        chart.paint (g);
                        return image;
                    };
                    const auto apart = channelDifference (paint (true), paint (false));
                    EXPECT_LE (apart.largest, 2) << "mean " << apart.mean();
                    EXPECT_LE (apart.mean(), 0.01) << "worst " << apart.largest;
                }
}

TEST_F (Chart, AChordChangeDrawsTheDiscsFromTheirKeptPictures)
{
    // Each disc keeps a picture per look: chords that come back draw no disc anew.
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    const auto paint = [&] (std::vector<int> pitchClasses)
    {
        chart.pitchClasses = std::move (pitchClasses);
        juce::Graphics g (image);
        chart.paint (g);
    };
    paint ({ 0, 4, 7 });
    EXPECT_EQ (chart.discPictureRenders(), 12);
    paint ({ 2, 5, 9 });
    EXPECT_EQ (chart.discPictureRenders(), 18); // three discs lit, three unlit for the first time
    for (int frame = 0; frame < 4; ++frame)
        paint (frame % 2 == 0 ? std::vector<int> { 0, 4, 7 } : std::vector<int> { 2, 5, 9 });
    EXPECT_EQ (chart.discPictureRenders(), 18);

    // The highlighted root is a third look of its disc (and a fourth, grown but not sounding,
    // replaces its plain unlit one): once both chords were drawn so, they too come back whole.
    chart.highlightRoot = true;
    chart.rootPc = 0;
    paint ({ 0, 4, 7 });
    paint ({ 2, 5, 9 });
    EXPECT_GT (chart.discPictureRenders(), 18);
    const int highlighted = chart.discPictureRenders();
    for (int frame = 0; frame < 4; ++frame)
        paint (frame % 2 == 0 ? std::vector<int> { 0, 4, 7 } : std::vector<int> { 2, 5, 9 });
    EXPECT_EQ (chart.discPictureRenders(), highlighted);
}

TEST_F (Chart, AChordChangeRepaintsOnlyWhatTheChordShowsAndLeavesThePictureWhole)
{
    // Only the lit discs, their glows and the polygon's glow change with the chord: a wide chart
    // repaints them, for the chord going and the one coming, and what it shows then is what a
    // whole paint of the new chord shows, to the pixel.
    struct Case
    {
        const char* name;
        std::vector<int> from;
        int fromRoot;
        std::vector<int> to;
        int toRoot;
    };
    const Case cases[] = {
        { "triad to seventh", { 0, 4, 7 }, 0, { 0, 2, 5, 9 }, 2 },
        { "seventh to triad", { 0, 2, 5, 9 }, 2, { 0, 4, 7 }, 0 },
        { "nothing to a tritone", {}, -1, { 0, 6 }, 0 },
        { "a wide polygon to nothing", { 1, 3, 6, 8, 11 }, 11, {}, -1 },
        { "the root back among the notes from across the circle", { 0, 7 }, 6, { 0, 7 }, 0 },
    };
    LookContextParent parent (chart);
    paintAs.setGlow (true);
    HarmoFonts::loadEmbeddedTypefaces();
    chart.setSize (700, 260);
    chart.setVisible (true);
    auto& dirty = DirtyAreas::install (chart);
    const auto g = geometry();

    for (const auto& accent : { HarmonyTest::solid (0xFF20C040), HarmonyTest::redToBlue() })
        for (const bool highlight : { false, true })
            for (const int scale : { 1, 2 })
                for (const auto& c : cases)
                {
                    SCOPED_TRACE (juce::String (c.name) + ", scale " + juce::String (scale) + (highlight ? ", root highlighted" : "") + (accent.stops.empty() ? ", solid" : ", gradient"));
                    parent.context.setTheme (Theme::make (Theme::Mode::dark, accent));
                    paintAs.setAccent (accent);
                    chart.highlightRoot = highlight;
                    chart.pitchClasses = c.from;
                    chart.rootPc = c.fromRoot;
                    const auto whole = [&]
                    {
                        juce::Image image (juce::Image::ARGB, chart.getWidth() * scale, chart.getHeight() * scale, true);
                        dirty.invalidateAll();
                        dirty.paintInto (image, scale);
                        return image;
                    };
                    auto shown = whole();

                    auto next = c.to;
                    chart.showChord (next, c.toRoot);
                    EXPECT_EQ (chart.pitchClasses, c.to);
                    EXPECT_EQ (chart.rootPc, c.toRoot);
                    // The circle is a square of the shorter side in the middle: the sides of a
                    // wide chart stay as they were.
                    const auto changed = dirty.areas().getBounds();
                    EXPECT_FALSE (changed.isEmpty());
                    EXPECT_GT (changed.getX(), juce::roundToInt (g.cx - 0.5f * g.s) - 60) << changed.toString();
                    EXPECT_LT (changed.getRight(), juce::roundToInt (g.cx + 0.5f * g.s) + 60) << changed.toString();
                    dirty.paintInto (shown, scale);

                    const auto apart = channelDifference (shown, whole());
                    EXPECT_EQ (apart.largest, 0) << "pixels apart " << apart.pixelsOverOneStep;
                }
}

TEST_F (Chart, AKeptDiscPictureIsDrawnAnewWhenWhatItShowsChanges)
{
    // A disc drawn from a stale picture keeps showing the old size, scale, look or spelling: each
    // change here must show as a chart that keeps no pictures shows it.
    LookContextParent parent (chart);
    HarmoFonts::loadEmbeddedTypefaces();
    CircleOfFifthsChart fresh;
    LookContextParent freshParent (fresh);
    fresh.discPicturesEnabled = false;

    struct Change
    {
        const char* name;
        std::function<void (CircleOfFifthsChart&)> apply;
    };
    int scale = 1;
    const Change changes[] = {
        { "size", [] (CircleOfFifthsChart& c)
          { c.setSize (240, 240); } },
        { "scale", [&scale] (CircleOfFifthsChart&)
          { scale = 2; } },
        { "look", [&parent, &freshParent] (CircleOfFifthsChart&)
          {
              for (auto* p : { &parent, &freshParent })
                  p->context.setTheme (Theme::make (Theme::Mode::light, HarmonyTest::solid (0xFFC04020)));
          } },
        { "key", [] (CircleOfFifthsChart& c)
          { c.sharps = true; } },
        { "naming", [] (CircleOfFifthsChart& c)
          { c.nameStyle = 1; } },
        { "root highlight", [] (CircleOfFifthsChart& c)
          { c.highlightRoot = true; } },
    };
    const auto paint = [&scale] (CircleOfFifthsChart& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth() * scale, c.getHeight() * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        c.paint (g);
        return image;
    };
    for (auto* c : { &chart, &fresh })
    {
        c->setSize (300, 300);
        c->pitchClasses = { 1, 5, 8 };
        c->rootPc = 1;
    }
    paint (chart);
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        change.apply (chart);
        change.apply (fresh);
        const int before = chart.discPictureRenders();
        const auto apart = channelDifference (paint (chart), paint (fresh));
        EXPECT_GT (chart.discPictureRenders(), before);
        EXPECT_LE (apart.largest, 2) << "mean " << apart.mean();
        EXPECT_LE (apart.mean(), 0.01) << "worst " << apart.largest;
    }
}

namespace
{
/** A chart painted with glow, compared with a reference picture of the same chord. */
struct GlowCase
{
    const char* name;
    std::vector<int> pitchClasses;
    int rootPc;
    bool highlightRoot;
    bool gradient;
    int scale;
    int maxLevels;
    double meanLevels;
    juce::Point<int> size { 260, 220 };
};

/** Paints each case and compares it with "fixtures/<prefix><name>.png" by premultiplied channel,
    the discs' names left out: their glyphs depend on the faces the process has loaded (the
    references were painted before any were), and the window always paints with the embedded
    ones, loaded here whatever ran before. TONARIUM_WRITE_CHART_GLOWS=1 writes the references. */
void expectGlowsLikeReferences (HarmonyTest::WidgetPaintAs& paintAs, CircleOfFifthsChart& chart, const char* prefix, const std::vector<GlowCase>& cases)
{
    paintAs.setGlow (true);
    HarmoFonts::loadEmbeddedTypefaces();
    const auto labels = [&] (int scale)
    {
        std::vector<juce::Rectangle<int>> boxes;
        const auto g = CircleOfFifthsChart::geometryFor (chart.getWidth(), chart.getHeight());
        const auto reach = 1.3f * g.r; // past a grown root's radius
        for (int j = 0; j < 12; ++j)
            boxes.push_back ((juce::Rectangle<float> (2.0f * reach, 1.4f * reach).withCentre (g.centre (j)) * (float) scale).getSmallestIntegerContainer());
        return boxes;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chart.setSize (c.size.x, c.size.y);
        paintAs.setAccent (c.gradient ? HarmonyTest::redToBlue() : HarmonyTest::solid (0xFF20C040));
        chart.pitchClasses = c.pitchClasses;
        chart.rootPc = c.rootPc;
        chart.highlightRoot = c.highlightRoot;
        juce::Image image (juce::Image::ARGB, chart.getWidth() * c.scale, chart.getHeight() * c.scale, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) c.scale));
            chart.paint (g);
        }

        const auto file = TestPaths::sourceFolder().getChildFile ("tests/widgets/harmony/fixtures/" + juce::String (prefix) + juce::String (c.name) + ".png");
        if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_WRITE_CHART_GLOWS", {}) == "1")
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
            continue;
        }
        const auto painted = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (painted.isValid()) << file.getFullPathName();
        ASSERT_EQ (painted.getBounds(), image.getBounds());
        const auto reference = withAreasCleared (painted, labels (c.scale));
        image = withAreasCleared (image, labels (c.scale));

        const auto apart = channelDifference (image, reference);
        EXPECT_LE (apart.largest, c.maxLevels) << "mean " << apart.mean();
        EXPECT_LE (apart.mean(), c.meanLevels) << "worst " << apart.largest;
    }
}
} // namespace

TEST_F (Chart, KeptDiscGlowsLookAsOneGlowOfAllDiscs)
{
    // The references were painted when one glow of all the lit discs together was laid on every
    // chord change. A disc alone glows as before to within 2 levels (its blur laid on another
    // pixel grid); kept apart, the discs' glows differ from the one glow where two of them overlap
    // (laid over each other rather than added before colouring): 0.03 to 0.1 levels on average
    // and 5 to 24 levels at worst in a premultiplied channel, when this was written.
    expectGlowsLikeReferences (paintAs, chart, "circle-glow-", {
                                                                   { "single-solid-1x", { 7 }, 7, false, false, 1, 2, 0.012 },
                                                                   { "triad-solid-1x", { 0, 4, 7 }, 0, false, false, 1, 32, 0.25 },
                                                                   { "seventh-gradient-root-1x", { 0, 4, 7, 10 }, 0, true, true, 1, 32, 0.25 },
                                                                   { "cluster-gradient-2x", { 0, 2, 4, 5, 7, 9 }, 9, true, true, 2, 32, 0.25 },
                                                               });
}

TEST_F (Chart, WorkedOutPolygonGlowLooksAsTheBlurredOne)
{
    // The references were painted when the polygon's glow was blurred from its stroked path.
    // Worked out, it differs by the blur's own error (3 to 4 levels at worst, 0.01 to 0.06 on
    // average in a premultiplied channel when this was written); a picture read back from its
    // file alone differs by up to 2 levels, 0.006 on average.
    expectGlowsLikeReferences (paintAs, chart, "circle-polygon-", {
                                                                      { "seventh-solid-1x", { 0, 4, 7, 11 }, 0, false, false, 1, 4, 0.08, { 460, 460 } },
                                                                      { "tritone-solid-1x", { 0, 6 }, 0, false, false, 1, 4, 0.08, { 300, 300 } },
                                                                      { "sixth-gradient-root-1x", { 2, 5, 9, 0 }, 2, true, true, 1, 4, 0.08, { 360, 300 } },
                                                                      { "cluster-gradient-2x", { 0, 1, 2, 3, 4, 5, 6 }, 4, false, true, 2, 4, 0.08, { 260, 220 } },
                                                                      { "seventh-solid-2x", { 0, 4, 7, 11 }, 0, false, false, 2, 4, 0.08, { 300, 300 } },
                                                                  });
}

TEST_F (Chart, PicksTheNearestDiscWithTiesToTheLowerPosition)
{
    // At 60 px the discs' pick areas overlap, so ties happen between neighbours.
    chart.setSize (60, 60);
    const auto g = geometry();
    const auto between = [&] (int a, int b, float t)
    { return g.centre (a) + (g.centre (b) - g.centre (a)) * t; };

    struct Case
    {
        const char* name;
        juce::Point<float> at;
        int pc;
    };
    const Case cases[] {
        { "on A", g.centre (3), 9 },
        { "tie C-G", between (0, 1, 0.5f), 0 },
        { "tie F-C wraps to the lower position", between (11, 0, 0.5f), 0 },
        { "nearer G", between (0, 1, 0.6f), 7 },
        { "the centre is as near to every disc", { g.cx, g.cy }, 0 },
        { "outside every disc", { 0.0f, 0.0f }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chart.pickAt (c.at), c.pc) << c.name;

    // A highlighted root reaches 1.2 r + 6 px.
    chart.setSize (300, 300);
    const auto big = geometry();
    chart.rootPc = 9;
    const auto justOutside = big.centre (3) + juce::Point<float> (big.r + 6.0f + 2.0f, 0.0f);
    EXPECT_EQ (chart.pickAt (justOutside), -1);
    chart.highlightRoot = true;
    EXPECT_EQ (chart.pickAt (justOutside), 9);

    chart.setSize (59, 300);
    EXPECT_EQ (chart.pickAt ({ 29.0f, 150.0f }), -1);
}

TEST_F (Chart, AClickReportsThePickedKeyOnlyToAnInstalledHook)
{
    const auto g = geometry();
    std::vector<int> picked;
    const auto click = [&] (juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        chart.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &chart, &chart, now, at, now, 1, false));
    };

    click (g.centre (1)); // no hook: nothing to call, nothing breaks
    chart.onKeyPicked = [&] (int pc)
    { picked.push_back (pc); };
    click (g.centre (1));
    click ({ 2.0f, 2.0f });
    click (g.centre (11));
    EXPECT_EQ (picked, (std::vector<int> { 7, 5 }));
}
