#include "look/glow/CurveGlow.h"

#include "look/fx/Avx2Copy.h"
#include "look/fx/FloatLanes.h"
#include "look/fx/SoftwareTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kCurveLimit = 1.0e7f; // heights beyond this (or not numbers) leave their pieces out
constexpr int kRowGroup = 8;          // rows a column's distances are lowered at a time

bool finiteHeight (float y)
{
    return std::abs (y) < kCurveLimit;
}

/** How far (in pixels) the point (px, py) lies on the piece's side of the line square across
    its start (a, ya); the piece runs to (a + 1, yb). */
float beyondEnd (float px, float py, float a, float ya, float yb)
{
    const auto dy = yb - ya;
    return ((px - a) + (py - ya) * dy) / std::sqrt (1.0f + dy * dy);
}

/** Lays into share[y], for the rows y from `from` to `to`, `opacity` times the share of the
    pixel row from y to y + 1 that lies under the piece running straight from height ya to yb
    across its column and above `bottom`: exact for a straight piece, as the mean over the column
    of the row's covered part. Every case is worked out in lanes and the one that holds selected;
    writes up to a group of lanes past `to`. */
void layAreaShares (float* share, int from, int to, float ya, float yb, float bottom, float opacity)
{
    using FloatLanes::select, FloatLanes::splat;
    const FloatLanes::Floats steps { 0.0f, 1.0f, 2.0f, 3.0f };
    const auto zero = splat (0.0f), one = splat (1.0f);
    for (int y = from; y < to; y += FloatLanes::kLanes)
    {
        // The covered part at a height h is clamp (end - h, 0, span), the row ending at `end`;
        // its integral runs 0, u² / 2, span × u − span² / 2 across the three pieces of the clamp.
        const auto row = splat ((float) y) + steps, rowEnd = row + 1.0f;
        const auto end = select (bottom < rowEnd, splat (bottom), rowEnd), span = end - row;
        const auto integral = [span, zero] (FloatLanes::Floats u)
        { return select (u <= 0.0f, zero, select (u < span, 0.5f * u * u, span * u - 0.5f * span * span)); };
        const auto u0 = end - ya, u1 = end - yb, du = u1 - u0;
        const auto level = select (u0 > span, span, select (u0 < 0.0f, zero, u0)); // a level piece's covered part
        const auto across = select (select (du < 0.0f, -du, du) < 1.0e-4f, level, (integral (u1) - integral (u0)) / du);
        const auto above = select (across > 0.0f, across, zero);
        FloatLanes::store (share + y, opacity * select (span > 0.0f, select (above < 1.0f, above, one), zero));
    }
}

/** The pixel of opacity a (0..1) and premultiplied channels r, g, b (0..255), each rounded to
    the nearest byte, as the image stores it: whole words, so a loop making them vectorises. */
juce::uint32 premultipliedWord (float a, float r, float g, float b)
{
    const auto byte = [] (float v, int index)
    { return ((juce::uint32) (int) (v + 0.5f) & 0xFFu) << (8 * index); };
    return byte (a * 255.0f, juce::PixelARGB::indexA) | byte (r, juce::PixelARGB::indexR) | byte (g, juce::PixelARGB::indexG) | byte (b, juce::PixelARGB::indexB);
}

juce::PixelARGB premultipliedPixel (float a, float r, float g, float b)
{
    juce::PixelARGB pixel;
    const auto word = premultipliedWord (a, r, g, b);
    std::memcpy (static_cast<void*> (&pixel), &word, sizeof (word));
    return pixel;
}

/** Blends pixels over `count` pixels down a column from `pixel` (`stride` bytes apart), each as
    PixelARGB::blend does it: `words[y]` at row y, or `words[0]` at every row with `one`. A word
    of no alpha is left out, as it lays nothing (its channels may round to a step the blend
    would add). Four rows at a time in vector lanes, to the bit: a column's pixels blended one
    by one were most of a curve's cost. */
