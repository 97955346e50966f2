#pragma once

#include "look/fx/PassRecords.h"

#include <vector>

/** Turns meter shapes into span lists for the meter renderer: columns, the piece of a stroked
    line that crosses one column, and a smoothed curve sampled once per pixel column. Spans give
    a soft edge one pixel wide, centred on the shape's exact top and bottom, so bars and traces
    stay antialiased without filling paths.
    [[ any_thread ]] nothing here is shared between threads.
*/
namespace MeterSpans
{
/** Appends a column from x0 to x1 filled from y0 down to y1; nothing when either extent is
    empty. A column under one pixel high gets its alpha scaled by its height. */
void column (std::vector<GpuFx::Span>& spans, float x0, float x1, float y0, float y1, juce::Colour colour);

/** Appends the part of a line `width` thick that crosses the column from x0 to x1, the line
    running from height ya at x0 to yb at x1; nothing when the column is empty. */
void strokeColumn (std::vector<GpuFx::Span>& spans, float x0, float x1, float ya, float yb, float width, juce::Colour colour);

/** Resamples a curve through the points (sorted by x), smoothed with quadratic pieces from
    midpoint to midpoint, at x = x0, x0 + 1, … x0 + count into `heights` (count + 1 values; none
    when count is negative, zeros for an empty curve). Outside the curve the nearest end's height
    holds. */
void sampleSmoothCurve (const std::vector<juce::Point<float>>& points, float x0, int count, std::vector<float>& heights);

/** A colour with its alpha scaled by a factor: alpha / 255 × factor, clamped to 0..1, rounded. */
juce::Colour scaledAlpha (juce::Colour colour, float factor);
} // namespace MeterSpans
