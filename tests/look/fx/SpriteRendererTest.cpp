/*
 * Draws sprites through a software board and reads the resulting pixels back to pin down the
 * renderer's rules. The drawing tests construct a board, then a renderer on it, so the renderer is
 * destroyed first. Two ways of drawing are held apart: render squares a sprite's alpha and adds
 * overlapping light, while renderDots applies alpha once and composes source-over. The image from
 * render is reused by the next call, so results are either read at once or kept with createCopy.
 */
#include "look/fx/SpriteRenderer.h"

#include "SoftwareBoard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A sprite of one atlas cell drawn at the atlas's own scale: 64 output pixels per cell, so
    output pixel (x, y) samples texel (x, y) of the cell exactly. */
GpuFx::Sprite cellSprite (int cell, juce::uint32 argb)
{
    // Position is the sprite's centre: 32 with a size of 64 covers 0 to 64 on both axes, filling a
    // 64 × 64 image. Stretch and angle keep their defaults unless a test sets them.
    GpuFx::Sprite s;
    s.x = 32.0f;
    s.y = 32.0f;
    s.size = 64.0f;
    s.argb = argb;
    s.cell = (juce::uint8) cell;
    return s;
}

// Counts faint antialiased pixels the same as solid ones. The area's right and bottom edges are
// exclusive, so two areas sharing an edge count no pixel twice.
int countLit (const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lit += alphaAt (image, x, y) > 0 ? 1 : 0;
    return lit;
}
} // namespace

TEST (SpriteRenderer, PremultipliesByTheSquareOfItsAlpha)
{
    struct Case
    {
        juce::uint32 argb;
        float red, green, blue, alpha;
    };
    const Case cases[] = {
        { 0xFFFFFFFF, 1.0f, 1.0f, 1.0f, 1.0f },
        { 0x80FFFFFF, 0.252f, 0.252f, 0.252f, 0.252f }, // (128 / 255)²
        { 0x80FF0000, 0.252f, 0.0f, 0.0f, 0.252f },
        { 0xFF336699, 0.2f, 0.4f, 0.6f, 1.0f },
        { 0x00FFFFFF, 0.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The result is red, green, blue, alpha, with the colour already multiplied by the squared
        // alpha. For 0x80FF0000 that is 1 × 0.502² = 0.252 in both red and alpha; for 0xFF336699
        // the factor is 1, leaving 51 / 255 = 0.2 in red.
        const auto colour = GpuFx::SpriteRenderer::spriteColour (c.argb);
        EXPECT_NEAR (colour[0], c.red, 0.001f) << std::hex << c.argb;
        EXPECT_NEAR (colour[1], c.green, 0.001f) << std::hex << c.argb;
        EXPECT_NEAR (colour[2], c.blue, 0.001f) << std::hex << c.argb;
        EXPECT_NEAR (colour[3], c.alpha, 0.001f) << std::hex << c.argb;
    }
}

TEST (SpriteRenderer, DrawsEachAtlasCellWithItsAlphaSquaredAndCellsAboveThreeAsTheStar)
{
    struct Case
    {
        int cell, atlasCell;
        juce::uint32 argb;
    };
    // The cell drawn and the atlas cell expected are separate fields because they part in the last
    // case: cell 7 must look like atlas cell 3.
    const Case cases[] = { { 0, 0, 0x80FFFFFF }, { 1, 1, 0xFFFFFFFF }, { 2, 2, 0xC0FFFFFF }, { 3, 3, 0x80FFFFFF }, { 7, 3, 0x80FFFFFF } };
    for (const auto& c : cases)
    {
        SoftwareBoard sb;
        GpuFx::SpriteRenderer renderer (sb.board);
        const auto image = renderer.render (64, 64, { cellSprite (c.cell, c.argb) }, 0.0f);
        ASSERT_TRUE (image.isValid());
        // Alpha is the top byte of the colour. 0xC0 gives 192 / 255 = 0.753, squared 0.567, so an
        // atlas byte of 255 is expected as 145.
        const auto a = std::pow ((float) (c.argb >> 24) / 255.0f, 2.0f);
        // Keeping only the largest error reports a wrong cell once instead of once per pixel.
        int worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const auto expected = juce::roundToInt ((float) GpuFx::atlasByte (c.atlasCell, x, y) * a);
                worst = juce::jmax (worst, std::abs (alphaAt (image, x, y) - expected));
            }
        EXPECT_LE (worst, 1) << "cell " << c.cell;
    }
}

