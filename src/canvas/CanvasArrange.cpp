#include "canvas/CanvasArrange.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace CanvasArrange
{
namespace
{
    /** Indices of `count` items in the order `before` gives. An insertion sort: the reading order of
        tidy() is not transitive for rows that drift, and std::sort may misbehave on such an order;
        this one only ever compares neighbours. Layouts hold a few hundred frames at most. */
    template <typename Before>
    std::vector<size_t> orderOf (size_t count, Before before)
    {
        std::vector<size_t> order (count);
        std::iota (order.begin(), order.end(), size_t { 0 });

        for (size_t i = 1; i < count; ++i)
            for (size_t j = i; j > 0 && before (order[j], order[j - 1]); --j)
                std::swap (order[j], order[j - 1]);

        return order;
    }
} // namespace

float limitPosition (float p, float s, float d)
{
    return p < 0.0f ? 0.0f : std::min (p, d - s);
}

std::vector<GridRect> align (std::vector<GridRect> rects, int mode, int cols)
{
    const auto d = (float) cols;

    for (auto& r : rects)
    {
        const float wanted = mode == 0 ? 0.0f : (mode == 1 ? (d - r.gw) * 0.5f : d - r.gw);
        r.gx = limitPosition (wanted, r.gw, d);
    }

    return rects;
}

std::vector<GridRect> distribute (std::vector<GridRect> rects, int axis, int cols, int rows)
{
    if (rects.size() < 2)
        return rects;

    const bool horizontal = axis == 0;
    const auto order = orderOf (rects.size(), [&] (size_t a, size_t b)
                                { return horizontal ? rects[a].gx < rects[b].gx : rects[a].gy < rects[b].gy; });
    const auto d = (float) (horizontal ? cols : rows);
    const float step = d / (float) rects.size();

    for (size_t i = 0; i < order.size(); ++i)
    {
        auto& r = rects[order[i]];
        const float s = horizontal ? r.gw : r.gh;
        const float wanted = ((float) i + 0.5f) * step - s * 0.5f;
        (horizontal ? r.gx : r.gy) = limitPosition (wanted, s, d);
    }

    return rects;
}

std::vector<GridRect> tidy (std::vector<GridRect> rects, const std::vector<MinSize>& minSizes, int cols, int rows)
{
    if (rects.empty())
        return rects;

    const auto order = orderOf (rects.size(), [&] (size_t a, size_t b)
                                {
                                    const auto& ra = rects[a];
                                    const auto& rb = rects[b];
                                    if (std::abs (ra.gy - rb.gy) > 0.5f)
                                        return ra.gy < rb.gy;
                                    return ra.gx < rb.gx; });

    const int n = (int) rects.size();
    const int k = std::max (1, (int) std::ceil (std::sqrt ((double) n)));
    const int r = (n + k - 1) / k;
    const float cw = (float) cols / (float) k, ch = (float) rows / (float) r;

    for (int i = 0; i < n; ++i)
    {
        const auto index = order[(size_t) i];
        auto& rect = rects[index];
        const auto minimum = index < minSizes.size() ? minSizes[index] : MinSize {};
        const int column = i % k, row = i / k;
        rect.gx = (float) column * cw + 0.075f * cw;
        rect.gy = (float) row * ch + 0.075f * ch;
        rect.gw = std::max (0.85f * cw, (float) minimum.w);
        rect.gh = std::max (0.85f * ch, (float) minimum.h);
    }

    return rects;
}
} // namespace CanvasArrange
