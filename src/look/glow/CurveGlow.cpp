#include "look/glow/CurveGlow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCurveLimit = 1.0e7f; // heights beyond this (or not numbers) leave their pieces out

/** v limited to 0..1 (for numbers), in the form the vector max and min instructions take. */
float clampUnit (float v)
{
    const auto above = v > 0.0f ? v : 0.0f;
    return above < 1.0f ? above : 1.0f;
}

bool finiteHeight (float y)
{
    return std::abs (y) < kCurveLimit;
}

/** How far along the piece from (a, ya) to (a + 1, yb) the point (px, py) lies: 0 at its start,
    1 at its end. */
float alongPiece (float px, float py, float a, float ya, float yb)
{
    const auto dy = yb - ya;
    return ((px - a) + (py - ya) * dy) / (1.0f + dy * dy);
}

/** How far (in pixels) the point (px, py) lies on the piece's side of the line square across
    its start (a, ya); the piece runs to (a + 1, yb). */
float beyondEnd (float px, float py, float a, float ya, float yb)
{
    const auto dy = yb - ya;
    return ((px - a) + (py - ya) * dy) / std::sqrt (1.0f + dy * dy);
}

/** The squared distance from (px, py) to the piece from (a, ya) to (a + 1, yb). */
float squaredDistanceToPiece (float px, float py, float a, float ya, float yb)
{
    const auto t = clampUnit (alongPiece (px, py, a, ya, yb));
    const auto ex = px - (a + t), ey = py - (ya + t * (yb - ya));
    return ex * ex + ey * ey;
}
} // namespace

juce::Range<int> CurveGlow::rowsWritten (int x) const noexcept
{
    const auto i = (juce::int64) x - writtenFrom;
    return i >= 0 && i < (juce::int64) written.size() ? written[(size_t) i] : juce::Range<int>();
}

juce::Rectangle<int> CurveGlow::layInto (juce::Image& target, int x0, const std::vector<float>& heights, const std::vector<Stroke>& strokes, const std::vector<juce::Colour>& colours)
{
    written.clear();
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB || heights.size() < 2 || colours.empty() || std::abs ((float) x0) > kCurveLimit)
        return {};

    opacities.clear();
    halves.clear();
    float widest = 0.0f;
    for (const auto& s : strokes)
        if (s.width > 0.0f && s.width < kCurveLimit && s.opacity > 0.0f)
        {
            // The opacity as the 8-bit alpha its colour would carry.
            opacities.push_back ((float) juce::roundToInt (juce::jmin (s.opacity, 1.0f) * 255.0f) / 255.0f);
            halves.push_back (s.width / 2.0f);
            widest = juce::jmax (widest, s.width / 2.0f);
        }
    if (opacities.empty())
        return {};

    // A pixel is lit by a stroke up to half a pixel beyond its edge (its antialiased rim).
    const auto lit = widest + 0.5f;
    const auto litSquared = lit * lit;
    const auto reach = (int) std::ceil (lit) + 1;
    const auto pieces = (int) heights.size() - 1;
    const auto pieceOk = [&] (int j)
    { return j >= 0 && j < pieces && finiteHeight (heights[(size_t) j]) && finiteHeight (heights[(size_t) j + 1]); };

    // Near the curve's ends a pixel's light is worked out on its own: the strokes end square
    // across the first and last pieces (butt ends), their rims there antialiased as along the
    // sides. What the strokes let through at (px, py), squared distance d2 from the curve.
    const auto throughNearAnEnd = [&] (int c, float px, float py, float d2)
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
        for (size_t i = 0; i < opacities.size(); ++i)
            left *= 1.0f - opacities[i] * capped * juce::jlimit (0.0f, 1.0f, halves[i] - distance + 0.5f);
        return left;
    };

    // Column by column: each piece near enough lays its squared distances into the column's
    // buffer over the rows it can light (a straight loop the compiler vectorises); the strokes
    // are then composed down the column. A piece lies in the box [j, j + 1] by its two heights,
    // so rows further from that box than the strokes reach are not lit by it.
    const int columnFrom = juce::jmax (-reach, -x0), columnTo = juce::jmin (pieces + reach, target.getWidth() - x0);
    if (columnFrom >= columnTo)
        return {};
    const auto imageRows = target.getHeight();
    nearest.resize ((size_t) imageRows);
    through.resize ((size_t) imageRows);
    writtenFrom = x0 + columnFrom;
    written.assign ((size_t) (columnTo - columnFrom), {});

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
            auto* d = nearest.data();
            const auto a = (float) j;
            for (int y = from; y < to; ++y)
                d[y] = juce::jmin (d[y], squaredDistanceToPiece (px, (float) y + 0.5f, a, ya, yb));
        }
        if (top >= bottom)
            continue;

        const auto colour = colours[(size_t) juce::jlimit (0, (int) colours.size() - 1, c)];
        const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
        const auto nearAnEnd = (c < reach && pieceOk (0)) || (c >= pieces - reach && pieceOk (pieces - 1));
        // The light the strokes let through each row of the column.
        auto* light = through.data();
        if (nearAnEnd)
        {
            for (int y = top; y < bottom; ++y)
                light[y] = throughNearAnEnd (c, px, (float) y + 0.5f, nearest[(size_t) y]);
        }
        else
        {
            // Stroke by stroke over the rows, in plain loops the compiler vectorises. A row
            // beyond the widest stroke's rim lets all of it through, to within an 8-bit step.
            auto* distance = nearest.data();
            for (int y = top; y < bottom; ++y)
                distance[y] = std::sqrt (distance[y]);
            std::fill (light + top, light + bottom, 1.0f);
            for (size_t i = 0; i < opacities.size(); ++i)
            {
                const auto opacity = opacities[i], half = halves[i];
                for (int y = top; y < bottom; ++y)
                    light[y] *= 1.0f - opacity * clampUnit (half - distance[y] + 0.5f);
            }
        }

        auto firstRow = bottom, lastRow = top - 1;
        for (int y = top; y < bottom; ++y)
        {
            const auto a = 1.0f - light[y];
            const auto alpha = (juce::uint8) (a * 255.0f + 0.5f);
            if (alpha == 0)
                continue;
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x0 + c, y))->setARGB (alpha, (juce::uint8) (a * red + 0.5f), (juce::uint8) (a * green + 0.5f), (juce::uint8) (a * blue + 0.5f));
            firstRow = juce::jmin (firstRow, y);
            lastRow = y;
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
