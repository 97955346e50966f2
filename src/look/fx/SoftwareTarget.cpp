/*
 * Reads the software renderer's current state out of a graphics context and blends colours or
 * premultiplied pixels straight into its image. `of` checks the clip and transform and yields a
 * target or nothing; the painting methods then work in device pixels, which `deviceArea` computes
 * from the context's coordinates. Their areas go through `forEachRun`, which cuts them to the
 * image and to each clip rectangle and hands every run to a small blend function. ARGB runs are
 * treated as contiguous 32-bit words, RGB runs are stepped by the pixel stride.
 */
#include "look/fx/SoftwareTarget.h"

#include "look/fx/Avx2Copy.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using StackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SavedState>;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

/** The renderer keeps its current state in a protected member; a pointer to that member, taken
    in a class derived from the renderer's base, reads it without copying or changing anything. */
struct StateReader : StackContext
{
    static const SavedState& current (StackContext& context)
    {
        // Naming the member through StateReader satisfies the protected access rule, while the
        // pointer's type still belongs to the base, so it applies to a context that is no
        // StateReader.
        constexpr auto stackOf = &StateReader::stack;
        return *(context.*stackOf);
    }
};

constexpr float kLargestOffset = 1.0e8f; // beyond this a float offset no longer holds whole pixels

/** Device pixels of a row as whole words, four a step in 16-bit lanes where SSE2 is there. */
TONARIUM_AVX2_COPY void blendColourOver (juce::uint32* row, int count, juce::PixelARGB colour)
{
    // Shared by the loops below: each takes up where the one before stopped, and without SSE2 the
    // last does the whole row.
    int x = 0;
#if defined(__SSE2__)
    const auto source = _mm_unpacklo_epi8 (_mm_set1_epi32 ((int) colour.getNativeARGB()), _mm_setzero_si128());
    // The share of the destination kept, in 1/256: alpha 128 keeps 128, so a destination byte of
    // 200 adds 200 × 128 / 256 = 100 to the source. Alpha 255 keeps 1, which leaves nothing of any
    // byte.
    const auto keep = _mm_set1_epi16 ((short) (256 - colour.getAlpha()));
    const auto blend = [&] (juce::uint32* at)
    {
        auto* four = reinterpret_cast<__m128i*> (at);
        _mm_storeu_si128 (four, SoftwareTarget::blendOverFour (_mm_loadu_si128 (four), source, source, keep, keep));
    };
    for (; x + 8 <= count; x += 8)
    {
        blend (row + x);
        blend (row + x + 4);
    }
    // Fewer than eight pixels remain, so one step of four is enough: a count of 15 goes as 8, 4
    // and three single pixels.
    if (x + 4 <= count)
    {
        blend (row + x);
        x += 4;
    }
#endif
    for (; x < count; ++x)
        reinterpret_cast<juce::PixelARGB*> (row + x)->blend (colour);
}

TONARIUM_AVX2_COPY void blendPixelsOver (juce::uint32* row, const juce::uint32* pixels, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4)
    {
        // Loads are unaligned because a run starts wherever the clip cuts the row.
        const auto source = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + x));
        SoftwareTarget::blendFourOver (row + x, _mm_unpacklo_epi8 (source, zero), _mm_unpackhi_epi8 (source, zero));
    }
#endif
    for (; x < count; ++x)
        reinterpret_cast<juce::PixelARGB*> (row + x)->blend (*reinterpret_cast<const juce::PixelARGB*> (pixels + x));
}

/** Calls `blend (row, x, y, count, stride)` for each run of row pixels of `area` inside the
    clip and the image, each clip rectangle's rows in one sweep: `row` points at the run's first
    pixel, `x` and `y` are its column and row and `stride` the bytes from one pixel to the next. */
template <typename Blend>
void forEachRun (const juce::Image& image, const juce::RectangleList<int>& clip, juce::Rectangle<int> area, Blend&& blend)
{
    // Cutting to the image first keeps each pixel pointer inside it, even where a clip rectangle
    // reaches further.
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (const auto& r : clip)
    {
        // Blending twice would darken or brighten a pixel, so this counts on clip rectangles that
        // do not overlap. A rectangle that misses the area gives an empty part and no rows.
        const auto part = r.getIntersection (area);
        for (int y = part.getY(); y < part.getBottom(); ++y)
            blend (data.getPixelPointer (part.getX(), y), part.getX(), y, part.getWidth(), data.pixelStride);
    }
}
} // namespace

