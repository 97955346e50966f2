#pragma once

#include "look/fx/GpuFx.h"

#include <array>
#include <memory>

namespace GpuFx
{
/** One glow: output size, colour (red, green and blue used), three layers of blur sigma and
    opacity (0 the widest to 2 the tightest, in output pixels), the border fade and the output
    pixels per texel of the tint field (below 1 counts as 1). */
struct GlowSpec
{
    int width = 0, height = 0;
    juce::Colour colour;
    float sigma0 = 0.0f, alpha0 = 0.0f;
    float sigma1 = 0.0f, alpha1 = 0.0f;
    float sigma2 = 0.0f, alpha2 = 0.0f;
    float feather = 0.0f;
    float tintCell = 1.0f;
};

/** Renders the three-layer glow of a filled path, in one colour or coloured by a tint field,
    into its own output image that the caller draws with an ordinary image draw.

    The returned image is the renderer's own: the next render of the same size writes into the
    same pixels, so draw or copy it first. A null image means failure; the caller then reports it
    (`GpuFx::reportFailure`) and draws that frame on the CPU. [[ message_thread ]]
*/
class GlowRenderer
{
public:
    explicit GlowRenderer (Switchboard& board = global());
    ~GlowRenderer();

    /** The glow of `path` filled under `transform`. A null `tintField` means one colour; else it
        must be ARGB, its texel i holding the colour at output position (i + 0.5) × tintCell. */
    juce::Image render (const GlowSpec& request, const juce::Path& path, const juce::AffineTransform& transform, const juce::Image& tintField);

private:
    struct Impl;

    void dump (const juce::Image& image);

    Switchboard& board;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowRenderer)
};
} // namespace GpuFx