TEST (SpriteRenderer, OverlappingSpritesAddUpAndClampAtFull)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    // The pixel is read in the same expression as the render, before the next call can draw over
    // the shared image.
    const auto one = alphaAt (renderer.render (64, 64, { cellSprite (0, 0x80FFFFFF) }, 0.0f), 32, 32);
    const auto two = alphaAt (renderer.render (64, 64, { cellSprite (0, 0x80FFFFFF), cellSprite (0, 0x80FFFFFF) }, 0.0f), 32, 32);
    const auto five = alphaAt (renderer.render (64, 64, std::vector<GpuFx::Sprite> (5, cellSprite (0, 0x80FFFFFF)), 0.0f), 32, 32);
    // One sprite gives 255 × 0.252 = 64 at the centre and two give about 128. Five would sum to
    // about 321, which must stop at 255 rather than wrap.
    EXPECT_NEAR (one, 64, 1);
    EXPECT_NEAR (two, 2 * one, 1);
    EXPECT_EQ (five, 255);
}

TEST (SpriteRenderer, StretchBelowOneCountsAsOneAndStretchLengthensAlongTheAngle)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    auto streak = cellSprite (2, 0xFFFFFFFF);
    streak.x = 64.0f;
    streak.y = 64.0f;
    streak.size = 16.0f;

    // The copy is essential: several of these pictures are compared later, and without it they
    // would all show the last one drawn.
    const auto draw = [&] (float stretch, float angle)
    {
        auto s = streak;
        s.stretch = stretch;
        s.angle = angle;
        return renderer.render (128, 128, { s }, 0.0f).createCopy();
    };
    const auto plain = draw (1.0f, 0.0f);
    const auto half = draw (0.5f, 0.0f);
    const auto zero = draw (0.0f, 0.0f);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            ASSERT_EQ (plain.getPixelAt (x, y), half.getPixelAt (x, y)) << x << "," << y;
            ASSERT_EQ (plain.getPixelAt (x, y), zero.getPixelAt (x, y)) << x << "," << y;
        }

    // Stretch 4: 64 px long. Its head (+x) reaches 20 px right of the centre, well past the 8 px
    // of the unstretched streak.
    const auto long4 = draw (4.0f, 0.0f);
    // The probe 20 px from the centre lies between the half lengths of the two streaks, 8 px plain
    // and 32 px stretched. The same distance down must stay dark, since stretching leaves the
    // width alone.
    EXPECT_EQ (alphaAt (plain, 64 + 20, 64), 0);
    EXPECT_GT (alphaAt (long4, 64 + 20, 64), 0);
    EXPECT_EQ (alphaAt (long4, 64, 64 + 20), 0);
    // Turned a quarter turn (y grows downwards), the same streak runs downwards.
    const auto down = draw (4.0f, juce::MathConstants<float>::halfPi);
    EXPECT_GT (alphaAt (down, 64, 64 + 20), 0);
    EXPECT_EQ (alphaAt (down, 64 + 20, 64), 0);
    EXPECT_NEAR (alphaAt (down, 64, 64 + 20), alphaAt (long4, 64 + 20, 64), 2);
}

