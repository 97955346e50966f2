/*
 * Draws batches of textured quads into a layer image, optionally blurs it and combines both into
 * an output image. `render` and `renderDots` turn their lists into premultiplied instances and
 * choose texture and blend mode; `draw` then clears the layer, has the device draw the quads, runs
 * the blur and mixes the two layers through a lookup table. Buffers, textures and the output live
 * in `Impl` and are reused by later calls, so each call must first replace the instances of the
 * last. A step that fails ends the call with a null image.
 */
#include "look/fx/SpriteRenderer.h"

#include <cmath>
#include <cstring>

namespace GpuFx
{
namespace
{
    constexpr int kDotTextureSide = 128;
    // Width of one atlas cell in texture coordinates: four cells lie side by side, so cell 2
    // starts at 0.5.
    constexpr float kAtlasCellU = 0.25f;
} // namespace

struct SpriteRenderer::Impl
{
    juce::Image layerTexture, blurredTexture;
    std::vector<Instance> instances;
    juce::Image dotTexture;
    // The size `dotTexture` was built for, which decides whether it can be used again.
    float dotSize = -1.0f; // -1 until the first dot texture is built
    std::array<juce::Image, 3> glowTextures;
    OutputImage output;
    /** The combine's result byte for every pair of sharp and blurred bytes, with and without
        the blurred light; built on first use. */
    std::array<std::vector<juce::uint8>, 2> mixTables;

    // Indexed by the sharp byte times 256 plus the blurred one. With blur, 100 and 50 give 85 + 65
    // = 150, and 200 and 100 give 170 + 130 = 300, which is clamped to 255 before scaling back to
    // a byte.
    const std::vector<juce::uint8>& mixTable (bool blurred)
    {
        auto& table = mixTables[blurred ? 1 : 0];
        if (table.empty())
        {
            // Without blur the second byte has no weight, so `draw` may pass any image in its
            // place.
            const auto kSharp = blurred ? 0.85f : 1.0f;
            const auto kBlur = blurred ? 1.3f : 0.0f;
            table.resize (256 * 256);
            for (int s = 0; s < 256; ++s)
                for (int b = 0; b < 256; ++b)
                    table[(size_t) (s << 8 | b)] = toByte (juce::jlimit (0.0f, 1.0f, ((float) s * kSharp + (float) b * kBlur) / 255.0f));
        }
        return table;
    }