// Copying a juce::Image shares its pixels, so writes through `target` land in the renderer's
// image; the clip is kept by address only.
SoftwareTarget::SoftwareTarget (const juce::Image& image, const juce::RectangleList<int>& clip, juce::Point<int> o, float s, juce::uint8 opacity)
    : target (image)
    , fillAlpha (opacity)
    , clipList (&clip)
    , origin (o)
    , pixelScale (s)
{
}

std::optional<SoftwareTarget> SoftwareTarget::of (juce::Graphics& g)
{
    auto* context = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (context == nullptr)
        return {};
    const auto& state = StateReader::current (*context);
    // A null clip pointer casts to null as well, so the test below turns it away together with
    // clips of another kind.
    const auto* clip = dynamic_cast<const RectangleClip*> (state.clip.get());
    const auto format = state.image.getFormat();
    if (clip == nullptr || ! state.image.isValid() || (format != juce::Image::ARGB && format != juce::Image::RGB))
        return {};

    const auto& transform = state.transform;
    // The renderer already holds a pure translation as integers, so no rounding test is needed
    // here.
    if (transform.isOnlyTranslated)
        return SoftwareTarget (state.image, clip->clip, transform.offset, 1.0f, state.fillType.colour.getAlpha());

    const auto& t = transform.complexTransform;
    // An infinite offset equals its own rounding and is caught by the bound, which also keeps the
    // casts to int below in range.
    const auto whole = [] (float v)
    { return v == std::round (v) && std::abs (v) < kLargestOffset; }; // false for NaN too
    // Rules out rotation, shear, unequal axes, mirroring and fractional offsets. A scale of 1.5
    // with offsets 10 and 20 passes, but an offset of 10.5 does not. Writing the scale test as a
    // negated comparison makes NaN fail it too.
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 != t.mat11 || ! (t.mat00 > 0.0f) || ! std::isfinite (t.mat00)
        || ! whole (t.mat02) || ! whole (t.mat12))
        return {};
    return SoftwareTarget (state.image, clip->clip, { (int) t.mat02, (int) t.mat12 }, t.mat00, state.fillType.colour.getAlpha());
}

// Each edge is scaled and tested by itself: at scale 1.5 and origin 10, logical columns 2 to 4
// become 13 to 16, while a left edge at 1 lands on 11.5 and gives nothing.
std::optional<juce::Rectangle<int>> SoftwareTarget::deviceArea (juce::Rectangle<int> logical) const
{
    const auto x0 = (float) logical.getX() * pixelScale + (float) origin.x;
    const auto y0 = (float) logical.getY() * pixelScale + (float) origin.y;
    const auto x1 = (float) logical.getRight() * pixelScale + (float) origin.x;
    const auto y1 = (float) logical.getBottom() * pixelScale + (float) origin.y;
    for (const auto edge : { x0, y0, x1, y1 })
        if (edge != std::round (edge) || ! (std::abs (edge) < kLargestOffset))
            return {};
    return juce::Rectangle<int>::leftTopRightBottom ((int) x0, (int) y0, (int) x1, (int) y1);
}

void SoftwareTarget::fillArea (juce::Rectangle<int> area, juce::Colour colour) const
{
    // The colour is premultiplied here once, as the blends below expect.
    auto pixel = colour.getPixelARGB();
    if (pixel.getAlpha() == 0)
        return;
    // Blends one part at one colour; the code below calls it once, or twice when the last column
    // differs.
    const auto fill = [this] (juce::Rectangle<int> part, juce::PixelARGB p)
    {
        if (target.getFormat() == juce::Image::ARGB)
        {
            forEachRun (target, *clipList, part, [p] (juce::uint8* row, int, int, int count, int)
                        { blendColourOver (reinterpret_cast<juce::uint32*> (row), count, p); });
            return;
        }
        forEachRun (target, *clipList, part, [p] (juce::uint8* row, int, int, int count, int stride)
                    {
                        for (int x = 0; x < count; ++x)
                            reinterpret_cast<juce::PixelRGB*> (row + x * stride)->blend (p); });
    };
    // The limit is the right of the whole clip's bounds, not of each rectangle, so a rectangle
    // ending further left gets the full colour up to its edge.
    const auto reach = clipList->getBounds().getRight();
    if (area.getRight() < reach)
    {
        fill (area, pixel);
        return;
    }
    // With the reach at 100, an area from 90 to 120 gets the full colour in columns 90 to 98 and
    // the reduced one in column 99. An area starting at or beyond the reach leaves both parts
    // empty.
    fill (area.withRight (reach - 1), pixel);
    // The edge table's last step of coverage, 255 × 255 / 256, applied as the renderer's
    // blend with an extra alpha does: each premultiplied channel × 254 / 256.
    constexpr juce::uint32 kEdgeLevel = 254;
    // A channel of 255 becomes 255 × 254 >> 8 = 253. Alpha shrinks by the same rule, so no channel
    // rises above it and the colour stays premultiplied.
    pixel.setARGB ((juce::uint8) ((pixel.getAlpha() * kEdgeLevel) >> 8),
                   (juce::uint8) ((pixel.getRed() * kEdgeLevel) >> 8),
                   (juce::uint8) ((pixel.getGreen() * kEdgeLevel) >> 8),
                   (juce::uint8) ((pixel.getBlue() * kEdgeLevel) >> 8));
    fill (area.withLeft (juce::jmax (area.getX(), reach - 1)).withRight (reach), pixel);
}

