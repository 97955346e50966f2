#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The three glow layers of filled, axis-aligned rectangles, worked out instead of blurred: a
    Gaussian blur of a rectangle is a horizontal profile times a vertical one (each a difference of
    two normal distribution functions), so a level bar that moves every frame costs a few
    multiplications a pixel, with no mask to fill, blur or copy.

    The picture is the one `DropShadowSet::layInto` lays for a path of the same rectangles (layer 0
    first, source over, all in one colour) without that blur's own error: within
    `kDropShadowTolerance` of it. [[ any_thread ]] (touches only the image and its own buffers)
*/
class RectangleGlow
{
public:
    /** One layer: its blur sigma in device pixels and its opacity 0..1. */
    struct Layer
    {
        float sigma = 0.0f;
        float opacity = 0.0f;
    };

    /** The largest difference, in 8-bit steps, from the blurred-mask glow of the same rectangles:
        that glow's box passes, shrunk masks and 8-bit levels, against exact profiles. */
    static constexpr int kDropShadowTolerance = 4;

    /** Layers reaching this far (device pixels) or more are left out, as the blurred mask leaves
        out a blur wider than its largest mask. */
    static constexpr int kMaxReach = 8192;

    /** Writes the glow of `rects` (device pixels, in the coordinates of `target`'s pixels) into
        `target`, an ARGB image, premultiplied, in `colour` (its alpha is ignored). Every pixel of
        the returned region is replaced, so the caller keeps the image transparent elsewhere; the
        region is the rectangles grown by the widest layer's reach, cut to the image. Rectangles
        must not overlap, as their glows add up. Layers with no opacity or sigma are left out.
        Given `rowColours` (one per row of `target`: red and blue as 0x00RR00BB, green as
        0x000000GG), each row takes its own colour instead, as a white glow tinted by row would. */
    juce::Rectangle<int> layInto (juce::Image& target, const std::vector<juce::Rectangle<float>>& rects, const std::array<Layer, 3>& layers, juce::Colour colour, const std::array<juce::uint32, 2>* rowColours = nullptr);

    /** Each 8-bit channel in `lanes` (0x00RR00BB or 0x000000GG) times alpha over 255, rounded,
        two channels at once in 16-bit lanes: a product with its rounding stays below 65536. */
    static juce::uint32 alphaScaled (juce::uint32 lanes, juce::uint32 alpha) noexcept
    {
        const auto t = lanes * alpha + 0x00800080u;
        return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    }

    /** How far a layer of this sigma reaches beyond its rectangle, in device pixels (0 for a
        layer left out): the blurred mask's margin, so both glows cover the same pixels. */
    static int reach (float sigma);

private:
    std::vector<float> across; // per layer and rectangle, the horizontal profile over the region
    std::vector<float> down;   // the same vertically
    std::vector<float> clear;  // per pixel of a row, the light all layers let through
    std::vector<float> layer;  // one layer's strength along a row
};
