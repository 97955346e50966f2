#pragma once

/** Effects that renderers draw on the graphics device (or its software stand-in). */
namespace GpuFx
{
/** The three-layer glow of the dot and meter renderers: blur sigma in output pixels and opacity
    of layers 0 (the widest) to 2 (the tightest), and the width in output pixels of the fade at
    the image border (0 = none). `Bloom::layerGlow` fills it. */
struct LayerGlow
{
    float sigma0 = 0.0f;
    float alpha0 = 0.0f;
    float sigma1 = 0.0f;
    float alpha1 = 0.0f;
    float sigma2 = 0.0f;
    float alpha2 = 0.0f;
    float feather = 0.0f;
};
} // namespace GpuFx