void blendDown (juce::uint8* pixel, int stride, const juce::uint32* words, int count, bool one)
{
    constexpr auto alphaMask = 0xFFu << (8 * juce::PixelARGB::indexA);
    int y = 0;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto shownOnly = [zero] (__m128i source)
    { return _mm_andnot_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (source, _mm_set1_epi32 ((int) alphaMask)), zero), source); };
    const auto single = shownOnly (_mm_set1_epi32 ((int) words[0]));
    for (; y + 4 <= count; y += 4)
    {
        const auto source = one ? single : shownOnly (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (words + y)));
        juce::uint32 four[4];
        auto* at = pixel + (size_t) y * (size_t) stride;
        for (size_t i = 0; i < 4; ++i)
            std::memcpy (four + i, at + i * (size_t) stride, sizeof (juce::uint32));
        SoftwareTarget::blendFourOver (four, _mm_unpacklo_epi8 (source, zero), _mm_unpackhi_epi8 (source, zero));
        for (size_t i = 0; i < 4; ++i)
            std::memcpy (at + i * (size_t) stride, four + i, sizeof (juce::uint32));
    }
#endif
    for (; y < count; ++y)
        if (const auto word = words[one ? 0 : y]; (word & alphaMask) != 0)
        {
            juce::PixelARGB source;
            std::memcpy (static_cast<void*> (&source), &word, sizeof (source));
            reinterpret_cast<juce::PixelARGB*> (pixel + (size_t) y * (size_t) stride)->blend (source);
        }
}

/** Lowers d[y], for the rows y from `from` to `to`, to the squared distance from the pixel
    centre (px, y + 0.5) to the piece from (a, ya) to (a + 1, yb) where that is nearer. Eight
    rows at a time, the last group's rows past `to` left as they were: as a plain loop, the
    clamp of how far along the piece the nearest point lies is folded into a chain of selects.
    Each lane is the plain loop's arithmetic. Reads and writes up to a group of eight past `to`. */
TONARIUM_AVX2_COPY void lowerToPiece (float* d, int from, int to, float px, float a, float ya, float yb)
{
    using FloatLanes::WideFloats, FloatLanes::WideInts;
    const auto dy = yb - ya, scale = 1.0f + dy * dy;
    const WideFloats steps { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const WideInts rowSteps { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int y = from; y < to; y += kRowGroup)
    {
        const auto py = ((WideFloats {} + (float) y) + steps) + 0.5f;
        auto t = ((px - a) + (py - ya) * dy) / scale;
        FloatLanes::clampWide (t, 0.0f, 1.0f); // 0 at the start, 1 at the end
        const auto ex = px - (a + t), ey = py - (ya + t * dy);
        const auto squared = ex * ex + ey * ey;
        WideFloats before;
        FloatLanes::loadWide (before, d + y);
        FloatLanes::selectWide (before, (squared < before) & (rowSteps + y < to), squared, before);
        FloatLanes::storeWide (d + y, before);
    }
}
} // namespace

juce::Range<int> CurveGlow::rowsWritten (int x) const noexcept
{
    const auto i = (juce::int64) x - writtenFrom;
    return i >= 0 && i < (juce::int64) written.size() ? written[(size_t) i] : juce::Range<int>();
}

