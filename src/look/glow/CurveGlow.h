#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The light of a curve stroked several times, widest and faintest first, source over, in one
    colour per device column: worked out per pixel from its distance to the curve sampled once a
    column, so a curve that changes every frame costs what its band reaches, with no path to
    stroke. The curve runs straight between its samples, as a smooth curve does at that spacing.
    [[ any_thread ]] (touches only the image and its own buffers)
*/
class CurveGlow
{
public:
    /** One stroke: its width and its opacity 0..1 (as the 8-bit alpha of its colour). */
    struct Stroke
    {
        float width = 0.0f;
        float opacity = 0.0f;
    };

    /** Writes the strokes of the curve through (x0 + k, heights[k]), k = 0 .. heights.size() - 1
        (device pixels, in the coordinates of `target`'s pixels), into `target`, an ARGB image,
        premultiplied; the column from x0 + k to x0 + k + 1 takes `colours[k]` (alpha ignored; the
        last colour holds beyond the list). Only pixels the strokes reach are written, so the
        caller keeps the image transparent elsewhere; returns their bounds cut to the image. */
    juce::Rectangle<int> layInto (juce::Image& target, int x0, const std::vector<float>& heights, const std::vector<Stroke>& strokes, const std::vector<juce::Colour>& colours);

    /** The rows the last `layInto` wrote in pixel column x of its target: empty where it wrote
        none. A curve's light covers a fraction of its bounds, so a caller drawing or clearing
        only these rows spares most of them. */
    juce::Range<int> rowsWritten (int x) const noexcept;

private:
    std::vector<float> opacities, halves;  // the shown strokes'
    std::vector<float> nearest;            // per row of one column, the squared distance to the curve
    std::vector<float> through;            // per row of one column, the light the strokes let through
    std::vector<juce::Range<int>> written; // per column from `writtenFrom`, the rows written
    int writtenFrom = 0;
};
