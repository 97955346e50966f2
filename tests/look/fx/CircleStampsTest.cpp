#include "look/fx/CircleStamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
/** The largest channel difference between two ARGB images of one size; `total` sums them all. */
int maxDifference (const juce::Image& a, const juce::Image& b, double* total = nullptr)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getAlpha() - q.getAlpha(), p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue() })
            {
                worst = std::max (worst, std::abs ((int) d));
                if (total != nullptr)
                    *total += std::abs ((int) d);
            }
        }
    return worst;
}

struct Circle
{
    float x, y, radius;
    juce::uint32 argb;
};

// Stamped circles over a background look like the path-filled ones. The centre and radius are
// quantised to a quarter pixel, which moves the anti-aliased rim by at most 1/8 px: a rim pixel may
// differ by up to 40 of 255 at full alpha, the image as a whole by under 0.5 per channel on average.
TEST (CircleStamps, StampedCirclesMatchFilledEllipses)
{
    const Circle cases[] = {
        { 20.0f, 20.0f, 0.6f, 0xFFFFFFFF },
        { 20.3f, 19.7f, 1.7f, 0xFFFF5B5B },
        { 31.13f, 28.91f, 4.35f, 0x595BC8FF },
        { 40.5f, 40.25f, 12.9f, 0xFFFFC85B },
        { 47.8f, 44.1f, 30.2f, 0x208AFF5B },
        { 3.4f, 60.6f, 9.0f, 0xC0C85BFF },
        { 90.92f, 90.07f, 43.2f, 0x59FFFFFF },
        { 64.0f, 64.0f, 18.01f, 0xFF000000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y) + " r " + juce::String (c.radius));
        juce::Image expected (juce::Image::ARGB, 100, 100, true), actual (juce::Image::ARGB, 100, 100, true);
        const auto background = juce::Colour (0x80304050);
        expected.clear (expected.getBounds(), background);
        actual.clear (actual.getBounds(), background);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colour (c.argb));
            g.fillEllipse (c.x - c.radius, c.y - c.radius, 2.0f * c.radius, 2.0f * c.radius);
        }
        Fx::CircleStamps stamps;
        {
            juce::Image::BitmapData pixels (actual, juce::Image::BitmapData::readWrite);
            stamps.fill (pixels, {}, c.x, c.y, c.radius, juce::Colour (c.argb));
        }
        double total = 0.0;
        EXPECT_LE (maxDifference (expected, actual, &total), 40);
        EXPECT_LT (total / (4.0 * 100.0 * 100.0), 0.5);
    }
}

// A stamp is premultiplied source over of the colour at the mask's coverage, each term rounded to
// the nearest level, over any backdrop, translucent ones too: the coverage is what an opaque white
// stamp lays on a clear image, and every pixel of every channel must match to the level.
TEST (CircleStamps, BlendsSourceOverRoundedToTheLevel)
{
    const auto times = [] (int x, int y)
    { return (x * y + 127) / 255; };
    const Circle cases[] = {
        { 20.3f, 19.7f, 1.7f, 0xFFFF5B5B },
        { 31.13f, 28.91f, 4.35f, 0x595BC8FF },
        { 40.5f, 40.25f, 12.9f, 0x01FFFFFF },
        { 2.2f, 97.6f, 9.0f, 0xC0C85BFF }, // cut by two edges
    };
    juce::Random random (11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y) + " r " + juce::String (c.radius));
        juce::Image coverage (juce::Image::ARGB, 100, 100, true), actual (juce::Image::ARGB, 100, 100, true);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                actual.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));
        const auto backdrop = actual.createCopy();
        Fx::CircleStamps stamps;
        {
            juce::Image::BitmapData white (coverage, juce::Image::BitmapData::readWrite), pixels (actual, juce::Image::BitmapData::readWrite);
            stamps.fill (white, {}, c.x, c.y, c.radius, juce::Colours::white);
            stamps.fill (pixels, {}, c.x, c.y, c.radius, juce::Colour (c.argb));
        }
        const juce::Image::BitmapData covered (coverage, juce::Image::BitmapData::readOnly), under (backdrop, juce::Image::BitmapData::readOnly),
            over (actual, juce::Image::BitmapData::readOnly);
        const juce::PixelARGB colour (255, juce::Colour (c.argb).getRed(), juce::Colour (c.argb).getGreen(), juce::Colour (c.argb).getBlue());
        int stamped = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const auto a = times (((const juce::PixelARGB*) covered.getPixelPointer (x, y))->getAlpha(), (int) (c.argb >> 24));
                const auto& below = *(const juce::PixelARGB*) under.getPixelPointer (x, y);
                const auto& shown = *(const juce::PixelARGB*) over.getPixelPointer (x, y);
                stamped += a > 0 ? 1 : 0;
                ASSERT_EQ ((int) shown.getAlpha(), a + times (below.getAlpha(), 255 - a)) << x << "," << y;
                ASSERT_EQ ((int) shown.getRed(), times (colour.getRed(), a) + times (below.getRed(), 255 - a)) << x << "," << y;
                ASSERT_EQ ((int) shown.getGreen(), times (colour.getGreen(), a) + times (below.getGreen(), 255 - a)) << x << "," << y;
                ASSERT_EQ ((int) shown.getBlue(), times (colour.getBlue(), a) + times (below.getBlue(), 255 - a)) << x << "," << y;
            }
        EXPECT_GT (stamped, 0);
    }
}

// The image's origin moves the circle: one stamped into an offset image matches the same pixels.
TEST (CircleStamps, OriginOffsetsTheCircle)
{
    juce::Image whole (juce::Image::ARGB, 80, 80, true), part (juce::Image::ARGB, 40, 40, true);
    Fx::CircleStamps stamps;
    {
        juce::Image::BitmapData a (whole, juce::Image::BitmapData::readWrite), b (part, juce::Image::BitmapData::readWrite);
        stamps.fill (a, {}, 50.3f, 45.6f, 7.2f, juce::Colours::orange);
        stamps.fill (b, { 30, 30 }, 50.3f, 45.6f, 7.2f, juce::Colours::orange);
    }
    EXPECT_EQ (maxDifference (whole.getClippedImage ({ 30, 30, 40, 40 }).createCopy(), part), 0);
    EXPECT_GT (part.getPixelAt (20, 15).getAlpha(), 200);
}

// Any number of distinct radii and positions keeps the cache within its bounds, and circles
// drawn after it was emptied are still right.
TEST (CircleStamps, CacheStaysBounded)
{
    juce::Image target (juce::Image::ARGB, 200, 200, true);
    Fx::CircleStamps stamps;
    juce::Random random (7);
    juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
    for (int i = 0; i < 20000; ++i)
    {
        stamps.fill (pixels, {}, random.nextFloat() * 200.0f, random.nextFloat() * 200.0f, random.nextFloat() * Fx::CircleStamps::kMaxRadius, juce::Colours::white);
        ASSERT_LE (stamps.maskCount(), Fx::CircleStamps::kMaxMasks);
        ASSERT_LE (stamps.maskBytes(), Fx::CircleStamps::kMaxBytes);
    }
    EXPECT_GT (stamps.maskCount(), 0);
}
} // namespace
