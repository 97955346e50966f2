#pragma once

#include "canvas/CanvasGeometry.h"

#include <vector>

/** The edit bar's arrange operations as pure functions of grid rectangles (cells): aligning
    frames across the grid, spreading them evenly along one axis and tidying them into a
    near-square grid. The canvas applies the results as one undoable change.
*/
namespace CanvasArrange
{
using CanvasGeometry::GridRect;

/** A wanted position p of a frame of size s along a grid dimension d: 0 when p is below 0,
    else at most d - s. */
float limitPosition (float p, float s, float d);

/** Each rectangle's gx set to the left (mode 0), centre (1) or right (any other mode) of a grid
    `cols` wide; nothing else changes. */
std::vector<GridRect> align (std::vector<GridRect> rects, int mode, int cols);

/** The rectangles spread along x (axis 0) or y (any other axis): taken in the order of their
    position there, each is centred in the next of n equal slices of the grid. Fewer than two
    are returned unchanged. */
std::vector<GridRect> distribute (std::vector<GridRect> rects, int axis, int cols, int rows);

/** A frame's smallest size in cells, from the catalogue. */
struct MinSize
{
    int w = 1, h = 1;
};

/** The rectangles in reading order (rows 0.5 cell apart or more, then left to right) put into a
    grid of ceil(sqrt(n)) columns, each filling 85 % of its tidy cell from a 7.5 % inset, but at
    least its minimum size. `minSizes` runs parallel to `rects`. */
std::vector<GridRect> tidy (std::vector<GridRect> rects, const std::vector<MinSize>& minSizes, int cols, int rows);
} // namespace CanvasArrange
