#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** The pixels JUCE's software renderer draws into for a graphics context, for painting that
    blends whole rows itself: the renderer blends a translucent fill or an image one pixel at a
    time through a stride it learns at run time, several times slower than a loop that knows its
    pixels are four bytes apart.

    A target exists only where the result is sure to be the renderer's own: the context is the
    software renderer, its clip is a list of rectangles (not a path's or an image's edge table)
    and its transform is a whole-pixel offset with one positive scale for both axes. Anything
    else (another renderer, a rotation, a clip to a path) gives none, and the caller draws
    through the context as before. A target holds until the context's state changes (a clip, a
    transform, a save or a restore); it refers to the renderer's clip and does not keep it.
    [[ message_thread ]]
*/
class SoftwareTarget
{
public:
    /** The target `g` draws into now, or nothing where drawing must go through `g`. */
    static std::optional<SoftwareTarget> of (juce::Graphics& g);

    /** The device pixels of a rectangle in `g`'s coordinates, when all its edges fall on whole
        device pixels; nothing otherwise. */
    std::optional<juce::Rectangle<int>> deviceArea (juce::Rectangle<int> logical) const;

    /** Blends `colour` over the device pixels of `area` inside the clip, to the bit as the
        renderer fills a shape whose edges lie on those of `area`. That includes the renderer's
        one quirk there: an edge at or beyond the right of the clip's bounds is moved in by 1/256
        of a pixel, so the last column is blended at 254/256 of the colour. */
    void fillArea (juce::Rectangle<int> area, juce::Colour colour) const;

    /** Sets the device pixels of `area` inside the clip to an opaque colour, to the bit as the
        renderer fills a rectangle of whole pixels (`Graphics::fillRect` with integer corners)
        with it, eight pixels a step where the renderer stores one at a time. */
    void fillOpaque (juce::Rectangle<int> area, juce::Colour colour) const;

    /** The clip's bounds reach as far right with `area` cut out of it: a shape around `area`,
        drawn by the renderer with `area` excluded from the clip, is rasterised as it would be
        without the exclusion (see `fillArea`). */
    bool reachKeptWithout (juce::Rectangle<int> area) const;

    /** Blends `count` premultiplied ARGB pixels over device row `y` from `x` on, where the clip
        lets them show, to the bit as the renderer draws an ARGB image at full opacity on whole
        pixels. */
    void blendRow (int x, int y, const juce::uint32* pixels, int count) const;

    /** Blends a premultiplied ARGB image with its top left at device pixel `position` where the
        clip lets it show, to the bit as the renderer draws it at full opacity on whole pixels
        (`blendRow` for each of its rows), each clip rectangle's rows in one sweep. False,
        drawing nothing, for an RGB target or an image that is not ARGB. */
    bool blendImageAt (juce::Point<int> position, const juce::Image& image) const;

    /** Draws an image with its top left `position` device pixels from the origin of `g`, whose
        device pixels per unit are `scale`, as `g` draws it translated and scaled back: laid
        straight onto the renderer's pixels (`blendImageAt`) where that gives the renderer's
        bits (an ARGB image and target, `g` at full opacity and of that scale). */
    static void drawOnDevicePixels (juce::Graphics& g, const juce::Image& image, juce::Point<int> position, float scale);

    /** For an ARGB target, calls `blend (pixels, from, count)` for each run of device row `y`
        from `x` for `count` pixels that the clip lets show: `pixels` points at its first pixel,
        in column `from`, and the caller blends them as `blendRow` would. False, calling
        nothing, for an RGB target. */
    template <typename Blend>
    bool forEachArgbRun (int x, int y, int count, Blend&& blend) const
    {
        if (target.getFormat() != juce::Image::ARGB)
            return false;
        const auto area = juce::Rectangle<int> (x, y, count, 1).getIntersection (target.getBounds());
        if (area.isEmpty())
            return true;
        const juce::Image::BitmapData data (target, juce::Image::BitmapData::readWrite);
        for (const auto& r : *clipList)
            if (const auto run = r.getIntersection (area); ! run.isEmpty())
                blend (reinterpret_cast<juce::uint32*> (data.getPixelPointer (run.getX(), y)), run.getX(), run.getWidth());
        return true;
    }

#if defined(__SSE2__)
    /** Blends four premultiplied pixels, 16 bits a channel (the first two in `first`, the next
        two in `second`), over the four ARGB pixels at `dest` as `blendRow` does; four
        transparent ones leave them as they are. */
    static void blendFourOver (juce::uint32* dest, __m128i first, __m128i second)
    {
        const auto zero = _mm_setzero_si128();
        if (_mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_or_si128 (first, second), zero)) == 0xffff)
            return;
        const auto keepOf = [] (__m128i pixels) // 256 less each pixel's alpha, over its lanes
        { return _mm_sub_epi16 (_mm_set1_epi16 (256), _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (pixels, 0xff), 0xff)); };
        auto* at = reinterpret_cast<__m128i*> (dest);
        _mm_storeu_si128 (at, blendOverFour (_mm_loadu_si128 (at), first, second, keepOf (first), keepOf (second)));
    }

    /** Four ARGB pixels in `dest` (bytes) with each channel × keep / 256 (16-bit lanes, per
        pixel in `keepFirst` and `keepSecond`) plus the source's, saturated at 255: the
        renderer's PixelARGB::blend to the bit. The byte goes in the high half of its lane, so
        the high half of its product with keep is already divided by 256. */
    static __m128i blendOverFour (__m128i dest, __m128i first, __m128i second, __m128i keepFirst, __m128i keepSecond)
    {
        const auto zero = _mm_setzero_si128();
        const auto low = _mm_add_epi16 (_mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, dest), keepFirst), first);
        const auto high = _mm_add_epi16 (_mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, dest), keepSecond), second);
        return _mm_packus_epi16 (low, high);
    }
#endif

    /** The context's opacity as a byte: 255 when it draws images as they are. */
    juce::uint8 opacity() const noexcept { return fillAlpha; }

    /** The image drawn into: ARGB or RGB (a transparency layer's own image, inside one). */
    const juce::Image& image() const noexcept { return target; }

    /** The clip in device pixels. */
    const juce::RectangleList<int>& clip() const noexcept { return *clipList; }

    /** Where `g`'s origin lies in device pixels, and device pixels per unit of `g`. */
    juce::Point<int> offset() const noexcept { return origin; }
    float scale() const noexcept { return pixelScale; }

private:
    SoftwareTarget (const juce::Image& image, const juce::RectangleList<int>& clip, juce::Point<int> origin, float scale, juce::uint8 opacity);

    juce::Image target;
    juce::uint8 fillAlpha; // the context's opacity, which its image drawing applies
    const juce::RectangleList<int>* clipList;
    juce::Point<int> origin;
    float pixelScale;
};
