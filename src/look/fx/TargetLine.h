#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** An antialiased line through points in order of x, drawn straight into the software
    renderer's pixels: JUCE's stroke of a long jagged trace builds an edge table of hundreds of
    edges a row, while the line crosses each device column in one run.

    Each device column is split into four, and down each quarter the line covers one run: the
    points within half the width of its segments, with butt ends at the first and last point and
    round joints (JUCE's mitres reach further at a sharp joint, so a spike's tip differs by a
    few pixels). A pixel takes the mean of its quarters' cover of its height.
    [[ message_thread ]]
*/
namespace TargetLine
{
/** Draws the line through `points` (in `g`'s coordinates, x never falling), `width` thick,
    in `fill`: a colour or a linear gradient straight down. False, drawing nothing, where `g`
    has no software target on ARGB pixels, the fill is of another kind or a point is not finite;
    the caller strokes the path through `g` then. */
bool draw (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float width, const juce::FillType& fill);
} // namespace TargetLine
