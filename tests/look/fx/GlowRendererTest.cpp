/*
 * Renders small glows through GpuFx::GlowRenderer on a SoftwareBoard and checks single pixels of
 * the result. Each test builds the board first and then a renderer on it, describes the glow with
 * specOf and box, and reads bytes back through alphaAt and channelAt. Expected values come from
 * arithmetic on opacities, sigmas and distances, not from stored pictures. A renderer is used for
 * several renders in some tests, so what one render leaves behind matters to the next.
 */
#include "look/fx/GlowRenderer.h"

#include "SoftwareBoard.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
// The sigmas run from widest to tightest, so a0 belongs to the bottom layer and a2 to the top one.
// An opacity of 0 takes a layer out, which lets a test look at one blur alone.
GpuFx::GlowSpec specOf (int w, int h, float a0, float a1, float a2)
{
    GpuFx::GlowSpec request;
    request.width = w;
    request.height = h;
    request.colour = juce::Colour (0xFFFF5050);
    request.sigma0 = 3.0f;
    request.sigma1 = 2.0f;
    request.sigma2 = 1.0f;
    request.alpha0 = a0;
    request.alpha1 = a1;
    request.alpha2 = a2;
    return request;
}

juce::Path box (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}
} // namespace

TEST (GlowRenderer, LaysTheTighterLayersOverTheWiderOnesInTheSpecsColour)
{
    struct Case
    {
        float a0, a1, a2;
        float expected; // A inside a shape far larger than every blur
    };
    const Case cases[] = {
        { 0.2f, 0.44f, 0.9f, 0.9552f }, // 0.2, then 0.44 + 0.2 × 0.56, then 0.9 + 0.552 × 0.1
        { 0.5f, 0.0f, 0.0f, 0.5f },
        { 0.0f, 0.5f, 0.5f, 0.75f },
        { 1.5f, -1.0f, 0.0f, 1.0f }, // opacities clamp to 0..1
        { -0.2f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SoftwareBoard sb;
        GpuFx::GlowRenderer renderer (sb.board);
        // The box spans 8 to 56, so pixel 32 lies about 24 pixels, or eight of the widest sigmas,
        // from every edge. The blur is at full level there and only the opacities decide the
        // result.
        const auto image = renderer.render (specOf (64, 64, c.a0, c.a1, c.a2), box (8, 8, 48, 48), {}, {});
        ASSERT_TRUE (image.isValid());
        const auto A = c.expected;
        EXPECT_NEAR (alphaAt (image, 32, 32), A * 255.0f, 1.0f) << c.a0 << " " << c.a1 << " " << c.a2;
        // Channels are premultiplied and stored blue, green, red: with A = 0.9552, red is about
        // 243.6 and green and blue, 0x50 = 80 in the colour, about 76.4.
        EXPECT_NEAR (channelAt (image, 32, 32, 2), A * 255.0f, 1.0f);
        EXPECT_NEAR (channelAt (image, 32, 32, 1), A * 0x50, 1.0f);
        EXPECT_NEAR (channelAt (image, 32, 32, 0), A * 0x50, 1.0f);
        // Far outside the shape's blur nothing is lit.
        EXPECT_EQ (alphaAt (image, 0, 0), 0);
    }
}

TEST (GlowRenderer, TheGlowSpreadsWithTheWidestLayersSigma)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    auto request = specOf (80, 40, 1.0f, 0.0f, 0.0f);
    request.sigma0 = 1.0f;
    // A juce::Image is a shared handle to its pixels, so the copy keeps this result apart from
    // whatever the next render writes.
    const auto narrow = renderer.render (request, box (30, 10, 20, 20), {}, {}).createCopy();
    request.sigma0 = 5.0f;
    const auto wide = renderer.render (request, box (30, 10, 20, 20), {}, {}).createCopy();
    // Column 24 is 6 pixels left of the box: six sigmas away for the narrow glow, but only 1.2 for
    // the wide one.
    EXPECT_EQ (alphaAt (narrow, 30 - 6, 20), 0);
    EXPECT_GT (alphaAt (wide, 30 - 6, 20), 10);
    // At the edge of the shape, half the light is inside.
    EXPECT_NEAR (alphaAt (wide, 30, 20), 128, 20);
}

TEST (GlowRenderer, FeatherFadesToNothingAtTheBorder)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    auto request = specOf (60, 60, 0.0f, 0.0f, 1.0f);
    request.feather = 10.0f;
    // A shape covering everything: the glow is flat, so only the feather shapes it.
    const auto image = renderer.render (request, box (-40, -40, 140, 140), {}, {});
    EXPECT_EQ (alphaAt (image, 0, 30), 0);
    EXPECT_EQ (alphaAt (image, 30, 59), 0);
    EXPECT_NEAR (alphaAt (image, 5, 30), 128, 1);                                // t = 0.5: smoothstep 0.5
    // Smoothstep is t * t * (3 - 2t), here 0.04 * 2.6 = 0.104, or about 27 of 255. Distance counts
    // from the border pixel itself, so column 2 of a 10-pixel feather gives exactly 0.2.
    EXPECT_NEAR (alphaAt (image, 2, 30), juce::roundToInt (0.104f * 255.0f), 1); // t = 0.2
    EXPECT_EQ (alphaAt (image, 10, 30), 255);
    EXPECT_EQ (alphaAt (image, 30, 30), 255);
}

