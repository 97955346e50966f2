#include "look/glow/DoubledImage.h"

#include "look/fx/Avx2Copy.h"
#include "look/glow/ImagePart.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void DoubledImage::padRow (const juce::Image::BitmapData& half, juce::Rectangle<int> used, int y, std::vector<juce::uint32>& into) const
{
    const auto count = (size_t) used.getWidth();
    into.assign (count + 2, 0u);
    y = juce::jlimit (0, half.height - 1, y);
    if (y < used.getY() || y >= used.getBottom())
        return;
    std::memcpy (into.data() + 1, half.getPixelPointer (used.getX(), y), count * sizeof (juce::uint32));
    if (used.getX() == 0)
        into.front() = into[1];
    if (used.getRight() == half.width)
        into.back() = into[count];
}

namespace
{
/** Device pixel of a blended-down half row (4 channels a pixel, see `blendDown`): its half pixel
    `p` three parts, the one beside on its own side, `side`, one part, rounded to a step. */
juce::uint32 expandedPixel (const juce::uint16* down, size_t p, size_t side)
{
    juce::uint32 pixel = 0;
    for (size_t k = 0; k < 4; ++k)
        pixel |= (juce::uint32) ((3 * down[4 * p + k] + down[4 * side + k] + 8) >> 4) << (8 * k);
    return pixel;
}
#if defined(__SSE2__)
/** Four device pixels from the blended-down half pixels at `here` and the one after (and those
    beside them), 16 bits a channel: the first two, then the next two. The even and odd pixels
    are worked out side by side, then interleaved. */
struct FourPixels
{
    __m128i first, second;
};

FourPixels expandedFour (const juce::uint16* here)
{
    const auto centre = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (here));
    const auto left = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (here - 4));
    const auto right = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (here + 4));
    const auto thrice = _mm_add_epi16 (_mm_add_epi16 (_mm_slli_epi16 (centre, 1), centre), _mm_set1_epi16 (8));
    const auto even = _mm_srli_epi16 (_mm_add_epi16 (thrice, left), 4);
    const auto odd = _mm_srli_epi16 (_mm_add_epi16 (thrice, right), 4);
    return { _mm_unpacklo_epi64 (even, odd), _mm_unpackhi_epi64 (even, odd) };
}
#endif
/** As `DoubledImage::layRow` from the blended-down row `blended`, each step's four pixels
    blended over the ARGB pixels at `dest` (pixel `from` first) as they come. */
TONARIUM_AVX2_COPY void blendExpandedOver (const juce::uint16* blended, juce::uint32* dest, int from, int to, int usedX)
{
    const auto shift = 1 - usedX;
    const auto blendAt = [blended, shift, dest, from] (int x)
    {
        const auto p = (size_t) ((x >> 1) + shift);
        const auto pixel = expandedPixel (blended, p, (x & 1) != 0 ? p + 1 : p - 1);
        reinterpret_cast<juce::PixelARGB*> (dest + (x - from))->blend (*reinterpret_cast<const juce::PixelARGB*> (&pixel));
    };
    auto x = from;
    if ((x & 1) != 0 && x < to)
        blendAt (x++);
#if defined(__SSE2__)
    for (; x + 4 <= to; x += 4)
    {
        const auto [first, second] = expandedFour (blended + 4 * (size_t) ((x >> 1) + shift));
        SoftwareTarget::blendFourOver (dest + (x - from), first, second);
    }
#endif
    for (; x < to; ++x)
        blendAt (x);
}
} // namespace

void DoubledImage::blendDown (const std::vector<juce::uint32>& side)
{
    // A byte of the row three times and one of the row beside, 16 bits a channel: at most
    // 4 × 255, and the expansion below at most 16 × 255 + 8. Two spare pixels after the row
    // keep the last vector step's loads inside the buffer.
    const auto count = row.size();
    down.resize (4 * (count + 2));
    const auto* centre = row.data();
    const auto* other = side.data();
    auto* out = down.data();
    size_t p = 0;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    for (; p + 2 <= count; p += 2)
    {
        const auto c = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (centre + p)), zero);
        const auto o = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (other + p)), zero);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + 4 * p), _mm_add_epi16 (_mm_add_epi16 (_mm_slli_epi16 (c, 1), c), o));
    }
#endif
    for (; p < count; ++p)
        for (size_t k = 0; k < 4; ++k)
            out[4 * p + k] = (juce::uint16) (3 * ((centre[p] >> (8 * k)) & 0xff) + ((other[p] >> (8 * k)) & 0xff));
}