void SoftwareTarget::fillOpaque (juce::Rectangle<int> area, juce::Colour colour) const
{
    // The pixels are overwritten, not blended, so a translucent colour would replace what lies
    // beneath it.
    jassert (colour.isOpaque());
    const auto pixel = colour.getPixelARGB();
    if (target.getFormat() == juce::Image::ARGB)
    {
        forEachRun (target, *clipList, area, [native = pixel.getNativeARGB()] (juce::uint8* row, int, int, int count, int)
                    { std::fill_n (reinterpret_cast<juce::uint32*> (row), count, native); });
        return;
    }
    forEachRun (target, *clipList, area, [pixel] (juce::uint8* row, int, int, int count, int stride)
                {
                    for (int x = 0; x < count; ++x)
                        reinterpret_cast<juce::PixelRGB*> (row + x * stride)->set (pixel); });
}

bool SoftwareTarget::reachKeptWithout (juce::Rectangle<int> area) const
{
    // Only rectangles touching this right edge can hold the bounds there. One does if it misses
    // `area` or sticks out above, below or to the right; a remainder on the left alone does not
    // count. With a clip of 100 × 50, cutting columns 80 to 100 keeps the reach for rows 10 to 20
    // but loses it for rows 0 to 50.
    const auto reach = clipList->getBounds().getRight();
    for (const auto& r : *clipList)
        if (r.getRight() == reach && (! r.intersects (area) || r.getY() < area.getY() || r.getBottom() > area.getBottom() || r.getRight() > area.getRight()))
            return true;
    return false;
}

bool SoftwareTarget::blendImageAt (juce::Point<int> position, const juce::Image& image) const
{
    if (target.getFormat() != juce::Image::ARGB || ! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return false;
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    // Subtracting `position` turns device pixels into image pixels: with the image at column 10
    // and a run starting at 14, reading starts at its column 4. The area is the image's own size,
    // so these never leave it.
    forEachRun (target, *clipList, { position.x, position.y, image.getWidth(), image.getHeight() }, [&from, position] (juce::uint8* row, int x, int y, int count, int)
                { blendPixelsOver (reinterpret_cast<juce::uint32*> (row), reinterpret_cast<const juce::uint32*> (from.getPixelPointer (x - position.x, y - position.y)), count); });
    // True even if the clip hid everything, so that the caller does not draw the image again.
    return true;
}

void SoftwareTarget::drawOnDevicePixels (juce::Graphics& g, const juce::Image& image, juce::Point<int> position, float scale)
{
    // The tests run left to right and the blend comes last; it draws nothing when it refuses, so
    // the image is not drawn twice.
    if (const auto target = of (g); target && target->opacity() == 255 && target->scale() == scale && target->blendImageAt (target->offset() + position, image))
        return;
    // Dividing by `scale` cancels the context's own scale: at scale 2, position (10, 6) becomes
    // (5, 3) units and lands on device pixel (10, 6), one image pixel to each device pixel.
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float) position.x, (float) position.y).scaled (1.0f / scale));
}

void SoftwareTarget::blendRow (int x, int y, const juce::uint32* pixels, int count) const
{
    const juce::Rectangle<int> area (x, y, count, 1);
    if (target.getFormat() == juce::Image::ARGB)
    {
        // `pixels` starts at column x, so a run cut by the clip skips ahead: with x at -3 and the
        // run at column 0, the fourth pixel comes first.
        forEachRun (target, *clipList, area, [pixels, x] (juce::uint8* row, int from, int, int n, int)
                    { blendPixelsOver (reinterpret_cast<juce::uint32*> (row), pixels + (from - x), n); });
        return;
    }
    // Source pixels stay four bytes apart while the destination moves by its own stride, so the
    // two are indexed separately.
    forEachRun (target, *clipList, area, [pixels, x] (juce::uint8* row, int from, int, int n, int stride)
                {
                    for (int i = 0; i < n; ++i)
                        reinterpret_cast<juce::PixelRGB*> (row + i * stride)->blend (*reinterpret_cast<const juce::PixelARGB*> (pixels + (from - x + i))); });
}