TEST (SpriteRenderer, BlurredLightReachesBeyondTheSpriteAndBrightensItsCore)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    auto s = cellSprite (0, 0xFFFFFFFF);
    s.x = s.y = 48.0f;
    s.size = 16.0f;
    const auto bright = renderer.render (96, 96, { s }, 6.0f).createCopy();
    // The sprite spans 40 to 56, so the probe at 62 is 6 px past its edge. The sharp picture below
    // must be empty there, which leaves the blur as the source of this light.
    EXPECT_GT (alphaAt (bright, 48 + 14, 48), 0);
    // Half alpha keeps the core well below full, so added light can show there instead of being
    // lost to clamping.
    s.argb = 0x80FFFFFF;
    const auto sharp = renderer.render (96, 96, { s }, 0.0f).createCopy();
    const auto soft = renderer.render (96, 96, { s }, 6.0f).createCopy();
    EXPECT_EQ (alphaAt (sharp, 48 + 14, 48), 0);
    // The core: 0.85 of itself plus 1.3 of the blurred light.
    EXPECT_GT (alphaAt (soft, 48, 48), juce::roundToInt (0.85f * (float) alphaAt (sharp, 48, 48)));
    // Channels never exceed alpha, so the image stays a valid premultiplied one.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE (channelAt (soft, x, y, c), alphaAt (soft, x, y));
}

TEST (SpriteRenderer, ReturnsNullForNoAreaOrNoDevice)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    const std::vector<GpuFx::Sprite> one { cellSprite (0, 0xFFFFFFFF) };
    struct Case
    {
        int w, h;
    };
    // Zero and negative sizes are tried on each axis separately, with the other axis valid, so a
    // check of just one side would fail here.
    for (const auto& c : { Case { 0, 10 }, Case { 10, 0 }, Case { -4, 10 }, Case { 10, -1 } })
    {
        EXPECT_TRUE (renderer.render (c.w, c.h, one, 0.0f).isNull()) << c.w << "x" << c.h;
        EXPECT_TRUE (renderer.renderDots (c.w, c.h, one, nullptr).isNull()) << c.w << "x" << c.h;
    }

    // A board built from empty variables stands for the missing device. The 10 × 10 size is valid,
    // so the null images must come from the board.
    SoftwareBoard off (SoftwareBoard::Variables {});
    GpuFx::SpriteRenderer unavailable (off.board);
    EXPECT_TRUE (unavailable.render (10, 10, one, 0.0f).isNull());
    EXPECT_TRUE (unavailable.renderDots (10, 10, one, nullptr).isNull());
}

TEST (SpriteRenderer, TheReturnedImageIsTheRenderersOwnAndShowsTheNextRender)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    auto left = cellSprite (0, 0xFFFFFFFF);
    left.x = 10.0f;
    left.size = 12.0f;
    auto right = left;
    right.x = 54.0f;
    // No createCopy here, on purpose: the second render has to show through this same handle. The
    // sprites span 4 to 16 and 48 to 60, so neither can light the other's probe.
    const auto first = renderer.render (64, 64, { left }, 0.0f);
    EXPECT_GT (alphaAt (first, 10, 32), 0);
    renderer.render (64, 64, { right }, 0.0f);
    EXPECT_EQ (alphaAt (first, 10, 32), 0);
    EXPECT_GT (alphaAt (first, 54, 32), 0);
}

