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

std::vector<Span> fitSpans (const std::vector<float>& needs, float cell, float length)
{
    const float inset = 0.075f * cell;
    std::vector<Span> spans;
    float slots = 0.0f, sizes = 0.0f, minimums = 0.0f;

    for (const auto need : needs)
    {
        const float size = std::max (0.85f * cell, need);
        spans.push_back ({ 0.0f, size });
        slots += std::max (cell, size + 2.0f * inset);
        sizes += size;
        minimums += need;
    }

    const float count = (float) needs.size();

    if (slots <= length)
    {
        // Every item fits its slot with the usual insets: the slots run from the start.
        float start = 0.0f;
        for (auto& span : spans)
        {
            span.start = start + inset;
            start += std::max (cell, span.size + 2.0f * inset);
        }

        return spans;
    }

    if (sizes > length)
    {
        // Take the room back from the items above their needs; below their needs only when the
        // needs alone overflow the length, and then in proportion.
        const float spare = sizes - minimums;
        const float over = sizes - length;

        for (size_t i = 0; i < spans.size(); ++i)
        {
            auto& size = spans[i].size;
            if (minimums <= length)
                size -= spare > 0.0f ? (size - needs[i]) * over / spare : 0.0f;
            else
                size = needs[i] * length / minimums;
        }

        sizes = std::min (sizes, length);
    }

    // The room left is shared as equal gaps around each item.
    const float gap = std::max (0.0f, length - sizes) / count;
    float start = 0.0f;
    for (auto& span : spans)
    {
        span.start = std::min (start + gap * 0.5f, std::max (0.0f, length - span.size));
        start = span.start + span.size + gap * 0.5f;
    }

    return spans;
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

    const auto minimumOf = [&] (size_t index)
    { return index < minSizes.size() ? minSizes[index] : MinSize {}; };

    const int n = (int) rects.size();
    const float width = (float) cols, height = (float) rows;

    // Rows of at most k frames in reading order; a frame whose width would make its row wider
    // than the grid starts the next row, so a wide frame may stand alone.
    const auto rowsFor = [&] (int k)
    {
        const float cw = width / (float) k;
        std::vector<std::vector<size_t>> made;
        float rowWidth = 0.0f;
        for (const auto index : order)
        {
            const float frameWidth = std::max (0.85f * cw, (float) minimumOf (index).w);
            if (made.empty() || (int) made.back().size() == k || rowWidth + frameWidth > width)
            {
                made.emplace_back();
                rowWidth = 0.0f;
            }

            made.back().push_back (index);
            rowWidth += frameWidth;
        }

        return made;
    };

    const auto needsOf = [&] (const std::vector<std::vector<size_t>>& made)
    {
        std::vector<float> needs;
        for (const auto& row : made)
        {
            float need = 0.0f;
            for (const auto index : row)
                need = std::max (need, (float) minimumOf (index).h);
            needs.push_back (need);
        }

        return needs;
    };

    const auto total = [] (const std::vector<float>& values)
    { return std::accumulate (values.begin(), values.end(), 0.0f); };

    // A near-square grid of ceil(sqrt(n)) columns, unless the rows' minimum heights overflow the
    // grid: then more frames to a row, as few more as make them fit (or the fewest rows there are).
    int k = std::max (1, (int) std::ceil (std::sqrt ((double) n)));
    auto tidyRows = rowsFor (k);
    auto rowNeeds = needsOf (tidyRows);
    for (int wider = k + 1; wider <= n && total (rowNeeds) > height; ++wider)
    {
        auto made = rowsFor (wider);
        auto needs = needsOf (made);
        if (total (needs) < total (rowNeeds))
            tidyRows = std::move (made), rowNeeds = std::move (needs), k = wider;
    }

    const float cw = width / (float) k;
    const float ch = height / (float) tidyRows.size();
    const auto bands = fitSpans (rowNeeds, ch, height);

    for (size_t r = 0; r < tidyRows.size(); ++r)
    {
        std::vector<float> widthNeeds;
        for (const auto index : tidyRows[r])
            widthNeeds.push_back ((float) minimumOf (index).w);

        const auto across = fitSpans (widthNeeds, cw, width);

        for (size_t i = 0; i < tidyRows[r].size(); ++i)
        {
            const auto index = tidyRows[r][i];
            auto& rect = rects[index];
            rect.gx = across[i].start;
            rect.gw = across[i].size;
            rect.gy = bands[r].start;
            rect.gh = std::min (bands[r].size, std::max (0.85f * ch, (float) minimumOf (index).h));
        }
    }

    return rects;
}
} // namespace CanvasArrange
