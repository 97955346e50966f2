/*
 * Checks how CanvasPicture places, dims and caches a picture, by painting into images in memory
 * and reading pixels back. A two-coloured picture takes the place of a file: the fixture's loader
 * returns it and counts the reads, while the picture's own renders count tells a fresh render from
 * a reused one. Most paints go through paintCanvas, which sets up the graphics as a window would.
 * The limits of the dim are tried on the static render, and the last test uses the built-in loader
 * on real paths.
 */
#include "window/chrome/CanvasPicture.h"

#include <gtest/gtest.h>

namespace
{
const auto kRed = juce::Colour (0xFFFF0000);
const auto kBlue = juce::Colour (0xFF0000FF);
// Unlike either half, so that a probe can tell bare canvas from picture.
const auto kCanvasColour = juce::Colour (0xFF208020);

/** 200 x 100: the left half red, the right half blue. */
juce::Image halves()
{
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    g.setColour (kRed);
    g.fillRect (0, 0, 100, 100);
    g.setColour (kBlue);
    g.fillRect (100, 0, 100, 100);
    return image;
}

/** A window-sized image with the canvas colour under the canvas, painted as the window does. */
juce::Image paintCanvas (CanvasPicture& picture, juce::Rectangle<int> canvas, CanvasFit fit, float dim, float scale = 1.0f)
{
    // Leaves 10 px beyond the canvas, to the right and below. A canvas at 30, 20 of 100 x 200
    // gives an image of 140 x 230 at scale 1.
    const auto size = canvas.getBottomRight() + juce::Point<int> (10, 10);
    juce::Image out (juce::Image::ARGB, juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale), true);
    juce::Graphics g (out);
    // Coordinates stay logical while the image has scale times as many pixels. The picture learns
    // of the pixel density through the graphics context.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (kCanvasColour);
    g.fillRect (canvas);
    picture.paint (g, canvas, "/pictures/halves.png", fit, dim);
    return out;
}

// The colour expected under the dim, which is black laid over it with the dim as alpha. A dim of
// 0.8 gives alpha 204 and takes a red of 255 down to about 51.
juce::Colour darkened (juce::Colour c, float dim)
{
    return c.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (dim * 255.0f)));
}

// Allows 3 steps a channel, for the rounding in scaling and blending.
void expectNear (juce::Colour actual, juce::Colour expected)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 3) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

class CanvasPictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda writes to members of this fixture, so a CanvasPicture that is given a copy of
        // it must not outlive the test.
        picture.loader = [this] (const juce::File& file)
        {
            ++loads;
            lastLoaded = file;
            return halves();
        };
    }

    CanvasPicture picture;
    int loads = 0;
    juce::File lastLoaded;
};
} // namespace

