#pragma once

#include "look/glow/RectangleGlow.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The three glow layers of straight strokes of one width with flat ends, worked out instead of
    blurred: a stroked segment is a turned rectangle, and a Gaussian blur turns with it, so its
    glow is a profile across the segment (by the distance from its line) times one along it (by
    the place between its ends), both read from tables made once per layer. A polygon that
    changes on every chord costs what its bands reach, with no mask to fill, blur or copy.

    The picture is the one `DropShadowSet::layInto` lays for the path of the same strokes (layer
    0 first, source over, all in one colour), within `kDropShadowTolerance` of it: that glow's box
    passes, shrunk masks and 8-bit levels against exact profiles. Where two strokes cross, their
    light adds up rather than joins, up to full strength. [[ any_thread ]] (touches only the
    image and its own buffers)
*/
class SegmentGlow
{
public:
    using Layer = RectangleGlow::Layer;

    /** The largest difference, in 8-bit steps, from the blurred-mask glow of the same strokes,
        away from where they cross: largest for layers of a sigma under a pixel, whose box passes
        stray furthest from a Gaussian. */
    static constexpr int kDropShadowTolerance = 8;

    /** Writes the glow of `segments` stroked `width` wide (device pixels, in the coordinates of
        `target`'s pixels) into `target`, an ARGB image, premultiplied, in `colour` (its alpha is
        ignored). Only pixels within the widest layer's reach of a stroke are written, so the
        caller keeps the image transparent elsewhere; returns their bounds cut to the image.
        Segments without length or beyond any image, and layers with no opacity or sigma, are
        left out. */
    juce::Rectangle<int> layInto (juce::Image& target, const std::vector<juce::Line<float>>& segments, float width, const std::array<Layer, 3>& layers, juce::Colour colour);

    /** Off, each layer's light is summed one pixel at a time even where the processor could take
        eight at once (the sums are the same to the bit; tests compare the two). */
    bool eightAtOnce = true;

private:
    /** A stroke in the frame of its own line. */
    struct Band
    {
        juce::Point<float> start, along; // `along` has length 1
        float length = 0.0f;
        juce::Rectangle<int> bounds; // the pixels it reaches
        juce::Range<int> span;       // its pixels in the row being laid
    };

    /** One layer's tables, in steps of 1 / kStepsPerPixel device pixels. */
    struct Profile
    {
        float opacity = 0.0f;          // as the 8-bit alpha of its colour
        std::vector<float> across;     // by the distance from the line, 0 beyond the reach
        std::vector<float> cumulative; // the blurred step from -reach to +reach, clamped there
        float reach = 0.0f;
        float sigma = 0.0f, halfWidth = 0.0f; // what the tables were made for: a new chord keeps them
    };

    static constexpr float kStepsPerPixel = 32.0f;

    /** Makes the tables of `profile` for the layer, unless they were made for the same sigma and width. */
    static void makeProfile (Profile& profile, const Layer& layer, float halfWidth, float reach);
    /** The pixels of `band` in row `y` whose centres lie between `from` and `to` along its line
        (0 at its start) and no further than `across` from it. */
    static juce::Range<int> rangeOf (const Band& band, int y, float from, float to, float across);
    /** Adds each shown layer's light of `band` to the sums of the pixels of `range` in row `y`,
        whose sums start at pixel `left`. */
    void accumulate (const Band& band, int y, juce::Range<int> range, int left, float halfWidth, float widest);

    std::array<Profile, 3> profiles;
    std::vector<Band> bands;
    std::vector<juce::Range<int>> runs; // the row's pixels in some band, joined where bands overlap
    size_t shown = 0;                   // layers with light, their profiles first
    std::vector<juce::PixelARGB> lit;   // by the distance from a band's line, in steps of the tables
    std::vector<float> sums;            // per shown layer, the light along the row being laid
    std::vector<float> clear;           // per pixel of that row, the light all layers let through
};