TEST (GlowRenderer, ATintFieldColoursTheGlowByPosition)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    // 4 output pixels per texel: columns 0..7 blue (output x 0..31), 8..16 lime.
    juce::Image field (juce::Image::ARGB, 17, 9, true);
    // 17 by 9 texels reach just past the 64 by 32 output: the centre of column 63 falls between
    // texels 15 and 16.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            field.setPixelAt (x, y, juce::Colour (x < 8 ? 0xFF0000FF : 0xFF00FF00));
    auto request = specOf (64, 32, 0.0f, 0.0f, 1.0f);
    request.colour = juce::Colours::white;
    request.tintCell = 4.0f;
    const auto image = renderer.render (request, box (-10, -10, 90, 60), {}, field);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (channelAt (image, 10, 16, 0), 255); // blue
    EXPECT_EQ (channelAt (image, 10, 16, 1), 0);
    EXPECT_EQ (channelAt (image, 50, 16, 1), 255); // lime
    EXPECT_EQ (channelAt (image, 50, 16, 0), 0);
    // Between texels 7 and 8 (x 30 and 34), the colours blend.
    EXPECT_NEAR (channelAt (image, 32, 16, 0), 128, 40);
    // Taken at its centre, 32.5, the pixel is 0.625 of the way to texel 8: about 96 blue and 159
    // lime, both within the tolerance.
    EXPECT_NEAR (channelAt (image, 32, 16, 1), 128, 40);
}

TEST (GlowRenderer, ReturnsNullForNoAreaANonArgbFieldOrNoDevice)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    const auto path = box (2, 2, 8, 8);
    EXPECT_TRUE (renderer.render (specOf (0, 10, 1, 1, 1), path, {}, {}).isNull());
    EXPECT_TRUE (renderer.render (specOf (10, 0, 1, 1, 1), path, {}, {}).isNull());
    EXPECT_TRUE (renderer.render (specOf (-3, 10, 1, 1, 1), path, {}, {}).isNull());
    const juce::Image rgbField (juce::Image::RGB, 4, 4, true);
    EXPECT_TRUE (renderer.render (specOf (10, 10, 1, 1, 1), path, {}, rgbField).isNull());
    // The same renderer still works after the refusals, so they came from the arguments; a null
    // field simply means no tint.
    EXPECT_TRUE (renderer.render (specOf (10, 10, 1, 1, 1), path, {}, {}).isValid());

    SoftwareBoard off (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "0" } });
    GpuFx::GlowRenderer unavailable (off.board);
    EXPECT_TRUE (unavailable.render (specOf (10, 10, 1, 1, 1), path, {}, {}).isNull());
}

TEST (GlowRenderer, AnEmptyPathGivesATransparentImage)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    juce::Path moves;
    // Two starting points without a segment enclose nothing to fill.
    moves.startNewSubPath (3, 3);
    moves.startNewSubPath (9, 9);
    // The first render leaves light behind; the empty one must clear it.
    renderer.render (specOf (16, 16, 1, 1, 1), box (2, 2, 12, 12), {}, {});
    // Same size as the render before, so any image kept for reuse would still fit and show its old
    // light.
    const auto image = renderer.render (specOf (16, 16, 1, 1, 1), moves, {}, {});
    ASSERT_TRUE (image.isValid());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ (alphaAt (image, x, y), 0);
}

TEST (GlowRenderer, TheTransformPlacesThePath)
{
    SoftwareBoard sb;
    GpuFx::GlowRenderer renderer (sb.board);
    // Scaling comes first: 0..4 becomes 0..8, then moves to x 40..48 and y 8..16, whose centre is
    // (44, 12).
    const auto image = renderer.render (specOf (64, 32, 0, 0, 1), box (0, 0, 4, 4), juce::AffineTransform::scale (2.0f).translated (40.0f, 8.0f), {});
    EXPECT_GT (alphaAt (image, 44, 12), 200);
    EXPECT_EQ (alphaAt (image, 4, 4), 0);
}

TEST (GlowRenderer, DumpsAtMostSixtyRendersARun)
{
    const auto folder = TestPaths::freshFolder ("glow-dumps");
    // This text cannot be decoded as an image, so loading out1.png below succeeds only if the
    // first render replaced it.
    folder.getChildFile ("out1.png").replaceWithText ("stale");
    SoftwareBoard sb (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "1" }, { "TONARIUM_GPUFX_DUMP", folder.getFullPathName() } });
    GpuFx::GlowRenderer renderer (sb.board);
    // One render more than the limit; the last must still succeed, only without a file.
    for (int i = 0; i < 61; ++i)
        ASSERT_TRUE (renderer.render (specOf (8, 8, 1, 1, 1), box (2, 2, 4, 4), {}, {}).isValid());
    for (int i = 1; i <= 60; ++i)
        EXPECT_TRUE (folder.getChildFile ("out" + juce::String (i) + ".png").existsAsFile()) << i;
    EXPECT_FALSE (folder.getChildFile ("out61.png").existsAsFile());
    const auto first = juce::ImageFileFormat::loadFrom (folder.getChildFile ("out1.png"));
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 8);
    // A failed render is not dumped and does not count.
    EXPECT_TRUE (renderer.render (specOf (0, 8, 1, 1, 1), box (2, 2, 4, 4), {}, {}).isNull());
}
