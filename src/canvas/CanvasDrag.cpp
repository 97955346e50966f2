/*
 * Turns the raw rectangle of a frame being dragged into the one it should take, along with the
 * guide lines and spacing marks to draw. align gathers the snap lines of both axes from the
 * position before snapping, then follows one of two paths: a move shifts the frame by the nearest
 * offset per axis and then evens its horizontal gaps, while a resize moves the dragged edges and
 * then matches sizes. The work is done in floats and rounded at the end, and nothing is kept
 * between calls.
 */
#include "canvas/CanvasDrag.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/FrameGeometry.h"

#include <cmath>
#include <limits>

namespace CanvasDrag
{
std::vector<Candidate> candidates (bool vertical, juce::Rectangle<float> dragged, juce::Rectangle<float> canvas, const std::vector<juce::Rectangle<int>>& others)
{
    std::vector<Candidate> list;
    const float size = vertical ? canvas.getWidth() : canvas.getHeight();
    const float across = vertical ? canvas.getHeight() : canvas.getWidth();

    for (const float fraction : { 0.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f })
        list.push_back ({ size * fraction, false, 0.0f, across });

    for (const auto& other : others)
    {
        const auto o = other.toFloat();

        if (vertical)
        {
            // The guide runs from the higher top to the lower bottom of the two frames, so the
            // drawn line joins them. It uses the dragged rectangle as it was before snapping.
            const float from = std::min (dragged.getY(), o.getY()), to = std::max (dragged.getBottom(), o.getBottom());
            for (const float x : { o.getX(), o.getX() + o.getWidth() / 2.0f, o.getRight() })
                list.push_back ({ x, true, from, to });
        }
        else
        {
            const float from = std::min (dragged.getX(), o.getX()), to = std::max (dragged.getRight(), o.getRight());
            for (const float y : { o.getY(), o.getY() + o.getHeight() / 2.0f, o.getBottom() })
                list.push_back ({ y, true, from, to });
        }
    }

    return list;
}

float nearestOffset (const std::vector<Candidate>& list, std::initializer_list<float> probes, bool vertical, std::vector<Guide>& guides)
{
    const Candidate* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity(), offset = 0.0f;

    for (const auto& candidate : list)
    {
        for (const float probe : probes)
        {
            const float distance = std::abs (candidate.pos - probe);

            // The strict comparison with the best so far is what settles ties for the earlier
            // pair. With a line at 300 and probes at 296 and 305, the first probe wins at distance
            // 4 and the offset is +4.
            if (distance <= kSnapPx && distance < bestDistance)
            {
                best = &candidate;
                bestDistance = distance;
                offset = candidate.pos - probe;
            }
        }
    }

    if (best == nullptr)
        return 0.0f;

    guides.push_back ({ vertical, best->pos, best->from, best->to });
    return offset;
}

namespace
{
    /** Evens the gaps to the nearest frames left and right in the same band, when they nearly agree. */
    void spaceEvenly (float& nx, float ny, float w, float h, const std::vector<juce::Rectangle<int>>& others, std::vector<SpacingPill>& pills)
    {
        const juce::Rectangle<float>* left = nullptr;
        const juce::Rectangle<float>* right = nullptr;
        float leftGap = 0.0f, rightGap = 0.0f;
        // left and right point into this vector, so it is filled completely before the search
        // starts and must not grow afterwards.
        std::vector<juce::Rectangle<float>> rects;
        rects.reserve (others.size());
        for (const auto& other : others)
            rects.push_back (other.toFloat());

        for (const auto& o : rects)
        {
            // Frames that merely touch the dragged one's top or bottom line are not in its band.
            if (! (o.getBottom() > ny && ny + h > o.getY()))
                continue;

            // A neighbour may be overlapped by up to kSnapPx and still count, which makes its gap
            // slightly negative. A frame overlapped further than that on both tests is ignored.
            if (nx + kSnapPx >= o.getRight())
            {
                const float gap = nx - o.getRight();
                if (left == nullptr || gap < leftGap)
                    left = &o, leftGap = gap;
            }
            else if (o.getX() >= nx + w - kSnapPx)
            {
                const float gap = o.getX() - (nx + w);
                if (right == nullptr || gap < rightGap)
                    right = &o, rightGap = gap;
            }
        }

        if (left == nullptr || right == nullptr || std::abs (leftGap - rightGap) > kSpacingTolerancePx)
            return;

        const float l = left->getRight(), r = right->getX();
        // With the left neighbour ending at 100, the right one starting at 300 and a width of 80,
        // nx becomes 160 and both gaps 60. The tolerance on the difference of the gaps limits this
        // shift to half of it, 6 px.
        nx = (l + r - w) / 2.0f;
        const float cy = ny + h / 2.0f;

        for (const float cx : { l + (nx - l) / 2.0f, (nx + w) + (r - (nx + w)) / 2.0f })
            pills.push_back ({ { cx - 3.0f, cy - 2.0f, 6.0f, 4.0f }, {} });
    }

