#include "canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace CanvasGeometry
{
int roundHalfEven (float value)
{
    // A saved layout can make a cell absurdly large: bound the pixels so the cast stays defined
    // (a billion leaves room for the gutter arithmetic after it).
    constexpr float kLimit = 1.0e9f;
    if (std::isnan (value))
        return 0;
    // std::nearbyint rounds under the default mode, to nearest with ties to even.
    return (int) std::nearbyint (std::clamp (value, -kLimit, kLimit));
}

juce::Rectangle<int> frameBounds (GridRect cells, float cellWidth, float cellHeight, int gutter)
{
    const int half = gutter / 2;
    const int x = roundHalfEven (cells.gx * cellWidth) + half;
    const int y = roundHalfEven (cells.gy * cellHeight) + half;
    const int w = roundHalfEven (cells.gw * cellWidth) - 2 * half;
    const int h = roundHalfEven (cells.gh * cellHeight) - 2 * half;
    return { x, y, w < 1 ? 0 : w, h < 1 ? 0 : h };
}

GridRect cellsAfterRelease (juce::Rectangle<int> bounds, int gutter, int gridStepPx, float cellWidth, float cellHeight, int cols, int rows)
{
    const int half = gutter / 2;
    float x = (float) (bounds.getX() - half), y = (float) (bounds.getY() - half);
    float w = (float) (bounds.getWidth() + 2 * half), h = (float) (bounds.getHeight() + 2 * half);

    if (gridStepPx > 0)
    {
        const float g = (float) (gridStepPx < 9 ? kMinGridStepPx : gridStepPx);
        const auto snap = [g] (float v)
        { return std::round (v / g) * g; };
        x = snap (x), y = snap (y), w = snap (w), h = snap (h);
    }

    GridRect r;
    const float minW = kMinReleasedSizePx / cellWidth, minH = kMinReleasedSizePx / cellHeight;
    r.gw = w / cellWidth < minW ? minW : std::min (w / cellWidth, (float) cols);
    r.gh = h / cellHeight < minH ? minH : std::min (h / cellHeight, (float) rows);
    r.gx = x / cellWidth < 0.0f ? 0.0f : std::min ((float) cols - r.gw, x / cellWidth);
    r.gy = y / cellHeight < 0.0f ? 0.0f : std::min ((float) rows - r.gh, y / cellHeight);
    return r;
}

int zMoveTarget (int index, int count, ZMove move)
{
    const int last = count - 1;

    switch (move)
    {
        case ZMove::toFront:
            return last;
        case ZMove::forward:
            return std::min (index + 1, last);
        case ZMove::backward:
            return std::max (index - 1, 0);
        case ZMove::toBack:
            return 0;
    }

    return index;
}

std::vector<int> selectedMoveOrder (std::vector<int> selectedIndices, ZMove move)
{
    std::sort (selectedIndices.begin(), selectedIndices.end());

    // One step forward, the topmost goes first so the one below does not jump over it; one step
    // backward, the bottom one goes first. To the front the bottom one goes first and to the back
    // the top one, so the moved frames keep their stacking among themselves.
    if (move == ZMove::forward || move == ZMove::toBack)
        std::reverse (selectedIndices.begin(), selectedIndices.end());

    return selectedIndices;
}

void pushCapped (std::vector<juce::String>& stack, const juce::String& snapshot)
{
    stack.push_back (snapshot);

    if (stack.size() > kUndoLimit)
        stack.erase (stack.begin(), stack.begin() + (std::ptrdiff_t) (stack.size() - kUndoLimit));
}
} // namespace CanvasGeometry
