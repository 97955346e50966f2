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

/** One item's place along an axis: where it starts and how long it is, in cells. */
struct Span
{
    float start = 0.0f, size = 0.0f;
};

/** Items laid in order along an axis `length` cells long, each wanting 85 % of a `cell` from a
    7.5 % inset but at least its need. Where those slots overflow the length the items keep their
    sizes and share what room is left as gaps; where the sizes overflow it they shrink towards
    their needs, and below them (in proportion) only when the needs alone overflow. The spans
    never overlap and never leave the length. */
std::vector<Span> fitSpans (const std::vector<float>& needs, float cell, float length);

/** The rectangles in reading order (rows 0.5 cell apart or more, then left to right) put into
    rows of at most ceil(sqrt(n)) frames, each filling 85 % of its tidy cell from a 7.5 % inset
    but at least its minimum size. A frame that would make its row wider than the grid starts the
    next one, and where minimum sizes outgrow the tidy cells the frames shift along their row
    (rows down the grid), so no two overlap and every one stays inside the grid (below its
    minimum only where the grid itself is smaller). `minSizes` runs parallel to `rects`. */
std::vector<GridRect> tidy (std::vector<GridRect> rects, const std::vector<MinSize>& minSizes, int cols, int rows);
} // namespace CanvasArrange