    /** A resized side that nearly matches another frame's takes its size exactly; the side's far
        edge stays when the near edge is the one dragged. Later frames override earlier ones. */
    void matchSizes (float& x, float& y, float& w, float& h, int edges, const std::vector<juce::Rectangle<int>>& others)
    {
        using namespace FrameGeometry;

        for (const auto& other : others)
        {
            const auto ow = (float) other.getWidth(), oh = (float) other.getHeight();

            if ((edges & (leftEdge | rightEdge)) != 0 && std::abs (w - ow) <= kSizeMatchPx)
            {
                // With the left edge dragged, x = 100, w = 203 and another width of 200, x becomes
                // 103 and the right edge stays at 303.
                if ((edges & rightEdge) == 0)
                    x = (x + w) - ow;
                w = ow;
            }

            if ((edges & (topEdge | bottomEdge)) != 0 && std::abs (h - oh) <= kSizeMatchPx)
            {
                if ((edges & bottomEdge) == 0)
                    y = (y + h) - oh;
                h = oh;
            }
        }
    }
} // namespace

Result align (juce::Rectangle<int> dragged, int dragEdges, juce::Rectangle<int> canvas, const std::vector<juce::Rectangle<int>>& others)
{
    using namespace FrameGeometry;

    Result result;
    const auto start = dragged.toFloat();
    float x = start.getX(), y = start.getY(), w = start.getWidth(), h = start.getHeight();
    const auto xs = candidates (true, start, canvas.toFloat(), others);
    const auto ys = candidates (false, start, canvas.toFloat(), others);
    auto& guides = result.guides;

    if (dragEdges == 0)
    {
        // A move probes the near edge, the centre and the far edge, so whichever lies closest to a
        // line decides the shift.
        float nx = x + nearestOffset (xs, { x, x + w / 2.0f, x + w }, true, guides);
        const float ny = y + nearestOffset (ys, { y, y + h / 2.0f, y + h }, false, guides);
        spaceEvenly (nx, ny, w, h, others, result.pills);
        x = nx, y = ny;
    }
    else
    {
        if ((dragEdges & leftEdge) != 0)
        {
            const float nx = x + nearestOffset (xs, { x }, true, guides);
            // The right edge is held while the left one moves; the floor of 0 keeps the width from
            // going negative when the left edge passes it.
            w = std::max (0.0f, x + w - nx);
            x = nx;
        }

        if ((dragEdges & rightEdge) != 0)
        {
            const float r = x + w + nearestOffset (xs, { x + w }, true, guides);
            // Snapping can pull the right edge left of x on a very narrow frame. x then follows
            // it, so the width ends at 0 and not below.
            x = std::min (r, x);
            w = r - x;
        }

        if ((dragEdges & topEdge) != 0)
        {
            const float ny = y + nearestOffset (ys, { y }, false, guides);
            h = std::max (0.0f, y + h - ny);
            y = ny;
        }

        if ((dragEdges & bottomEdge) != 0)
        {
            const float b = y + h + nearestOffset (ys, { y + h }, false, guides);
            y = std::min (b, y);
            h = b - y;
        }

        matchSizes (x, y, w, h, dragEdges, others);
    }

    using CanvasGeometry::roundHalfEven;
    result.bounds = { roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h) };
    return result;
}
} // namespace CanvasDrag
