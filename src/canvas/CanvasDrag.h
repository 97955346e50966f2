#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The alignment a frame gets while it is dragged with snapping to other frames: canvas
    thirds and halves and the other frames' edges and centres as guides, equal gaps to the
    neighbours left and right, and equal sizes while resizing. Pure functions of pixel
    rectangles, so the rules can be checked without components.
*/
namespace CanvasDrag
{
/** A candidate or edge within this many pixels (inclusive) of a probed edge is taken. */
constexpr float kSnapPx = 6.0f;
/** Gaps to the left and right neighbours that differ by at most this are made equal. */
constexpr float kSpacingTolerancePx = 12.0f;
/** A resized side within this many pixels of another frame's size takes that size. */
constexpr float kSizeMatchPx = 6.0f;

/** An alignment line in canvas pixels. */
struct Guide
{
    bool vertical = true;
    float pos = 0.0f;             // x of a vertical line, y of a horizontal one
    float from = 0.0f, to = 0.0f; // extent along the line's own direction
};

/** An equal-spacing marker. */
struct SpacingPill
{
    juce::Rectangle<float> area;
    juce::String label;
};

/** One snap candidate: a line the dragged frame may align to. */
struct Candidate
{
    float pos = 0.0f; // x for the vertical list, y for the horizontal list
    bool fromFrame = false;
    float from = 0.0f, to = 0.0f; // extent of the guide drawn when it is used
};

struct Result
{
    juce::Rectangle<int> bounds;
    std::vector<Guide> guides;
    std::vector<SpacingPill> pills;
};

/** The candidates of one axis: the canvas lines at 0, 1/3, 1/2, 2/3 and all of its size, then
    each other frame's near edge, centre and far edge, bottom of the z-order first. */
std::vector<Candidate> candidates (bool vertical, juce::Rectangle<float> dragged, juce::Rectangle<float> canvas, const std::vector<juce::Rectangle<int>>& others);

/** The offset (candidate - probe) of the nearest candidate within kSnapPx of any probe, or 0.
    Ties go to the earlier candidate, then to the earlier probe. A taken candidate adds a guide. */
float nearestOffset (const std::vector<Candidate>& list, std::initializer_list<float> probes, bool vertical, std::vector<Guide>& guides);

/** Where a frame being dragged to `dragged` is put. `dragEdges` holds FrameGeometry edge bits (0
    moves it); `others` are the frames it aligns to, in z-order from the bottom (the rest of a
    moved group left out). The result is rounded to whole pixels, ties to even. */
Result align (juce::Rectangle<int> dragged, int dragEdges, juce::Rectangle<int> canvas, const std::vector<juce::Rectangle<int>>& others);
} // namespace CanvasDrag
