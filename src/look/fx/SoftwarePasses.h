#pragma once

#include "look/fx/PassRecords.h"

#include <array>
#include <vector>

/** The device passes computed on the processor, pixel by pixel as a GPU would: quads are
    rasterised at pixel centres, textures sampled with a linear filter, and every written
    channel is stored as floor(value × 255 + 0.5). `SoftwareDevice` draws with these.
    [[ message_thread ]]
*/
namespace SoftwarePasses
{
/** The red channel of a single-channel or ARGB texture at normalised (u, v), bilinear, clamped
    to the edge, 0..1. */
float sampleRed (const juce::Image::BitmapData& texture, float u, float v);

/** Lays `count` instanced quads over the ARGB target: a pixel belongs to a quad when its centre
    lies inside it (left and top edges in, right and bottom out). */
bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend);

/** What combineMeter works in, kept by its caller so that a frame allocates
    nothing once it has grown to the image's width. */
struct CombineScratch
{
    std::vector<float> innerFade;                              // the border fade of each column in rows it reaches across only
    std::vector<float> edgeFade;                               // the border fade of each column in the row being mixed, in other rows
    std::vector<float> picture, layer0, layer1, layer2, mixed; // a row of each image's channels, 0..1, and of the output's
};

/** The picture over three glow layers (layer 0 at the back), the glow faded at the border by
    the feather; all images ARGB of the params' size. */
bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output, CombineScratch& scratch);
bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output);
} // namespace SoftwarePasses
