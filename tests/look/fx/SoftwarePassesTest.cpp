/*
 * Checks SoftwarePasses::drawQuads and combineMeter against slow references that work out one
 * pixel at a time. Each test builds its input from random numbers with fixed seeds, so a failing
 * case comes back the same on the next run. The pass and its reference are given the same input
 * and write to separate images, and largestDifference must then find no differing byte. Quads
 * blend into what the target already holds, so both images start as copies of one noise picture;
 * the combine replaces its output, so there the two images start out different.
 */
#include "look/fx/SoftwarePasses.h"

#include "look/fx/MeterRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

// The passes are worked out in an order the compiler vectorises; these hold them to the plain
// per-pixel arithmetic they replaced, byte for byte.
namespace
{
juce::uint8 storedByte (float value)
{
    // Clamps before scaling, then rounds halves up: 0.5 gives 127.5 + 0.5 = 128, and an added sum
    // above 1 stays at 255 instead of wrapping round.
    return (juce::uint8) std::floor (juce::jlimit (0.0f, 1.0f, value) * 255.0f + 0.5f);
}

float loadedByte (juce::uint8 byte)
{
    return (float) byte / 255.0f;
}

/** drawQuads as each pixel was once drawn: taken back into every quad's own frame, the texture
    sampled there. */
void referenceQuads (juce::Image& target, const std::vector<GpuFx::Instance>& quads, const juce::Image& texture, float cellU, GpuFx::Blend blend)
{
    const juce::Image::BitmapData tex (texture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    // Quads are the outer loop because each one blends with the bytes the quads before it left,
    // already rounded; another order would give other bytes.
    for (const auto& q : quads)
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                const auto dx = (float) x + 0.5f - q.centreX;
                const auto dy = (float) y + 0.5f - q.centreY;
                // Turns the offset of the pixel's centre back by the quad's angle and divides by
                // the half extents, so the quad spans -1 to 1 on both axes.
                const auto cx = (dx * q.cosine + dy * q.sine) / q.extentX;
                const auto cy = (-dx * q.sine + dy * q.cosine) / q.extentY;
                // Half open, so that a pixel centre lying on a shared edge belongs to one quad
                // only. An upright quad with centreX 10 and extentX 0.5 covers column 9 (cx = -1)
                // and not column 10 (cx = 1).
                if (cx < -1.0f || cx >= 1.0f || cy < -1.0f || cy >= 1.0f)
                    continue;
                const auto coverage = SoftwarePasses::sampleRed (tex, q.u0 + (cx * 0.5f + 0.5f) * cellU, cy * 0.5f + 0.5f);
                if (coverage <= 0.0f)
                    continue;
                auto* p = out.getPixelPointer (x, y);
                const float colour[4] = { q.blue, q.green, q.red, q.alpha };
                // The colour is premultiplied, so coverage alone scales it. Over keeps what the
                // quad leaves uncovered, 0.75 of the old pixel for alpha 0.5 at coverage 0.5; add
                // keeps all of it and relies on the clamp in storedByte.
                const auto keep = blend == GpuFx::Blend::over ? 1.0f - q.alpha * coverage : 1.0f;
                for (int c = 0; c < 4; ++c)
                    p[c] = storedByte (colour[c] * coverage + loadedByte (p[c]) * keep);
            }
}

/** combineMeter as each pixel was once mixed. */
void referenceCombine (const std::array<juce::Image, 4>& images, const GpuFx::MeterParams& params, juce::Image& output)
{
    const auto width = (int) params.width, height = (int) params.height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const juce::Image::BitmapData pic (images[0], juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData l0 (images[1], juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData l1 (images[2], juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData l2 (images[3], juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (output, juce::Image::BitmapData::writeOnly);
            const auto* p = pic.getPixelPointer (x, y);
            const auto* g0 = l0.getPixelPointer (x, y);
            const auto* g1 = l1.getPixelPointer (x, y);
            const auto* g2 = l2.getPixelPointer (x, y);
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = loadedByte (p[k]);
            // Under an opaque picture pixel the glow's share is 0, so skipping it changes nothing.
            if (params.glow != 0 && p[3] != 255)
            {
                const auto a1 = loadedByte (g1[3]) * params.alphas[1];
                const auto a2 = loadedByte (g2[3]) * params.alphas[2];
                auto fade = 1.0f;
                if (params.feather > 0.0f)
                {
                    // At least one pixel, so a feather of 0.5 darkens just the outermost pixels
                    // and leaves the rest at full glow.
                    const auto f = juce::jmax (1.0f, params.feather);
                    const auto tx = juce::jmin (1.0f, (float) juce::jmin (x, width - 1 - x) / f);
                    const auto ty = juce::jmin (1.0f, (float) juce::jmin (y, height - 1 - y) / f);
                    const auto t = juce::jmin (tx, ty);
                    // Smoothstep of the distance to the nearest edge: with a feather of 4, the
                    // pixel at x = 0 gets 0, x = 1 gets 0.15625 and x = 2 gets 0.5, if no other
                    // edge is nearer.
                    fade = t * t * (3.0f - 2.0f * t);
                }
                const auto under = 1.0f - c[3];
                for (int k = 0; k < 4; ++k)
                {
                    // Layer 0 lies at the bottom, with 1 and then 2 laid over it. For three full
                    // bytes and weights 0.3, 0.45 and 0.75, g goes 0.3, then 0.45 + 0.3 * 0.55 =
                    // 0.615, then 0.75 + 0.615 * 0.25 = 0.90375.
                    auto g = loadedByte (g0[k]) * params.alphas[0];
                    g = loadedByte (g1[k]) * params.alphas[1] + g * (1.0f - a1);
                    g = loadedByte (g2[k]) * params.alphas[2] + g * (1.0f - a2);
                    c[k] += g * fade * under;
                }
            }
            auto* o = out.getPixelPointer (x, y);
            for (int k = 0; k < 4; ++k)
                o[k] = storedByte (c[k]);
        }
}

/** Random premultiplied pixels, some transparent and some opaque, in every fourth row only
    where `sparse`, so that lit runs start and end all over the row. */
juce::Image randomImage (juce::Random& random, int width, int height, bool sparse)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        if (sparse && y % 4 != 0)
            continue;
        const auto from = sparse ? random.nextInt (width) : 0;
        // The run holds at least one pixel and ends at the row's end at the latest.
        const auto to = sparse ? from + random.nextInt (width - from) + 1 : width;
        for (int x = from; x < to; ++x)
        {
            const auto kind = random.nextInt (4);
            const auto alpha = kind == 0 ? 0 : (kind == 1 ? 255 : random.nextInt (256));
            auto* p = bits.getPixelPointer (x, y);
            // No colour byte exceeds alpha, which keeps the pixel premultiplied; alpha 0 gives
            // colour 0.
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) random.nextInt (alpha + 1);
            p[3] = (juce::uint8) alpha;
        }
    }
    return image;
}

/** The largest difference of any byte, 0 when the images are alike. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    auto largest = 0;
    for (int row = 0; row < x.height; ++row)
        for (int i = 0; i < x.width * x.pixelStride; ++i)
            largest = juce::jmax (largest, std::abs ((int) x.getLinePointer (row)[i] - (int) y.getLinePointer (row)[i]));
    return largest;
}
} // namespace

TEST (SoftwarePasses, QuadsDrawAsTheirPixelsWereDrawnOneByOne)
{
    // The meter's ramp texture and spans as a meter lays them (upright, thin, on fractional
    // edges, past the target's sides), and turned quads among them, over stale pixels.
    juce::Image ramp (juce::Image::SingleChannel, GpuFx::kMeterRampWidth, GpuFx::kMeterRampHeight, false);
    {
        juce::Image::BitmapData bits (ramp, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < GpuFx::kMeterRampHeight; ++row)
            for (int column = 0; column < GpuFx::kMeterRampWidth; ++column)
                *bits.getPixelPointer (column, row) = GpuFx::meterRampByte (column, row);
    }
    juce::Image dots (juce::Image::SingleChannel, 16, 8, false);
    {
        juce::Random random (3);
        juce::Image::BitmapData bits (dots, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 16; ++column)
                *bits.getPixelPointer (column, row) = (juce::uint8) random.nextInt (256);
    }

    juce::Random random (11);
    std::vector<GpuFx::Instance> quads;
    for (int i = 0; i < 120; ++i)
    {
        GpuFx::Instance q;
        q.centreX = random.nextFloat() * 90.0f - 5.0f;
        q.centreY = random.nextFloat() * 50.0f - 5.0f;
        // Extents are half sizes, so 0.5 makes a quad one pixel wide; every fifteenth quad is one
        // pixel both ways.
        q.extentX = i % 3 == 0 ? 0.5f : random.nextFloat() * 12.0f + 0.1f;
        q.extentY = i % 5 == 0 ? 0.5f : random.nextFloat() * 20.0f + 0.1f;
        // Every fourth quad is turned; an angle of 0 gives cosine 1 and sine 0 exactly, so the
        // others are truly upright.
        const auto angle = i % 4 == 0 ? random.nextFloat() * 6.0f : 0.0f;
        q.cosine = std::cos (angle);
        q.sine = std::sin (angle);
        q.u0 = (float) (random.nextInt (3) * 4 + 1) / (float) GpuFx::kMeterRampWidth;
        q.alpha = random.nextFloat();
        q.red = random.nextFloat() * q.alpha;
        q.green = random.nextFloat() * q.alpha;
        q.blue = random.nextFloat() * q.alpha;
        quads.push_back (q);
    }

    for (const auto blend : { GpuFx::Blend::over, GpuFx::Blend::add })
        for (const auto* texture : { &ramp, &dots })
        {
            SCOPED_TRACE ((blend == GpuFx::Blend::over ? juce::String ("over, ") : juce::String ("add, ")) + (texture == &ramp ? "ramp" : "dots"));
            const auto cellU = texture == &ramp ? 1.0f / 6.0f : 0.5f;
            // The generator runs on, so each blend and texture pair gets a different background.
            const auto stale = randomImage (random, 83, 47, false);
            auto drawn = stale.createCopy(), expected = stale.createCopy();
            ASSERT_TRUE (SoftwarePasses::drawQuads (drawn, quads.data(), (int) quads.size(), *texture, cellU, blend));
            referenceQuads (expected, quads, *texture, cellU, blend);
            EXPECT_EQ (largestDifference (drawn, expected), 0);
        }
}

TEST (SoftwarePasses, TheMeterCombineMixesAsItsPixelsWereMixedOneByOne)
{
    // Odd sizes so that rows end part way through a vector; feathers that are whole, fractional,
    // under a pixel and wider than half the image; the scratch rows kept from size to size;
    // pictures with opaque stretches of every length, as meter bars leave, from the row's ends.
    struct Case
    {
        int width, height;
        float feather;
        bool sparse;
        std::uint32_t glow;
        bool opaqueStretches = false;
    };
    const Case cases[] {
        { 37, 23, 0.0f, false, 1 },
        { 37, 23, 4.0f, false, 1 },
        { 64, 30, 3.5f, true, 1 },
        { 19, 41, 0.5f, true, 1 },
        { 21, 9, 12.0f, false, 1 },
        { 37, 23, 4.0f, false, 0 },
        { 61, 29, 4.0f, false, 1, true },
        { 64, 30, 0.0f, true, 1, true },
    };
    juce::Random random (5);
    // Shared by all cases on purpose: the 19 pixel wide case follows a 64 pixel wide one, so
    // values left over from longer rows would show up as differences.
    SoftwarePasses::CombineScratch scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", feather " + juce::String (c.feather) + (c.sparse ? ", sparse" : "") + (c.glow != 0 ? "" : ", no glow"));
        std::array<juce::Image, 4> images; // the picture, then glow layers 0 to 2
        for (auto& image : images)
            image = randomImage (random, c.width, c.height, c.sparse);
        if (c.opaqueStretches)
        {
            juce::Image::BitmapData bits (images[0], juce::Image::BitmapData::readWrite);
            for (int y = 0; y < c.height; ++y)
            {
                // Every fourth row's stretch starts at the left edge and every fifth row's ends at
                // the right, so row 0 is opaque throughout. Other lengths follow y % 13, which
                // leaves row 13 without a stretch.
                const auto from = y % 4 == 0 ? 0 : random.nextInt (c.width);
                const auto to = y % 5 == 0 ? c.width : juce::jmin (c.width, from + y % 13);
                // Raising alpha alone keeps the pixel premultiplied, as no colour byte can exceed
                // 255.
                for (int x = from; x < to; ++x)
                    bits.getPixelPointer (x, y)[3] = 255;
            }
        }
        GpuFx::MeterParams params;
        params.width = (std::uint32_t) c.width;
        params.height = (std::uint32_t) c.height;
        params.feather = c.feather;
        params.glow = c.glow;
        // Three different weights, so that layers taken in the wrong order change the result.
        params.alphas[0] = 0.3f, params.alphas[1] = 0.45f, params.alphas[2] = 0.75f;

        juce::Image mixed (juce::Image::ARGB, c.width, c.height, false), expected (juce::Image::ARGB, c.width, c.height, true);
        // Opaque grey here against a cleared expected image: a pixel the combine leaves unwritten,
        // even one that should end up transparent, fails the comparison.
        mixed.clear (mixed.getBounds(), juce::Colour (0xFF808080));
        ASSERT_TRUE (SoftwarePasses::combineMeter (images[0], { &images[1], &images[2], &images[3] }, params, mixed, scratch));
        referenceCombine (images, params, expected);
        EXPECT_EQ (largestDifference (mixed, expected), 0);
    }
}
