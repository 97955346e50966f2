#pragma once

#include "look/fx/GpuFx.h"
#include "look/fx/LayerGlow.h"

#include <array>
#include <memory>
#include <vector>

namespace GpuFx
{
/** One sprite or dot. */
struct Sprite
{
    float x = 0.0f, y = 0.0f; // centre in output pixels
    float size = 0.0f;        // full height of the quad (the diameter of a round shape)
    juce::uint32 argb = 0;    // colour with alpha in the top byte, not premultiplied
    juce::uint8 cell = 0;     // atlas cell: 0 soft dot, 1 ring, 2 streak, 3 star; larger use 3
    float angle = 0.0f;       // rotation in radians about the centre
    float stretch = 1.0f;     // length factor along the sprite's own x axis; below 1 counts as 1
};

/** Renders textured sprites from the atlas, and square dots with an optional glow, into its own
    output image that the caller draws with an ordinary image draw.

    The returned image is the renderer's own: the next render of the same size writes into the
    same pixels, so draw or copy it first. A null image means failure; the caller then reports it
    (`GpuFx::reportFailure`) and draws that frame on the CPU. Textures and the output are kept
    between calls. [[ message_thread ]]
*/
class SpriteRenderer
{
public:
    explicit SpriteRenderer (Switchboard& board = global());
    ~SpriteRenderer();

    /** The sprites added up over a transparent image; with blurSigma > 0 the image also carries
        the sprites' blurred light. Each colour counts with its alpha squared. */
    juce::Image render (int width, int height, const std::vector<Sprite>& sprites, float blurSigma);

    /** Square dots composited over each other, all at the first dot's size; with a glow (and
        the meter passes supported), the glow beneath them. */
    juce::Image renderDots (int width, int height, const std::vector<Sprite>& dots, const LayerGlow* glow);

    /** The premultiplied colour a sprite carries: alpha a = (alpha / 255)², each channel × a. */
    static std::array<float, 4> spriteColour (juce::uint32 argb);

    /** One axis of the dot texture for a dot size: an antialiased run of `size` texels' worth
        inside a one-pixel margin, at texel i of 128. */
    static float dotProfile (float size, int i);

private:
    struct Impl;

    juce::Image draw (int width, int height, Blend blend, float cellU, float blurSigma, const juce::Image& texture);

    Switchboard& board;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteRenderer)
};
} // namespace GpuFx