void DoubledImage::layRow (juce::uint32* out, int from, int to, int usedX)
{
    // A device pixel is its half pixel (3 parts) blended with the one beside it on its own
    // side (1 part): the even one with the half pixel left of it, the odd one right.
    const auto shift = 1 - usedX; // device pixel x lies on padded half pixel x / 2 + shift
    const auto* blended = down.data();
    const auto at = [blended, shift] (int x)
    {
        const auto p = (size_t) ((x >> 1) + shift);
        return expandedPixel (blended, p, (x & 1) != 0 ? p + 1 : p - 1);
    };
    auto x = from;
    if ((x & 1) != 0 && x < to)
        *out++ = at (x++);
#if defined(__SSE2__)
    for (; x + 4 <= to; x += 4, out += 4)
    {
        const auto [first, second] = expandedFour (blended + 4 * (size_t) ((x >> 1) + shift));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm_packus_epi16 (first, second));
    }
#endif
    for (; x < to; ++x)
        *out++ = at (x);
}

template <typename Row>
void DoubledImage::layRows (const juce::Image& half, juce::Rectangle<int> used, juce::Rectangle<int> part, Row&& expandRow)
{
    const juce::Image::BitmapData from (half, juce::Image::BitmapData::readOnly);
    const auto lay = [&] (int y, const std::vector<juce::uint32>& side)
    {
        blendDown (side);
        expandRow (y);
    };
    // Half row j gives device rows 2j (blended with the row above) and 2j + 1 (with the one
    // below); the three padded rows move down one as j does.
    const auto firstRow = part.getY() >> 1, lastRow = (part.getBottom() - 1) >> 1;
    padRow (from, used, firstRow - 1, above);
    padRow (from, used, firstRow, row);
    for (int j = firstRow; j <= lastRow; ++j)
    {
        padRow (from, used, j + 1, below);
        if (2 * j >= part.getY())
            lay (2 * j, above);
        if (2 * j + 1 < part.getBottom())
            lay (2 * j + 1, below);
        std::swap (above, row);
        std::swap (row, below);
    }
}

juce::Rectangle<int> DoubledImage::expand (const juce::Image& half, juce::Rectangle<int> used)
{
    if (! half.isValid() || half.getFormat() != juce::Image::ARGB)
        return {};
    const auto width = 2 * half.getWidth(), height = 2 * half.getHeight();
    used = used.getIntersection (half.getBounds());
    const auto next = used.isEmpty() ? juce::Rectangle<int>() : (used * 2).expanded (1).getIntersection ({ width, height });
    if (doubled.isValid() && doubled.getWidth() == width && doubled.getHeight() == height)
    {
        // Every pixel of the new part is written below: only what the last one held beyond it
        // is cleared (a glow in the same place, frame after frame, clears nothing).
        if (! next.contains (written))
        {
            juce::RectangleList<int> stale (written);
            stale.subtract (next);
            for (const auto& r : stale)
                ImagePart::clearPixels (doubled, r);
        }
    }
    else
        doubled = juce::Image (juce::Image::ARGB, width, height, true);
    written = next;
    if (written.isEmpty())
        return {};

    const juce::Image::BitmapData to (doubled, juce::Image::BitmapData::readWrite);
    layRows (half, used, written, [&] (int y)
             { layRow (reinterpret_cast<juce::uint32*> (to.getPixelPointer (written.getX(), y)), written.getX(), written.getRight(), used.getX()); });
    return written;
}

void DoubledImage::blendOnto (const SoftwareTarget& target, juce::Point<int> origin, const juce::Image& half, juce::Rectangle<int> used)
{
    used = used.getIntersection (half.getBounds());
    if (! half.isValid() || half.getFormat() != juce::Image::ARGB || used.isEmpty())
        return;
    // Only the device pixels the clip can show are worked out, a row at a time, and blended as
    // they are (through a line, into an RGB target).
    const auto shown = (used * 2).expanded (1).getIntersection ({ 2 * half.getWidth(), 2 * half.getHeight() }).getIntersection (target.clip().getBounds() - origin);
    if (shown.isEmpty())
        return;
    layRows (half, used, shown, [&] (int y)
             {
                 const auto argb = target.forEachArgbRun (origin.x + shown.getX(), origin.y + y, shown.getWidth(), [&] (juce::uint32* pixels, int from, int count)
                                                          { blendExpandedOver (down.data(), pixels, from - origin.x, from - origin.x + count, used.getX()); });
                 if (argb)
                     return;
                 line.resize ((size_t) shown.getWidth());
                 layRow (line.data(), shown.getX(), shown.getRight(), used.getX());
                 target.blendRow (origin.x + shown.getX(), origin.y + y, line.data(), shown.getWidth()); });
}
