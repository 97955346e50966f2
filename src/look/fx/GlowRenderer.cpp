/*
 * Fills a path into a single-channel mask, blurs that mask three times with kernels from the
 * switchboard and composites the three layers into one premultiplied ARGB picture. The blurs run
 * on the chosen device, while the composite, the border fade and the colouring are done here on
 * the processor. Mask, layers and output are kept between renders and reallocated only when the
 * size changes, so each step has to overwrite what the last render left. A finished picture may
 * also be written to the dump folder.
 */
#include "look/fx/GlowRenderer.h"

#include "look/fx/BloomBasics.h"

#include <cmath>

namespace GpuFx
{
struct GlowRenderer::Impl
{
    juce::Image mask;
    std::array<juce::Image, 3> glowTextures;
    OutputImage output;
};

// The switchboard is held by reference and has to outlive the renderer.
GlowRenderer::GlowRenderer (Switchboard& b)
    : board (b)
    , impl (std::make_unique<Impl>())
{
}

GlowRenderer::~GlowRenderer() = default;

juce::Image GlowRenderer::render (const GlowSpec& request, const juce::Path& path, const juce::AffineTransform& transform, const juce::Image& tintField)
{
    auto& context = board.shared();
    const auto w = request.width, h = request.height;
    if (! context.ready || w <= 0 || h <= 0)
        return {};
    const auto useTint = tintField.isValid();
    if (useTint && tintField.getFormat() != juce::Image::ARGB)
        return {};

    auto& mask = texture (impl->mask, juce::Image::SingleChannel, w, h);
    // The reused slot still holds the last render's shape, and filling only adds coverage. A path
    // without segments therefore gives an empty mask and a fully transparent glow.
    mask.clear (mask.getBounds());
    if (Bloom::hasSegments (path))
    {
        // The Graphics object ends with this block, so drawing is finished before a kernel reads
        // the mask.
        juce::Graphics g (mask);
        if (! g.getClipBounds().isEmpty())
        {
            g.setColour (juce::Colours::white);
            g.fillPath (path, transform);
        }
    }

    const std::array<float, 3> sigmas { request.sigma0, request.sigma1, request.sigma2 };
    for (size_t i = 0; i < 3; ++i)
    {
        // Each layer blurs the same sharp mask, not the layer before it. A layer of zero opacity
        // is still blurred, and its failure fails the whole render.
        auto* kernel = board.blurFor (sigmas[i]);
        auto& blurred = texture (impl->glowTextures[i], juce::Image::SingleChannel, w, h);
        if (kernel == nullptr || ! kernel->encode (mask, blurred))
            return {};
    }

    if (! impl->output.ensure (w, h))
        return {};

    // The composite: the widest layer at the back, each tighter one over it; colour from the
    // request or the tint field; a smoothstep fade over the feather at the border.
    const std::array<float, 3> alphas { juce::jlimit (0.0f, 1.0f, request.alpha0), juce::jlimit (0.0f, 1.0f, request.alpha1), juce::jlimit (0.0f, 1.0f, request.alpha2) };
    const auto tintCell = juce::jmax (1.0f, request.tintCell);
    // Without a tint the 1 by 1 white image gives the bitmap view below something valid to open;
    // its texels are not sampled.
    const auto& field = useTint ? tintField : context.whiteTexture;
    const auto fieldW = (float) field.getWidth(), fieldH = (float) field.getHeight();
    const auto colour = std::array<float, 3> { request.colour.getFloatRed(), request.colour.getFloatGreen(), request.colour.getFloatBlue() };
    // A positive feather below one pixel counts as 1; zero or less turns the fade off.
    const auto feather = request.feather > 0.0f ? juce::jmax (1.0f, request.feather) : 0.0f;

    const juce::Image::BitmapData b0 (impl->glowTextures[0], juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b1 (impl->glowTextures[1], juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b2 (impl->glowTextures[2], juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData fieldBits (field, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (impl->output.image, juce::Image::BitmapData::writeOnly);

    // The tint field sampled with normalised coordinates, linear filter and clamped edges.
    const auto sampleField = [&] (float px, float py)
    {
        // Texel i is centred at (i + 0.5) * tintCell. With a cell of 8, output pixel 11 has px
        // 11.5 and gives 0.9375: mostly texel 1, a little of texel 0. The clamp holds the edge
        // colour beyond the outer centres.
        const auto tx = juce::jlimit (0.0f, fieldW - 1.0f, px / tintCell - 0.5f);
        const auto ty = juce::jlimit (0.0f, fieldH - 1.0f, py / tintCell - 0.5f);
        const auto x0 = (int) tx, y0 = (int) ty;
        const auto x1 = juce::jmin (x0 + 1, (int) fieldW - 1), y1 = juce::jmin (y0 + 1, (int) fieldH - 1);
        const auto fx = tx - (float) x0, fy = ty - (float) y0;
        std::array<float, 3> rgb {};
        // Premultiplication is undone before blending, so the field's alpha does not darken the
        // colour.
        const auto texel = [&] (int x, int y)
        { return juce::Colour (reinterpret_cast<const juce::PixelARGB*> (fieldBits.getPixelPointer (x, y))->getUnpremultiplied().getNativeARGB()); };
        const auto c00 = texel (x0, y0), c10 = texel (x1, y0), c01 = texel (x0, y1), c11 = texel (x1, y1);
        const auto blend = [&] (float a, float b, float c, float d)
        {
            const auto top = a + (b - a) * fx;
            const auto bottom = c + (d - c) * fx;
            return (top + (bottom - top) * fy);
        };
        rgb[0] = blend (c00.getFloatRed(), c10.getFloatRed(), c01.getFloatRed(), c11.getFloatRed());
        rgb[1] = blend (c00.getFloatGreen(), c10.getFloatGreen(), c01.getFloatGreen(), c11.getFloatGreen());
        rgb[2] = blend (c00.getFloatBlue(), c10.getFloatBlue(), c01.getFloatBlue(), c11.getFloatBlue());
        return rgb;
    };

    for (int y = 0; y < h; ++y)
    {
        const auto* m0 = b0.getLinePointer (y);
        const auto* m1 = b1.getLinePointer (y);
        const auto* m2 = b2.getLinePointer (y);
        auto* dest = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        for (int x = 0; x < w; ++x)
        {
            auto A = (float) m0[x] / 255.0f * alphas[0];
            const auto a1 = (float) m1[x] / 255.0f * alphas[1];
            // The "over" operator on coverage alone, as all layers share one colour: 0.5 over 0.5
            // gives 0.75.
            A = a1 + A * (1.0f - a1);
            const auto a2 = (float) m2[x] / 255.0f * alphas[2];
            A = a2 + A * (1.0f - a2);
            if (feather > 0.0f)
            {
                // Distance to the nearest border in units of the feather. With a feather of 4, the
                // outermost pixel gets 0, the next about 0.16 and the third 0.5.
                const auto tx = juce::jmin (1.0f, (float) juce::jmin (x, w - 1 - x) / feather);
                const auto ty = juce::jmin (1.0f, (float) juce::jmin (y, h - 1 - y) / feather);
                const auto t = juce::jmin (tx, ty);
                A *= t * t * (3.0f - 2.0f * t);
            }
            if (A <= 0.0f)
            {
                // The output is reused, so an empty pixel must be written too or the last glow
                // would show through.
                dest[x].setARGB (0, 0, 0, 0);
                continue;
            }
            const auto rgb = useTint ? sampleField ((float) x + 0.5f, (float) y + 0.5f) : colour;
            dest[x].setARGB (toByte (A), toByte (rgb[0] * A), toByte (rgb[1] * A), toByte (rgb[2] * A));
        }
    }

    dump (impl->output.image);
    return impl->output.image;
}

void GlowRenderer::dump (const juce::Image& image)
{
    auto& context = board.shared();
    if (context.dumpDir.isEmpty() || context.dumped >= kMaxDumps)
        return;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (context.dumpDir);
    if (! folder.isDirectory())
        return;
    ++context.dumped;
    // The count rises before the write, so a failed write also uses up a number.
    const auto file = folder.getChildFile ("out" + juce::String (context.dumped) + ".png");
    // FileOutputStream appends to an existing file, so an older picture of that name has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace GpuFx
