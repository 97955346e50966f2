#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>

/** Plain records that renderers hand to the device passes. */
namespace GpuFx
{
/** One quad of an instanced pass, 48 bytes as a device reads it. */
struct Instance
{
    float centreX = 0.0f, centreY = 0.0f; // target pixels
    float extentX = 0.0f, extentY = 0.0f; // half the width along the quad's own x axis, half its height
    float cosine = 1.0f, sine = 0.0f;     // rotation about the centre
    float u0 = 0.0f;                      // left edge of the quad's texture cell, normalised
    float pad = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f; // premultiplied
};
static_assert (sizeof (Instance) == 48, "devices read instances as 48-byte records");

/** How a quad pass lays each quad over the target. */
enum class Blend
{
    over, // premultiplied source-over
    add   // additive
};

/** A channel value 0..1 as the passes store it: floor (value × 255 + 0.5), clamped. */
inline juce::uint8 toByte (float value)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (value * 255.0f + 0.5f));
}

/** One axis-aligned strip of a meter, with a soft top or bottom edge. */
struct Span
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f; // left, top, right, bottom in output pixels
    juce::Colour colour;                              // not premultiplied
    std::uint8_t edge = 0;                            // coverage from top to bottom: 0 full, 1 rising 0 → 1, 2 falling 1 → 0
};

/** The parameters of the meter combine pass: the picture over the three glow layers. */
struct MeterParams
{
    float alphas[4] = {}; // opacity of glow layers 0 to 2 (the fourth is unused)
    std::uint32_t width = 0, height = 0;
    float feather = 0.0f;   // width in pixels of the glow's fade at the border, 0 = none
    std::uint32_t glow = 0; // 0 = the picture alone
};
} // namespace GpuFx
