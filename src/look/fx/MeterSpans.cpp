#include "look/fx/MeterSpans.h"

#include "look/fx/BloomBasics.h"

#include <cmath>

namespace MeterSpans
{
namespace
{
    // A quadratic piece is cut into two pieces per pixel of its width, at most this many.
    constexpr int kMaxPiecesPerSegment = 256;
    constexpr float kFlatRise = 0.0001f;
    constexpr float kMinSegmentWidth = 0.000001f;

    void add (std::vector<GpuFx::Span>& spans, float x0, float x1, float top, float bottom, juce::Colour colour, std::uint8_t edge)
    {
        spans.push_back ({ x0, top, x1, bottom, colour, edge });
    }
} // namespace

juce::Colour scaledAlpha (juce::Colour colour, float factor)
{
    return colour.withAlpha (Bloom::opacityToAlpha ((float) colour.getAlpha() / 255.0f * factor));
}

void column (std::vector<GpuFx::Span>& spans, float x0, float x1, float y0, float y1, juce::Colour colour)
{
    if (! (x1 > x0) || ! (y1 > y0))
        return;

    const auto height = y1 - y0;
    if (height >= 1.0f)
    {
        add (spans, x0, x1, y0 - 0.5f, y0 + 0.5f, colour, 1);
        if (y1 - 0.5f > y0 + 0.5f)
            add (spans, x0, x1, y0 + 0.5f, y1 - 0.5f, colour, 0);
        add (spans, x0, x1, y1 - 0.5f, y1 + 0.5f, colour, 2);
        return;
    }

    // Thinner than a pixel: the edges overlap, so the column shows its height as fainter colour.
    const auto faint = scaledAlpha (colour, height);
    add (spans, x0, x1, y0 - 0.5f, y1 - 0.5f, faint, 1);
    add (spans, x0, x1, y1 - 0.5f, y0 + 0.5f, faint, 0);
    add (spans, x0, x1, y0 + 0.5f, y1 + 0.5f, faint, 2);
}

void strokeColumn (std::vector<GpuFx::Span>& spans, float x0, float x1, float ya, float yb, float width, juce::Colour colour)
{
    if (! (x1 > x0))
        return;

    const auto lo = juce::jmin (ya, yb);
    const auto hi = juce::jmax (ya, yb);
    const auto rise = hi - lo;
    // A sloped line is thicker measured vertically than across.
    const auto slope = rise / (x1 - x0);
    const auto thickness = std::sqrt (slope * slope + 1.0f) * width;
    const auto half = thickness / 2.0f;

    const auto top = lo - half;
    const auto a = lo + half;
    const auto b = hi - half;
    const auto innerTop = juce::jmin (a, b);
    const auto innerBottom = juce::jmax (a, b);

    // A steep line crosses the column in part only: spread its ink over the whole run.
    auto coverage = rise > kFlatRise ? juce::jmin (thickness / rise, 1.0f) : 1.0f;
    auto cTop = innerTop + 0.5f;
    auto cBottom = innerBottom - 0.5f;
    if (cTop > cBottom)
    {
        // No solid part: the two soft edges overlap and would show it too bright.
        auto d = juce::jmax (0.0f, innerBottom - innerTop);
        const auto e = innerTop - top;
        if (e >= kFlatRise)
        {
            const auto g = (1.0f - d) / 2.0f;
            d = e < g ? d + e : d + 2.0f * g * (1.0f - g / (2.0f * e));
        }
        coverage *= juce::jlimit (0.0f, 1.0f, d);
        cTop = cBottom = (cTop + cBottom) / 2.0f;
    }

    const auto ink = scaledAlpha (colour, coverage);
    if (cTop > top - 0.5f)
        add (spans, x0, x1, top - 0.5f, cTop, ink, 1);
    if (cBottom > cTop)
        add (spans, x0, x1, cTop, cBottom, ink, 0);
    if (hi + half + 0.5f > cBottom)
        add (spans, x0, x1, cBottom, hi + half + 0.5f, ink, 2);
}

void sampleSmoothCurve (const std::vector<juce::Point<float>>& points, float x0, int count, std::vector<float>& heights)
{
    // Kept per thread with its capacity, so that a meter's frames stop allocating.
    thread_local std::vector<juce::Point<float>> flat;

    const auto* curve = &points;
    const auto n = points.size();
    if (n >= 3)
    {
        flat.clear();
        flat.reserve (3 * n);
        auto start = points[0];
        flat.push_back (start);
        for (size_t i = 2; i < n; ++i)
        {
            const auto control = points[i - 1];
            const auto mid = (points[i - 1] + points[i]) * 0.5f;
            const auto pieces = (mid.x - start.x) * 2.0f;
            // Written so that a NaN or a backwards step gives a single piece.
            const auto k = std::ceil (pieces) >= 2.0f ? (int) juce::jmin (std::ceil (pieces), (float) kMaxPiecesPerSegment) : 1;
            for (int j = 1; j <= k; ++j)
            {
                const auto h = (float) j / (float) k;
                const auto u = 1.0f - h;
                flat.push_back (start * (u * u) + control * (2.0f * u * h) + mid * (h * h));
            }
            start = mid;
        }
        flat.push_back (points[n - 1]);
        curve = &flat;
    }

    heights.resize (count < 0 ? 0 : (size_t) count + 1);
    if (count < 0)
        return;
    if (curve->empty())
    {
        std::fill (heights.begin(), heights.end(), 0.0f);
        return;
    }

    const auto& c = *curve;
    size_t j = 0;
    for (size_t i = 0; i < heights.size(); ++i)
    {
        const auto x = x0 + (float) i;
        while (j + 1 < c.size() && c[j + 1].x < x)
            ++j;

        if (x <= c[j].x)
            heights[i] = c[j].y;
        else if (j + 1 < c.size())
            heights[i] = c[j].y + (c[j + 1].y - c[j].y) * (x - c[j].x) / juce::jmax (c[j + 1].x - c[j].x, kMinSegmentWidth);
        else
            heights[i] = c.back().y;
    }
}
} // namespace MeterSpans
