#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The canvas's layout and stacking rules as pure functions: grid cells to pixels, z-order
    targets and the order in which several selected frames move, so they can be checked
    without components.
*/
namespace CanvasGeometry
{
/** A z-order move: 0 to the front, 1 one step forward, 2 one step backward, 3 to the back. */
enum class ZMove : int
{
    toFront = 0,
    forward = 1,
    backward = 2,
    toBack = 3
};

/** A frame's place on the grid, in cells (fractions allowed). */
struct GridRect
{
    float gx = 0.0f, gy = 0.0f, gw = 2.0f, gh = 1.0f;
};

/** Nearest integer of a float, a tie going to the even integer. */
int roundHalfEven (float value);

/** The pixel bounds of a grid rectangle on a canvas of the given cell size, inset by half the
    gutter (rounded toward zero) on every side; a size below 1 px becomes 0. */
juce::Rectangle<int> frameBounds (GridRect cells, float cellWidth, float cellHeight, int gutter);

/** The smallest width and height a released frame keeps, and the smallest snapping step. */
constexpr float kMinReleasedSizePx = 18.0f;
constexpr int kMinGridStepPx = 8;

/** The grid rectangle a frame released at `bounds` is stored with: the gutter inset undone,
    rounded to the pixel grid when `gridStepPx` is above 0 (a step below 9 counts as 8), then in
    cells, at least 18 px and at most the grid in size, and kept inside the grid. */
GridRect cellsAfterRelease (juce::Rectangle<int> bounds, int gutter, int gridStepPx, float cellWidth, float cellHeight, int cols, int rows);

/** Where a z-order move takes the frame at `index` among `count` frames (last = on top). */
int zMoveTarget (int index, int count, ZMove move);

/** The order in which the selected frames (their z indices, in selection order) are moved so
    that neighbouring selected frames do not overtake each other and keep their stacking: from
    the top down for forward and to the back, from the bottom up for backward and to the front. */
std::vector<int> selectedMoveOrder (std::vector<int> selectedIndices, ZMove move);

/** Undo snapshots kept at most. */
constexpr size_t kUndoLimit = 50;

/** Pushes a snapshot and drops the oldest ones past the limit. */
void pushCapped (std::vector<juce::String>& stack, const juce::String& snapshot);
} // namespace CanvasGeometry
