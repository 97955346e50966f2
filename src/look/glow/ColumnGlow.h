#pragma once

#include "look/glow/RectangleGlow.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The three glow layers of a shape made of one vertical span per device column (a trace, a
    curve), worked out instead of blurred: a column's Gaussian blur is its vertical profile (a
    difference of two normal distribution functions, read from a table) times the blurred column
    across, so a shape that changes every frame costs what its spans reach, with no path to
    stroke, no mask to fill and no blur pass over the whole image.

    Each column carries the share of it the shape covers, so a steep stroke that crosses a column
    in part keeps its ink. [[ any_thread ]] (touches only the image and its own buffers)
*/
class ColumnGlow
{
public:
    /** One device column of the shape: pixel column `x`, covered from `top` to `bottom` (device
        pixels) at `share` 0..1. */
    struct Column
    {
        int x = 0;
        float top = 0.0f, bottom = 0.0f;
        float share = 1.0f;
    };

    /** Writes the glow of `columns` (in the coordinates of `target`'s pixels) into `target`, an
        ARGB image, premultiplied, in `colour` (its alpha is ignored), layer 0 first, source over.
        Only pixels the glow reaches are written, so the caller keeps the image transparent
        elsewhere; returns their bounds cut to the image. Columns should not share an x, as their
        glows add up. Layers with no opacity or sigma are left out, as are those reaching
        `RectangleGlow::kMaxReach` or more. */
    juce::Rectangle<int> layInto (juce::Image& target, const std::vector<Column>& columns, const std::array<RectangleGlow::Layer, 3>& layers, juce::Colour colour);

private:
    /** One layer's blurred one-pixel column across and the normal distribution function its
        edges read, kept while its sigma holds. */
    struct Table
    {
        void prepare (float layerSigma);

        /** Where an edge at `edge` reads the table for rows from `from` on: row y reads the
            pixel first + y - from of `lo` (this phase) and `hi` (the next), interpolated by
            `fraction`. */
        struct Edge
        {
            const float* lo;
            const float* hi;
            juce::int64 first;
            float fraction;
        };
        Edge edgeAt (float edge, int from) const noexcept;

        float sigma = 0.0f;
        int reach = 0;
        std::vector<float> across; // the blurred one-pixel column at offsets -reach .. reach
        std::vector<float> phases; // per sixteenth of a pixel, the distribution at `pixels` whole pixels on, padded
        int pixels = 0;
        int rowStride = 0;   // floats from one phase's row to the next
        float origin = 0.0f; // where the table starts, in pixels from the edge
    };

    std::array<Table, 3> tables;
    std::vector<float> sums;                 // per shown layer, its light over the region column by column, zero outside the columns' rows
    std::vector<juce::uint32> packed;        // down one column, its pixels as ARGB words
    std::vector<float> profile;              // down one column, its light before it spreads across
    std::vector<std::array<int, 2>> reached; // per region column, the rows the glow reaches
};
