#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The light of a curve stroked several times, widest and faintest first, source over, in one
    colour per device column: worked out per pixel from its distance to the curve sampled once a
    column, so a curve that changes every frame costs what its band reaches, with no path to
    stroke. The curve runs straight between its samples, as a smooth curve does at that spacing.
    Optionally the area under the curve is laid in the same pass, between two of the strokes, so
    a filled and stroked curve needs no path at all and each pixel is blended once.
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

    /** The area between the curve and the row `bottom` (device pixels, fractional), laid over
        the first `strokesBelow` strokes and under the others; the column from x0 + k to
        x0 + k + 1 takes `colours[k]` with its alpha (the last holds beyond the list). Its top
        edge is antialiased by the share of each pixel under the straight piece. */
    struct Area
    {
        float bottom = 0.0f;
        size_t strokesBelow = 0;
        const std::vector<juce::Colour>* colours = nullptr;
    };

    /** Writes the strokes of the curve through (x0 + k, heights[k]), k = 0 .. heights.size() - 1
        (device pixels, in the coordinates of `target`'s pixels), source over what `target`, an
        ARGB image, holds; the column from x0 + k to x0 + k + 1 takes `colours[k]` (alpha
        ignored; the last colour holds beyond the list). Only pixels the strokes reach are
        written; returns their bounds cut to the image. With an `area`, its pixels are laid too,
        composed with the strokes before they meet the image. */
    juce::Rectangle<int> layInto (juce::Image& target, int x0, const std::vector<float>& heights, const std::vector<Stroke>& strokes, const std::vector<juce::Colour>& colours, const Area* area = nullptr);

    /** The rows the last `layInto` wrote in pixel column x of its target: empty where it wrote
        none. A curve's light covers a fraction of its bounds, so a caller drawing or clearing
        only these rows spares most of them. */
    juce::Range<int> rowsWritten (int x) const noexcept;

private:
    std::vector<float> opacities, halves;     // the shown strokes'
    std::vector<float> nearest;               // per row of one column, the squared distance to the curve
    std::vector<float> through, throughAbove; // per row of one column, the light the strokes under and over the area let through
    std::vector<float> shares;                // per row of one column, the area's opacity there
    std::vector<juce::uint32> composed;       // per row of one column, the pixel to blend as the image stores it
    std::vector<juce::Range<int>> written;    // per column from `writtenFrom`, the rows written
    int writtenFrom = 0;
};