    // Clearing drops the last batch, which would otherwise be drawn again, but keeps the capacity,
    // so a batch no larger than before allocates nothing.
    void reserveInstances (size_t n)
    {
        instances.clear();
        if (instances.capacity() < n)
            instances.reserve (juce::jmax ((size_t) 256 / sizeof (Instance), n));
    }
};

SpriteRenderer::SpriteRenderer (Switchboard& b)
    : board (b)
    , impl (std::make_unique<Impl>())
{
}

SpriteRenderer::~SpriteRenderer() = default;

std::array<float, 4> SpriteRenderer::spriteColour (juce::uint32 argb)
{
    const auto alpha = (float) ((argb >> 24) & 0xFF) / 255.0f;
    // Squaring fades faint sprites faster: 0x80FF0000 has alpha 0.502, so red and alpha both come
    // out at about 0.252.
    const auto a = alpha * alpha;
    return { (float) ((argb >> 16) & 0xFF) / 255.0f * a, (float) ((argb >> 8) & 0xFF) / 255.0f * a, (float) (argb & 0xFF) / 255.0f * a, a };
}

float SpriteRenderer::dotProfile (float r, int i)
{
    // The texture spans the dot and a margin of one pixel on either side, and `p` is the texel's
    // centre in those pixels. For r = 6 the span is 8 and texel 16 lies at 1.03, where the square
    // covers 0.53 of its footprint.
    const auto span = r + 2.0f;
    const auto p = ((float) i + 0.5f) / (float) kDotTextureSide * span;
    // Coverage of the texel's one-pixel footprint by the square [1, r + 1].
    const auto c = juce::jlimit (0.0f, 1.0f, juce::jmin (p + 0.5f, r + 1.0f) - juce::jmax (p - 0.5f, 1.0f));
    // Cuts off the faintest coverage and stretches the rest so that full coverage stays 1. For r =
    // 6, e is 0.069, so a coverage of 0.53 becomes about 0.50 and anything below e becomes 0.
    const auto e = juce::jmax (1.1f * span / (float) kDotTextureSide, 0.02f);
    return juce::jmax (0.0f, (c - e) / (1.0f - e));
}

juce::Image SpriteRenderer::render (int width, int height, const std::vector<Sprite>& sprites, float blurSigma)
{
    auto& context = board.shared();
    if (! context.ready || width <= 0 || height <= 0)
        return {};

    impl->reserveInstances (sprites.size());
    for (const auto& s : sprites)
    {
        Instance q;
        q.centreX = s.x;
        q.centreY = s.y;
        // Extents are half sizes: size 10 with stretch 3 gives 15 along the sprite and 5 across
        // it.
        q.extentX = juce::jmax (s.stretch, 1.0f) * s.size * 0.5f;
        q.extentY = s.size * 0.5f;
        // Without rotation the instance keeps its default cosine and sine, which saves both calls.
        if (s.angle != 0.0f)
        {
            q.cosine = std::cos (s.angle);
            q.sine = std::sin (s.angle);
        }
        // The clamp keeps the cell inside the atlas: the last starts at 0.75 and ends at 1.
        q.u0 = (float) juce::jmin ((int) s.cell, 3) * kAtlasCellU;
        const auto c = spriteColour (s.argb);
        q.red = c[0];
        q.green = c[1];
        q.blue = c[2];
        q.alpha = c[3];
        impl->instances.push_back (q);
    }
    return draw (width, height, Blend::add, kAtlasCellU, blurSigma, context.atlasTexture);
}

juce::Image SpriteRenderer::renderDots (int width, int height, const std::vector<Sprite>& dots, const LayerGlow*)
{
    auto& context = board.shared();
    if (! context.ready || width <= 0 || height <= 0)
        return {};

    // One size for all dots: the texture is built for it.
    const auto r = ! dots.empty() ? dots.front().size : juce::jmax (1.0f, impl->dotSize);
    // Rebuilt only when the size moves by more than 0.001. An empty list asks for the last size,
    // or 1 if that was smaller or no texture exists yet, so there is a valid texture to pass on.
    if (! impl->dotTexture.isValid() || std::abs (r - impl->dotSize) > 0.001f)
    {
        // The dot is the product of one profile across and down, so 128 values serve all texels.
        // Where both are about 0.50, as at a corner of a size 6 dot, the texel holds 63 of 255.
        std::array<float, kDotTextureSide> profile;
        for (int i = 0; i < kDotTextureSide; ++i)
            profile[(size_t) i] = dotProfile (r, i);
        impl->dotTexture = juce::Image (juce::Image::SingleChannel, kDotTextureSide, kDotTextureSide, false);
        const juce::Image::BitmapData bits (impl->dotTexture, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < kDotTextureSide; ++row)
            for (int column = 0; column < kDotTextureSide; ++column)
                *bits.getPixelPointer (column, row) = (juce::uint8) juce::roundToInt (profile[(size_t) row] * profile[(size_t) column] * 255.0f);
        impl->dotSize = r;
    }

    impl->reserveInstances (dots.size());
    for (const auto& d : dots)
    {
        Instance q;
        q.centreX = d.x;
        q.centreY = d.y;
        // Half the dot plus the one-pixel margin that `dotProfile` builds in: size 6 gives a quad
        // 8 pixels wide. The two must agree, or the dot would be drawn at the wrong size.
        q.extentX = q.extentY = r * 0.5f + 1.0f;
        // Alpha is applied once here, not squared as in `spriteColour`.
        const auto alpha = (float) ((d.argb >> 24) & 0xFF) / 255.0f;
        q.red = (float) ((d.argb >> 16) & 0xFF) / 255.0f * alpha;
        q.green = (float) ((d.argb >> 8) & 0xFF) / 255.0f * alpha;
        q.blue = (float) (d.argb & 0xFF) / 255.0f * alpha;
        q.alpha = alpha;
        impl->instances.push_back (q);
    }
    // Without the meter passes the dots are drawn without their glow.
    return draw (width, height, Blend::over, 1.0f, 0.0f, impl->dotTexture);
}

// Works on the instances its caller has just stored, and relies on the caller's check that the
// shared context is ready before it uses the device.
juce::Image SpriteRenderer::draw (int width, int height, Blend blend, float cellU, float blurSigma, const juce::Image& texture)
{
    auto& layerTexture = GpuFx::texture (impl->layerTexture, juce::Image::ARGB, width, height);
    {
        const juce::Image::BitmapData bits (layerTexture, juce::Image::BitmapData::writeOnly);
        // The layer is reused and still holds the last frame. Rows are cleared one by one because
        // a line may be longer than its pixels.
        for (int y = 0; y < height; ++y)
            std::memset (bits.getLinePointer (y), 0, (size_t) width * (size_t) bits.pixelStride);
    }
    auto& device = *board.shared().device;
    // With no instances the device is left out, and the cleared layer still goes through as a
    // transparent result.
    if (! impl->instances.empty() && ! device.drawQuads (layerTexture, impl->instances.data(), (int) impl->instances.size(), texture, cellU, blend))
        return {};

    const auto blurred = blurSigma > 0.0f;
    if (blurred)
    {
        auto* kernel = board.blurFor (blurSigma);
        auto& target = GpuFx::texture (impl->blurredTexture, juce::Image::ARGB, width, height);
        if (kernel == nullptr || ! kernel->encode (layerTexture, target))
            return {};
    }
    // Without blur the layer stands in for its blurred copy, which the table then ignores.
    const auto& blurredTexture = blurred ? impl->blurredTexture : layerTexture;

    if (! impl->output.ensure (width, height))
        return {};

    // The combine pass: the sharp layer plus its blurred light, clamped, with alpha raised to
    // the brightest channel so that the colour stays a valid premultiplied one. Each channel's
    // result depends only on its two bytes, so it is looked up.
    const auto& mixed = impl->mixTable (blurred);
    const juce::Image::BitmapData sharpBits (layerTexture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData blurBits (blurredTexture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (impl->output.image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* sharp = sharpBits.getLinePointer (y);
        const auto* soft = blurBits.getLinePointer (y);
        auto* dest = out.getLinePointer (y);
        // Here x counts bytes, four to a pixel.
        for (int x = 0; x < width * 4; x += 4)
        {
            // Most of the frame is dark: a pixel with no light in either layer stays empty.
            if (juce::ByteOrder::littleEndianInt (sharp + x) == 0 && juce::ByteOrder::littleEndianInt (soft + x) == 0)
            {
                // The output is reused too, so an empty pixel has to be written, not just skipped.
                std::memset (dest + x, 0, 4);
                continue;
            }
            // Bytes in memory order (B, G, R, A), the same in all three images.
            juce::uint8 c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = mixed[(size_t) (sharp[x + k] << 8 | soft[x + k])];
            dest[x] = c[0];
            dest[x + 1] = c[1];
            dest[x + 2] = c[2];
            // Mixed bytes of 40, 200 and 10 with an alpha of 120 get an alpha of 200.
            dest[x + 3] = juce::jmax (c[0], c[1], c[2], c[3]);
        }
    }
    return impl->output.image;
}
} // namespace GpuFx
