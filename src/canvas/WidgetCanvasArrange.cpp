// The canvas's arrange operations: each is one undo step over the frames' grid rectangles.

#include "canvas/CanvasArrange.h"
#include "canvas/WidgetCanvas.h"

namespace
{
CanvasGeometry::GridRect cellsOf (const WidgetFrame& frame)
{
    return { frame.gx, frame.gy, frame.gw, frame.gh };
}

void setCells (WidgetFrame& frame, const CanvasGeometry::GridRect& cells)
{
    frame.gx = cells.gx, frame.gy = cells.gy, frame.gw = cells.gw, frame.gh = cells.gh;
}
} // namespace

// Works on a parallel list of rectangles: cells[i] belongs to selection[i], and the results are
// written back by the same index. The selection must therefore not change between collecting and
// writing. An empty selection returns before the snapshot, so it leaves no undo step.
void WidgetCanvas::alignSelected (int mode)
{
    if (selection.isEmpty())
        return;

    pushUndo();
    std::vector<CanvasGeometry::GridRect> cells;
    for (auto* frame : selection)
        cells.push_back (cellsOf (*frame));

    const auto aligned = CanvasArrange::align (cells, mode, cols);
    for (int i = 0; i < selection.size(); ++i)
        setCells (*selection[i], aligned[(size_t) i]);

    refreshLayout();
}

void WidgetCanvas::distributeAll (int axis)
{
    if (frames.size() < 2)
        return;

    // Must come before the first setCells, since the snapshot has to hold the old rectangles. With
    // fewer than two frames the method has already returned.
    pushUndo();
    std::vector<CanvasGeometry::GridRect> cells;
    for (auto* frame : frames)
        cells.push_back (cellsOf (*frame));

    const auto spread = CanvasArrange::distribute (cells, axis, cols, rows);
    for (int i = 0; i < frames.size(); ++i)
        setCells (*frames[i], spread[(size_t) i]);

    refreshLayout();
}

void WidgetCanvas::tidyUp()
{
    if (frames.isEmpty())
        return;

    pushUndo();
    std::vector<CanvasGeometry::GridRect> cells;
    // Parallel to cells: entry i of both lists describes frames[i]. Pushing them in one loop keeps
    // them the same length and order, which the write-back by index relies on.
    std::vector<CanvasArrange::MinSize> minimums;
    for (auto* frame : frames)
    {
        cells.push_back (cellsOf (*frame));
        minimums.push_back ({ frame->minW, frame->minH });
    }

    const auto tidy = CanvasArrange::tidy (cells, minimums, cols, rows);
    for (int i = 0; i < frames.size(); ++i)
        setCells (*frames[i], tidy[(size_t) i]);

    refreshLayout();
}