TEST (SpriteRenderer, DotsAreAllDrawnAtTheFirstDotsSize)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    const auto dot = [] (float x, float size)
    {
        GpuFx::Sprite d;
        d.x = x;
        d.y = 20.0f;
        d.size = size;
        d.argb = 0xFFFFFFFF;
        return d;
    };
    // Centred on a pixel corner, a square of side 4 covers 4 × 4 pixels (its outer ones a little
    // less than fully: the texture's edge is antialiased).
    const auto image = renderer.renderDots (80, 40, { dot (20.0f, 4.0f), dot (60.0f, 8.0f) }, nullptr);
    ASSERT_TRUE (image.isValid());
    const auto litLeft = countLit (image, { 0, 0, 40, 40 });
    const auto litRight = countLit (image, { 40, 0, 40, 40 });
    // Both dots come out at size 4 because the first one sets the size. The right dot then spans
    // 58 to 62, leaving pixel 63 dark, though its own size of 8 would have covered it.
    EXPECT_EQ (litLeft, litRight);
    EXPECT_EQ (alphaAt (image, 20, 20), 255);
    EXPECT_GE (alphaAt (image, 21, 21), 240);
    EXPECT_EQ (alphaAt (image, 22, 20), 0);
    EXPECT_EQ (alphaAt (image, 60 + 3, 20), 0);
    // The bounds are 4 × 4 = 16 pixels for the bare square and 6 × 6 = 36 with a one-pixel rim of
    // antialiasing around it.
    EXPECT_GE (litLeft, 16);
    EXPECT_LE (litLeft, 36);

    // With the order reversed, size 8 applies to both, and pixel 63 is now inside the dot spanning
    // 56 to 64.
    const auto bigFirst = renderer.renderDots (80, 40, { dot (60.0f, 8.0f), dot (20.0f, 4.0f) }, nullptr);
    EXPECT_GT (alphaAt (bigFirst, 60 + 3, 20), 0);
}

TEST (SpriteRenderer, DotsComposeOverEachOtherWithTheirAlphaOnce)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    GpuFx::Sprite d;
    d.x = d.y = 10.0f;
    d.size = 6.0f;
    d.argb = 0x80FF0000;
    const auto one = renderer.renderDots (20, 20, { d }, nullptr).createCopy();
    // Alpha 0x80 stays 128 here, where render would square it down to about 64. Channel 2 holds
    // red, premultiplied to the same 128.
    EXPECT_NEAR (alphaAt (one, 10, 10), 128, 1);
    EXPECT_NEAR (channelAt (one, 10, 10, 2), 128, 1);
    const auto two = renderer.renderDots (20, 20, { d, d }, nullptr).createCopy();
    // Source-over: 0.502 + 0.502 × 0.498 = 0.752.
    EXPECT_NEAR (alphaAt (two, 10, 10), 192, 1);
}

TEST (SpriteRenderer, NoDotsGiveATransparentImage)
{
    SoftwareBoard sb;
    GpuFx::SpriteRenderer renderer (sb.board);
    const auto image = renderer.renderDots (16, 8, {}, nullptr);
    // An empty list is not a failure: the caller gets a valid, fully transparent image, unlike the
    // null one for no area or no device.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (countLit (image, image.getBounds()), 0);
}

TEST (SpriteRenderer, TheDotProfileIsAnAntialiasedRunInsideAOnePixelMargin)
{
    // Size 2: the texture spans 4 px; its middle half is the square, the outer quarters margin.
    EXPECT_FLOAT_EQ (GpuFx::SpriteRenderer::dotProfile (2.0f, 0), 0.0f);
    // The profile has 128 samples, here 32 to a pixel. Index 8 is a quarter pixel into the margin,
    // and index 64 is the middle of the square.
    EXPECT_FLOAT_EQ (GpuFx::SpriteRenderer::dotProfile (2.0f, 8), 0.0f);
    EXPECT_FLOAT_EQ (GpuFx::SpriteRenderer::dotProfile (2.0f, 64), 1.0f);
    EXPECT_FLOAT_EQ (GpuFx::SpriteRenderer::dotProfile (2.0f, 127), 0.0f);
    // Half a pixel into the square's edge: about half covered.
    EXPECT_NEAR (GpuFx::SpriteRenderer::dotProfile (2.0f, 32), 0.5f, 0.05f);
    // Pairing i with 127 - i covers all the samples and shows that the dot is not shifted to one
    // side.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (GpuFx::SpriteRenderer::dotProfile (3.0f, i), GpuFx::SpriteRenderer::dotProfile (3.0f, 127 - i), 1.0e-5f) << i;
}