TEST_F (CanvasPictureTest, EachFitPlacesThePictureAndTheDimCoversOnlyThePicture)
{
    struct Probe
    {
        juce::Point<int> at; // in canvas coordinates
        juce::Colour colour; // undimmed
        bool picture;        // the picture is under it, so the dim applies
    };
    struct Case
    {
        const char* name;
        CanvasFit fit;
        juce::Point<int> canvasSize;
        std::vector<Probe> probes;
    };

    const Case cases[] {
        // 100 x 200 tall canvas: the wide picture at half size, 50 px high, centred at y 75.
        { "fit", CanvasFit::fit, { 100, 200 }, { { { 25, 100 }, kRed, true }, { { 75, 100 }, kBlue, true }, { { 50, 30 }, kCanvasColour, false }, { { 50, 170 }, kCanvasColour, false } } },
        // Doubled to 400 x 200 and centred at x -150: the middle 50 px of each half shows.
        { "fill", CanvasFit::fill, { 100, 200 }, { { { 10, 5 }, kRed, true }, { { 45, 195 }, kRed, true }, { { 55, 100 }, kBlue, true }, { { 95, 5 }, kBlue, true } } },
        { "stretch", CanvasFit::stretch, { 100, 200 }, { { { 5, 5 }, kRed, true }, { { 45, 195 }, kRed, true }, { { 55, 5 }, kBlue, true }, { { 95, 195 }, kBlue, true } } },
        // At its own size from the corner, repeating across and down.
        { "tile", CanvasFit::tile, { 450, 250 }, { { { 50, 50 }, kRed, true }, { { 150, 50 }, kBlue, true }, { { 250, 150 }, kRed, true }, { { 350, 220 }, kBlue, true }, { { 420, 240 }, kRed, true } } },
        { "an unknown fit fills", (CanvasFit) 7, { 100, 200 }, { { { 10, 5 }, kRed, true }, { { 95, 5 }, kBlue, true } } },
    };

    // Away from zero, so that a picture placed by the window's corner instead of the canvas's
    // would miss its probes.
    const juce::Point<int> origin { 30, 20 };

    for (const auto& c : cases)
        for (const float dim : { 0.0f, 0.5f })
        {
            SCOPED_TRACE (juce::String (c.name) + " dim " + juce::String (dim));
            // A new object for each combination, so that no cached render from the one before can
            // answer.
            CanvasPicture fresh;
            fresh.loader = picture.loader;
            const auto image = paintCanvas (fresh, { origin.x, origin.y, c.canvasSize.x, c.canvasSize.y }, c.fit, dim);

            // In the tile case the probe at 420, 240 is 20 px into the third column and 40 px into
            // the second row, so it's red again.
            for (const auto& p : c.probes)
            {
                SCOPED_TRACE (p.at.toString());
                // Canvas left bare by the picture keeps its colour even at dim 0.5.
                const auto expected = p.picture ? darkened (p.colour, dim) : p.colour;
                expectNear (image.getPixelAt (origin.x + p.at.x, origin.y + p.at.y), expected);
            }
            // Nothing is drawn outside the canvas.
            EXPECT_EQ (image.getPixelAt (origin.x - 1, origin.y + 5).getAlpha(), 0);
        }
}

TEST_F (CanvasPictureTest, TheDimIsOpaqueFromOneUpAndAbsentAtZeroOrBelow)
{
    struct Case
    {
        float dim;
        juce::Colour colour;
    };
    // Values outside 0 to 1 act like the nearer end: 1.5 is black like 1, and -0.5 leaves the red
    // as 0 does.
    const Case cases[] { { 1.0f, juce::Colours::black }, { 1.5f, juce::Colours::black }, { 0.0f, kRed }, { -0.5f, kRed }, { 0.8f, darkened (kRed, 0.8f) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dim);
        // Picture and canvas have the same size here, so 20, 20 lies in the red half and nothing
        // but the dim can alter it.
        const auto image = CanvasPicture::render (halves(), { 200, 100 }, CanvasFit::stretch, c.dim, 1.0f);
        expectNear (image.getPixelAt (20, 20), c.colour);
    }
}

