/*
 * Draws rotated, textured quads into a buffer of RGBA floats on the processor, then packs that
 * buffer into an 8-bit image. drawQuads clears the layer and takes the instances in list order,
 * turning each pixel centre back into the quad's own frame and asking sampleLinear for the
 * coverage there. Sums stay unclamped floats until storeLayer passes them through toByte, so
 * overlapping light can exceed 1 in between.
 */
#include "look/fx/QuadPass.h"

#include <cmath>

namespace GpuFx
{
float sampleLinear (const juce::Image::BitmapData& texture, float u, float v)
{
    const auto w = texture.width, h = texture.height;
    // Texel centres lie at half positions, hence the 0.5: with w = 4, u = 0.5 gives 1.5, an equal
    // mix of texels 1 and 2. Clamping before the int cast keeps it from seeing a negative, so the
    // cast rounds down.
    const auto tx = juce::jlimit (0.0f, (float) (w - 1), u * (float) w - 0.5f);
    const auto ty = juce::jlimit (0.0f, (float) (h - 1), v * (float) h - 0.5f);
    const auto x0 = (int) tx, y0 = (int) ty;
    const auto x1 = juce::jmin (x0 + 1, w - 1), y1 = juce::jmin (y0 + 1, h - 1);
    const auto fx = tx - (float) x0, fy = ty - (float) y0;
    const auto at = [&texture] (int x, int y)
    { return (float) *texture.getPixelPointer (x, y); };
    const auto top = at (x0, y0) + (at (x1, y0) - at (x0, y0)) * fx;
    const auto bottom = at (x0, y1) + (at (x1, y1) - at (x0, y1)) * fx;
    return (top + (bottom - top) * fy) / 255.0f;
}

void drawQuads (std::vector<float>& layer, int width, int height, const std::vector<QuadInstance>& instances, QuadBlend blend, float cellU, const juce::Image& texture)
{
    // Cleared before the early return, so an empty list or invalid texture still leaves a
    // transparent layer of full size.
    layer.assign ((size_t) width * (size_t) height * 4, 0.0f);
    if (instances.empty() || ! texture.isValid())
        return;

    const juce::Image::BitmapData tex (texture, juce::Image::BitmapData::readOnly);
    for (const auto& q : instances)
    {
        // Written as a negated test so that NaN extents are skipped too, along with zero ones that
        // would divide by zero below.
        if (! (q.extentX > 0.0f && q.extentY > 0.0f) || ! std::isfinite (q.centreX) || ! std::isfinite (q.centreY))
            continue;
        // The rotated quad's bounding box, in pixel centres.
        const auto reachX = std::abs (q.extentX * q.cosine) + std::abs (q.extentY * q.sine);
        const auto reachY = std::abs (q.extentX * q.sine) + std::abs (q.extentY * q.cosine);
        // Clipped to the layer; a quad wholly outside gets a start past its end and its loop never
        // runs.
        const auto x0 = juce::jmax (0, (int) std::floor (q.centreX - reachX));
        const auto x1 = juce::jmin (width - 1, (int) std::ceil (q.centreX + reachX));
        const auto y0 = juce::jmax (0, (int) std::floor (q.centreY - reachY));
        const auto y1 = juce::jmin (height - 1, (int) std::ceil (q.centreY + reachY));
        const auto invX = 1.0f / q.extentX, invY = 1.0f / q.extentY;

        for (int y = y0; y <= y1; ++y)
        {
            auto* row = layer.data() + (size_t) y * (size_t) width * 4;
            const auto dy = (float) y + 0.5f - q.centreY;
            for (int x = x0; x <= x1; ++x)
            {
                const auto dx = (float) x + 0.5f - q.centreX;
                // Into the quad's own frame: the inverse of the vertex shader's rotation.
                const auto cx = (dx * q.cosine + dy * q.sine) * invX;
                const auto cy = (-dx * q.sine + dy * q.cosine) * invY;
                if (std::abs (cx) > 1.0f || std::abs (cy) > 1.0f)
                    continue;
                const auto coverage = sampleLinear (tex, q.u0 + (cx * 0.5f + 0.5f) * cellU, cy * 0.5f + 0.5f);
                if (coverage <= 0.0f)
                    continue;
                auto* px = row + (size_t) x * 4;
                const float src[4] = { q.red * coverage, q.green * coverage, q.blue * coverage, q.alpha * coverage };
                // The colour is premultiplied: a source alpha of 0.25 keeps 0.75 of what is there,
                // while additive keeps all of it.
                const auto keep = blend == QuadBlend::additive ? 1.0f : 1.0f - src[3];
                for (int c = 0; c < 4; ++c)
                    px[c] = src[c] + px[c] * keep;
            }
        }
    }
}

void storeLayer (const std::vector<float>& layer, juce::Image& target)
{
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < out.height; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        const auto* in = layer.data() + (size_t) y * (size_t) out.width * 4;
        // The layer holds RGBA but setARGB wants alpha first; the colours are already
        // premultiplied, as PixelARGB stores them.
        for (int x = 0; x < out.width; ++x, in += 4)
            row[x].setARGB (toByte (in[3]), toByte (in[0]), toByte (in[1]), toByte (in[2]));
    }
}
} // namespace GpuFx