juce::Rectangle<int> CurveGlow::layInto (juce::Image& target, int x0, const std::vector<float>& heights, const std::vector<Stroke>& strokes, const std::vector<juce::Colour>& colours, const Area* area)
{
    written.clear();
    if (area != nullptr && (area->colours == nullptr || area->colours->empty() || ! (std::abs (area->bottom) < kCurveLimit)))
        area = nullptr;
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB || heights.size() < 2 || colours.empty() || std::abs ((float) x0) > kCurveLimit)
        return {};

    opacities.clear();
    halves.clear();
    float widest = 0.0f;
    size_t below = 0; // of the strokes shown, those laid under the area
    for (size_t i = 0; i < strokes.size(); ++i)
        if (const auto& s = strokes[i]; s.width > 0.0f && s.width < kCurveLimit && s.opacity > 0.0f)
        {
            // The opacity as the 8-bit alpha its colour would carry.
            opacities.push_back ((float) juce::roundToInt (juce::jmin (s.opacity, 1.0f) * 255.0f) / 255.0f);
            halves.push_back (s.width / 2.0f);
            widest = juce::jmax (widest, s.width / 2.0f);
            below += area == nullptr || i < area->strokesBelow ? 1 : 0;
        }
    if (opacities.empty() && area == nullptr)
        return {};

    // Without an area there are no strokes over it: the light they let through is 1 everywhere,
    // and multiplying by it would change nothing.
    const auto strokesAbove = area != nullptr;

    // A pixel is lit by a stroke up to half a pixel beyond its edge (its antialiased rim).
    const auto lit = widest + 0.5f;
    const auto litSquared = lit * lit;
    const auto reach = (int) std::ceil (lit) + 1;
    const auto pieces = (int) heights.size() - 1;
    const auto pieceOk = [&] (int j)
    { return j >= 0 && j < pieces && finiteHeight (heights[(size_t) j]) && finiteHeight (heights[(size_t) j + 1]); };

    // Near the curve's ends a pixel's light is worked out on its own: the strokes end square
    // across the first and last pieces (butt ends), their rims there antialiased as along the
    // sides. What the strokes first to last let through at (px, py), squared distance d2 from
    // the curve.
    const auto throughNearAnEnd = [&] (int c, float px, float py, float d2, size_t first, size_t last)
    {
        if (d2 >= litSquared)
            return 1.0f;
        auto capped = 1.0f;
        if (c < reach && pieceOk (0))
            capped = juce::jmin (capped, 0.5f + beyondEnd (px, py, 0.0f, heights[0], heights[1]));
        if (c >= pieces - reach && pieceOk (pieces - 1))
            capped = juce::jmin (capped, 0.5f + beyondEnd (-px, py, (float) -pieces, heights[(size_t) pieces], heights[(size_t) pieces - 1]));
        if (! (capped > 0.0f))
            return 1.0f;
        capped = juce::jmin (capped, 1.0f);
        const auto distance = std::sqrt (d2);
        auto left = 1.0f;
        for (auto i = first; i < last; ++i)
            left *= 1.0f - opacities[i] * capped * juce::jlimit (0.0f, 1.0f, halves[i] - distance + 0.5f);
        return left;
    };

    // Column by column: each piece near enough lays its squared distances into the column's
    // buffer over the rows it can light, four rows at a time; the strokes
    // are then composed down the column. A piece lies in the box [j, j + 1] by its two heights,
    // so rows further from that box than the strokes reach are not lit by it.
    const int columnFrom = juce::jmax (-reach, -x0), columnTo = juce::jmin (pieces + reach, target.getWidth() - x0);
    if (columnFrom >= columnTo)
        return {};
    const auto imageRows = target.getHeight();
    // Distances, strokes and the area's shares are laid in whole groups of lanes, up to a group
    // past the last row.
    nearest.resize ((size_t) (imageRows + kRowGroup));
    through.resize ((size_t) (imageRows + FloatLanes::kLanes));
    throughAbove.resize ((size_t) (imageRows + FloatLanes::kLanes));
    shares.resize ((size_t) (imageRows + FloatLanes::kLanes));
    composed.resize ((size_t) imageRows);
    writtenFrom = x0 + columnFrom;
    written.assign ((size_t) (columnTo - columnFrom), {});
    const auto areaRowsEnd = area != nullptr ? juce::jlimit (0, imageRows, (int) std::ceil (area->bottom)) : 0;

    juce::Rectangle<int> region;
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int c = columnFrom; c < columnTo; ++c)
    {
        const auto px = (float) c + 0.5f;
        auto top = imageRows, bottom = 0;
        const auto firstPiece = juce::jmax (0, c - reach), lastPiece = juce::jmin (pieces - 1, c + reach);
        for (int j = firstPiece; j <= lastPiece; ++j)
        {
            // Pieces further across than the strokes reach light nothing here.
            const auto across = juce::jmax ((float) j - px, px - (float) (j + 1), 0.0f);
            if (across >= lit || ! pieceOk (j))
                continue;
            const auto ya = heights[(size_t) j], yb = heights[(size_t) j + 1];
            const auto up = std::sqrt (litSquared - across * across);
            // Pixel centres y + 0.5 within `up` of the piece's heights.
            const auto from = juce::jmax (0, (int) std::ceil (juce::jmin (ya, yb) - up - 0.5f));
            const auto to = juce::jmin (imageRows, (int) std::floor (juce::jmax (ya, yb) + up - 0.5f) + 1);
            if (from >= to)
                continue;
            if (top >= bottom)
                std::fill (nearest.begin() + from, nearest.begin() + to, litSquared);
            else
            {
                // Rows between this piece's and those laid so far start unlit.
                if (from < top)
                    std::fill (nearest.begin() + from, nearest.begin() + top, litSquared);
                if (to > bottom)
                    std::fill (nearest.begin() + bottom, nearest.begin() + to, litSquared);
            }
            top = juce::jmin (top, from);
            bottom = juce::jmax (bottom, to);
            lowerToPiece (nearest.data(), from, to, px, (float) j, ya, yb);
        }

        // The area's rows in this column: from the piece's higher end to its bottom edge.
        auto areaTop = areaRowsEnd;
        if (area != nullptr && pieceOk (c))
            areaTop = juce::jlimit (0, areaRowsEnd, (int) std::floor (juce::jmin (heights[(size_t) c], heights[(size_t) c + 1])));
        const auto withArea = areaTop < areaRowsEnd;
        if (top >= bottom && ! withArea)
            continue;

        const auto colour = colours[(size_t) juce::jlimit (0, (int) colours.size() - 1, c)];
        const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
        const auto nearAnEnd = (c < reach && pieceOk (0)) || (c >= pieces - reach && pieceOk (pieces - 1));
        // The light the strokes under and over the area let through each row of the column.
        auto* light = through.data();
        auto* lightAbove = throughAbove.data();
        if (nearAnEnd)
        {
            for (int y = top; y < bottom; ++y)
                light[y] = throughNearAnEnd (c, px, (float) y + 0.5f, nearest[(size_t) y], 0, below);
            if (strokesAbove)
                for (int y = top; y < bottom; ++y)
                    lightAbove[y] = throughNearAnEnd (c, px, (float) y + 0.5f, nearest[(size_t) y], below, opacities.size());
        }
        else if (top < bottom) // a column may hold the area alone, with no rows for the strokes
        {
            // Stroke by stroke over the rows, in plain loops the compiler vectorises. A row
            // beyond the widest stroke's rim lets all of it through, to within an 8-bit step.
            auto* distance = nearest.data();
            for (int y = top; y < bottom; ++y)
                distance[y] = std::sqrt (distance[y]);
            std::fill (light + top, light + bottom, 1.0f);
            if (strokesAbove)
                std::fill (lightAbove + top, lightAbove + bottom, 1.0f);
            // The clamp in lanes: as a plain loop the compiler folds the opacity into its selects.
            // Rows past the last hold what no one reads until they are laid again.
            for (size_t i = 0; i < opacities.size(); ++i)
            {
                const auto opacity = opacities[i], half = halves[i];
                auto* l = i < below ? light : lightAbove;
                for (int y = top; y < bottom; y += FloatLanes::kLanes)
                {
                    const auto cover = FloatLanes::clamp (FloatLanes::splat (half) - FloatLanes::load (distance + y) + 0.5f, 0.0f, 1.0f);
                    FloatLanes::store (l + y, FloatLanes::load (l + y) * (1.0f - opacity * cover));
                }
            }
        }

        auto firstRow = imageRows, lastRow = -1;
        const auto put = [&] (int y, float a, float r, float g, float b)
        {
            if (const auto pixel = premultipliedPixel (a, r, g, b); pixel.getAlpha() != 0)
            {
                reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x0 + c, y))->blend (pixel);
                firstRow = juce::jmin (firstRow, y);
                lastRow = juce::jmax (lastRow, y);
            }
        };
        // The rows' pixels are worked out first, in a loop the compiler vectorises, then blended:
        // the first and last shown rows are found before, so the blending tracks nothing.
        auto* word = composed.data();
        const auto putComposed = [&] (int rowFrom, int rowTo)
        {
            constexpr auto alphaMask = 0xFFu << (8 * juce::PixelARGB::indexA);
            const auto shown = [word] (int y)
            { return (word[y] & alphaMask) != 0; };
            while (rowFrom < rowTo && ! shown (rowFrom))
                ++rowFrom;
            while (rowTo > rowFrom && ! shown (rowTo - 1))
                --rowTo;
            if (rowFrom >= rowTo)
                return;
            firstRow = juce::jmin (firstRow, rowFrom);
            lastRow = juce::jmax (lastRow, rowTo - 1);
            blendDown (out.getPixelPointer (x0 + c, rowFrom), out.lineStride, word + rowFrom, rowTo - rowFrom, false);
        };

        if (! withArea)
        {
            // The strokes are one colour: under or over an area that is not here, they compose alike.
            const auto compose = [&] (auto lightThrough)
            {
                for (int y = top; y < bottom; ++y)
                {
                    const auto a = 1.0f - lightThrough (y);
                    word[y] = premultipliedWord (a, a * red, a * green, a * blue);
                }
            };
            if (strokesAbove)
                compose ([&] (int y)
                         { return light[y] * lightAbove[y]; });
            else
                compose ([&] (int y)
                         { return light[y]; });
            putComposed (top, bottom);
        }
        else
        {
            const auto fill = (*area->colours)[(size_t) juce::jlimit (0, (int) area->colours->size() - 1, c)];
            const auto fillAlpha = fill.getFloatAlpha();
            const auto fillRed = (float) fill.getRed(), fillGreen = (float) fill.getGreen(), fillBlue = (float) fill.getBlue();
            const auto ya = heights[(size_t) c], yb = heights[(size_t) c + 1];
            // Rows wholly under the piece and clear of the strokes take the area's colour alone.
            const auto edgeEnd = juce::jlimit (areaTop, areaRowsEnd, (int) std::ceil (juce::jmax (ya, yb)));
            const auto composedEnd = juce::jmax (edgeEnd, bottom);
            const auto from = top < bottom ? juce::jmin (top, areaTop) : areaTop;
            // Rows the strokes do not reach let all their light through, rows outside the area
            // take none of its colour: the composition below then holds for every row alike.
            const auto unstroked = [&] (int rowFrom, int rowTo)
            {
                std::fill (light + rowFrom, light + rowTo, 1.0f);
                std::fill (lightAbove + rowFrom, lightAbove + rowTo, 1.0f);
            };
            if (top < bottom)
            {
                unstroked (from, top);
                unstroked (bottom, composedEnd);
            }
            else
                unstroked (from, composedEnd);
            auto* share = shares.data();
            const auto sharedFrom = juce::jlimit (from, composedEnd, areaTop), sharedTo = juce::jlimit (sharedFrom, composedEnd, areaRowsEnd);
            std::fill (share + from, share + sharedFrom, 0.0f);
            layAreaShares (share, sharedFrom, sharedTo, ya, yb, area->bottom, fillAlpha);
            std::fill (share + sharedTo, share + composedEnd, 0.0f);

            for (int y = from; y < composedEnd; ++y)
            {
                auto a = 1.0f - light[y];
                auto r = a * red, g = a * green, b = a * blue;
                const auto f = share[y];
                r = fillRed * f + r * (1.0f - f);
                g = fillGreen * f + g * (1.0f - f);
                b = fillBlue * f + b * (1.0f - f);
                a = f + a * (1.0f - f);
                const auto o = 1.0f - lightAbove[y];
                r = red * o + r * (1.0f - o);
                g = green * o + g * (1.0f - o);
                b = blue * o + b * (1.0f - o);
                a = o + a * (1.0f - o);
                word[y] = premultipliedWord (a, r, g, b);
            }
            putComposed (from, composedEnd);
            // Below, one pixel fills every whole row; only a row the bottom edge cuts differs.
            const auto wholeEnd = juce::jmax (composedEnd, juce::jmin (areaRowsEnd, (int) std::floor (area->bottom)));
            const auto alpha = (juce::uint8) (fillAlpha * 255.0f + 0.5f);
            if (composedEnd < wholeEnd && alpha != 0)
            {
                const juce::PixelARGB pixel (alpha, (juce::uint8) (fillRed * fillAlpha + 0.5f), (juce::uint8) (fillGreen * fillAlpha + 0.5f), (juce::uint8) (fillBlue * fillAlpha + 0.5f));
                const auto fillWord = pixel.getNativeARGB();
                blendDown (out.getPixelPointer (x0 + c, composedEnd), out.lineStride, &fillWord, wholeEnd - composedEnd, true);
                firstRow = juce::jmin (firstRow, composedEnd);
                lastRow = juce::jmax (lastRow, wholeEnd - 1);
            }
            layAreaShares (share, wholeEnd, areaRowsEnd, ya, yb, area->bottom, fillAlpha);
            for (int y = wholeEnd; y < areaRowsEnd; ++y)
                put (y, share[y], fillRed * share[y], fillGreen * share[y], fillBlue * share[y]);
        }

        if (firstRow <= lastRow)
        {
            written[(size_t) (c - columnFrom)] = { firstRow, lastRow + 1 };
            const juce::Rectangle<int> column (x0 + c, firstRow, 1, lastRow + 1 - firstRow);
            region = region.isEmpty() ? column : region.getUnion (column);
        }
    }

    return region;
}