TEST_F (CanvasPictureTest, OneRenderServesEveryPaintUntilAKeyChanges)
{
    const juce::Rectangle<int> canvas { 0, 40, 120, 80 };
    paintCanvas (picture, canvas, CanvasFit::fill, 0.3f);
    paintCanvas (picture, canvas, CanvasFit::fill, 0.3f);
    EXPECT_EQ (picture.renders, 1);
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (lastLoaded, juce::File ("/pictures/halves.png"));

    // One more paint and the running total of renders expected after it, not the renders of that
    // paint alone.
    struct Change
    {
        const char* name;
        juce::Rectangle<int> canvas;
        CanvasFit fit;
        float dim;
        float scale;
        int renders;
    };
    // The order matters, as a row differs from the one before it in one key at most. The total
    // rises by one where a key changes, and stays where nothing does or where the dim moves by
    // only 1.0e-7.
    const Change changes[] {
        { "the dim", canvas, CanvasFit::fill, 0.4f, 1.0f, 2 },
        { "nothing", canvas, CanvasFit::fill, 0.4f, 1.0f, 2 },
        { "a dim within rounding", canvas, CanvasFit::fill, 0.4f + 1.0e-7f, 1.0f, 2 },
        { "the fit", canvas, CanvasFit::tile, 0.4f, 1.0f, 3 },
        { "the position", canvas.translated (0, 1), CanvasFit::tile, 0.4f, 1.0f, 4 },
        { "the width", canvas.translated (0, 1).withWidth (121), CanvasFit::tile, 0.4f, 1.0f, 5 },
        { "the pixel scale", canvas.translated (0, 1).withWidth (121), CanvasFit::tile, 0.4f, 2.0f, 6 },
        { "nothing at scale 2", canvas.translated (0, 1).withWidth (121), CanvasFit::tile, 0.4f, 2.0f, 6 },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        paintCanvas (picture, c.canvas, c.fit, c.dim, c.scale);
        EXPECT_EQ (picture.renders, c.renders);
    }

    // The image is made at the display's pixel density.
    EXPECT_EQ (picture.rendered.getWidth(), 242);
    EXPECT_EQ (picture.rendered.getHeight(), 160);
    EXPECT_EQ (loads, 1) << "the file is read once per path";
}

TEST_F (CanvasPictureTest, AnEmptyPathOrCanvasForgetsThePicture)
{
    juce::Image out (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (out);

    picture.paint (g, { 0, 0, 100, 100 }, "/pictures/halves.png", CanvasFit::fill, 0.0f);
    ASSERT_TRUE (picture.rendered.isValid());

    // A canvas of no width drops the loaded source as well as the render, so the next paint has to
    // read the file a second time.
    picture.paint (g, { 0, 0, 0, 100 }, "/pictures/halves.png", CanvasFit::fill, 0.0f);
    EXPECT_FALSE (picture.source.isValid());
    EXPECT_FALSE (picture.rendered.isValid());

    picture.paint (g, { 0, 0, 100, 100 }, "/pictures/halves.png", CanvasFit::fill, 0.0f);
    EXPECT_EQ (loads, 2) << "forgotten, so read again";

    picture.paint (g, { 0, 0, 100, 100 }, {}, CanvasFit::fill, 0.0f);
    EXPECT_TRUE (picture.cachedPath.isEmpty());
    EXPECT_FALSE (picture.rendered.isValid());
}

TEST_F (CanvasPictureTest, AnUnreadablePictureOrARelativePathDrawsNothing)
{
    const auto folder = juce::File::createTempFile ("canvas-picture");
    ASSERT_TRUE (folder.createDirectory());
    const auto garbage = folder.getChildFile ("broken.png");
    // Starts as a PNG file does and then turns to nonsense, so a look at the first bytes isn't
    // enough to reject it. The write below leaves out the string's closing zero.
    const char pngStart[] = "\x89PNG\r\n\x1a\n not really";
    ASSERT_TRUE (garbage.replaceWithData (pngStart, sizeof (pngStart) - 1));

    // A broken file, a folder, a relative path and a missing file, in that order.
    for (const auto& path : { garbage.getFullPathName(), folder.getFullPathName(), juce::String ("relative/picture.png"), folder.getChildFile ("gone.jpg").getFullPathName() })
    {
        SCOPED_TRACE (path);
        CanvasPicture real; // the safe reader
        juce::Image out (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (out);
        EXPECT_NO_THROW (real.paint (g, { 0, 0, 100, 100 }, path, CanvasFit::fill, 0.5f));
        EXPECT_FALSE (real.rendered.isValid());
        // Not even the dim is drawn: at 0.5 it would have left a visible alpha here.
        EXPECT_EQ (out.getPixelAt (50, 50).getAlpha(), 0);
    }

    folder.deleteRecursively();
}
