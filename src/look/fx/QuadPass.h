#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace GpuFx
{
/** One textured quad of the instanced quad pass, the record the sprite and dot renderers fill:
    centre and half extents in target pixels, the rotation as cosine and sine, the left edge of
    its texture cell (normalised) and a premultiplied colour. */
struct QuadInstance
{
    float centreX = 0.0f, centreY = 0.0f;
    float extentX = 0.0f, extentY = 0.0f;
    float cosine = 1.0f, sine = 0.0f;
    float u0 = 0.0f;
    float pad = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;
};

enum class QuadBlend
{
    additive,  // one + one: overlapping light adds up
    sourceOver // premultiplied source-over: later quads cover earlier ones
};

/** The instanced quad pass on the processor: clears `layer` (RGBA floats, width × height × 4) to
    transparent and draws every instance as a quad whose texture coordinates run from u0 to u0 +
    cellU across and 0 to 1 down, sampled linearly with clamped edges from the single-channel
    texture. Pixel centres inside a quad are covered. */
void drawQuads (std::vector<float>& layer, int width, int height, const std::vector<QuadInstance>& instances, QuadBlend blend, float cellU, const juce::Image& texture);

/** Stores RGBA floats into an ARGB image of the same size, each channel clamped to 0..1 and
    rounded to a byte (the 8-bit render target). */
void storeLayer (const std::vector<float>& layer, juce::Image& target);

/** A single-channel texture sampled like the device does: normalised coordinates, linear
    filtering, edges clamped. */
float sampleLinear (const juce::Image::BitmapData& texture, float u, float v);

/** A channel value 0..1 as the kernels write it: floor (value × 255 + 0.5), clamped. */
inline juce::uint8 toByte (float value)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (value * 255.0f + 0.5f));
}
} // namespace GpuFx
