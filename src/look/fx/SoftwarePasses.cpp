#include "look/fx/SoftwarePasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace SoftwarePasses
{
namespace
{
    // JUCE's ARGB pixels are premultiplied and lie in memory as B, G, R, A.
    constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

    juce::uint8 store (float value)
    {
        return (juce::uint8) std::floor (juce::jlimit (0.0f, 1.0f, value) * 255.0f + 0.5f);
    }

    /** byte / 255 for every byte, looked up rather than divided in the inner loops. */
    const std::array<float, 256>& byteValues()
    {
        static const auto values = []
        {
            std::array<float, 256> v {};
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = (float) i / 255.0f;
            return v;
        }();
        return values;
    }

    float load (juce::uint8 byte)
    {
        return byteValues()[byte];
    }

    /** A texture's red (or only) channel read straight from its bytes. */
    struct Texels
    {
        explicit Texels (const juce::Image::BitmapData& texture)
            : data (texture.data + (texture.pixelFormat == juce::Image::SingleChannel ? 0 : kRed))
            , lineStride (texture.lineStride)
            , pixelStride (texture.pixelStride)
            , width (texture.width)
            , height (texture.height)
        {
        }

        float at (int x, int y) const { return load (data[y * lineStride + x * pixelStride]); }

        /** Bilinear at normalised (u, v), clamped to the edge. */
        float sample (float u, float v) const
        {
            const auto tx = u * (float) width - 0.5f;
            const auto ty = v * (float) height - 0.5f;
            const auto fx0 = std::floor (tx);
            const auto fy0 = std::floor (ty);
            const auto fx = tx - fx0;
            const auto fy = ty - fy0;
            const auto x0 = clampTo (fx0, width), x1 = clampTo (fx0 + 1.0f, width);
            const auto y0 = clampTo (fy0, height), y1 = clampTo (fy0 + 1.0f, height);
            const auto top = at (x0, y0) + (at (x1, y0) - at (x0, y0)) * fx;
            const auto bottom = at (x0, y1) + (at (x1, y1) - at (x0, y1)) * fx;
            return top + (bottom - top) * fy;
        }

        static int clampTo (float v, int size) { return (int) juce::jlimit (0.0f, (float) (size - 1), v); }

        const juce::uint8* data;
        int lineStride, pixelStride, width, height;
    };

    bool sameSize (const juce::Image& image, const GpuFx::MeterParams& params)
    {
        return image.isValid() && image.getFormat() == juce::Image::ARGB && image.getWidth() == (int) params.width
               && image.getHeight() == (int) params.height;
    }

    /** 0 at the border, 1 from `feather` pixels inside, smooth in between. */
    float borderRamp (int x, int y, int width, int height, float feather)
    {
        const auto f = juce::jmax (1.0f, feather);
        const auto tx = juce::jmin (1.0f, (float) juce::jmin (x, width - 1 - x) / f);
        const auto ty = juce::jmin (1.0f, (float) juce::jmin (y, height - 1 - y) / f);
        const auto t = juce::jmin (tx, ty);
        return t * t * (3.0f - 2.0f * t);
    }

    /** The pixels [from, to) of a row; from == to when empty. */
    struct Run
    {
        int from = 0, to = 0;
    };

    /** Whether the two pixels at this byte offset of an ARGB row hold a non-zero byte; read as
        one word, so a dark row is passed over eight bytes at a time. */
    bool pairLit (const juce::uint8* row, int offset)
    {
        std::uint64_t word;
        std::memcpy (&word, row + offset, sizeof (word));
        return word != 0;
    }

    /** The pixels of these ARGB rows from the first to the last any of them lights, rounded out
        to whole pairs of pixels; empty when all are dark. */
    Run litRun (const std::array<const juce::uint8*, 4>& rows, int width)
    {
        const auto pairs = width / 2;
        const auto anyLit = [&] (int pair)
        {
            return std::any_of (rows.begin(), rows.end(), [pair] (const juce::uint8* row)
                                { return pairLit (row, pair * 8); });
        };
        int first = 0;
        while (first < pairs && ! anyLit (first))
            ++first;
        int last = pairs;
        while (last > first && ! anyLit (last - 1))
            --last;
        Run run { first * 2, last * 2 };
        // An odd width leaves one pixel past the last pair.
        if (width % 2 != 0)
        {
            const auto tail = (width - 1) * 4;
            const auto lit = std::any_of (rows.begin(), rows.end(), [tail] (const juce::uint8* row)
                                          { return row[tail] != 0 || row[tail + 1] != 0 || row[tail + 2] != 0 || row[tail + 3] != 0; });
            if (lit)
                run = { run.from < run.to ? run.from : width - 1, width };
        }
        return run.from < run.to ? run : Run {};
    }
} // namespace

float sampleRed (const juce::Image::BitmapData& texture, float u, float v)
{
    return Texels (texture).sample (u, v);
}

bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend)
{
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB || ! texture.isValid() || texture.getFormat() == juce::Image::RGB)
        return false;
    if (count <= 0)
        return true;
    if (instances == nullptr)
        return false;

    const juce::Image::BitmapData tex (texture, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const Texels texels (tex);
    const auto width = out.width;
    const auto height = out.height;
    const auto over = blend == GpuFx::Blend::over;

    for (int i = 0; i < count; ++i)
    {
        const auto& q = instances[i];
        if (! (q.extentX > 0.0f) || ! (q.extentY > 0.0f) || ! std::isfinite (q.centreX) || ! std::isfinite (q.centreY)
            || ! std::isfinite (q.extentX) || ! std::isfinite (q.extentY))
            continue;

        // The quad's bounding box from its four rotated corners, clipped to the target once.
        const auto reachX = std::abs (q.extentX * q.cosine) + std::abs (q.extentY * q.sine);
        const auto reachY = std::abs (q.extentX * q.sine) + std::abs (q.extentY * q.cosine);
        const auto left = (int) juce::jmax (0.0f, std::floor (q.centreX - reachX - 0.5f));
        const auto right = (int) juce::jmin ((float) width, std::ceil (q.centreX + reachX + 0.5f));
        const auto top = (int) juce::jmax (0.0f, std::floor (q.centreY - reachY - 0.5f));
        const auto bottom = (int) juce::jmin ((float) height, std::ceil (q.centreY + reachY + 0.5f));
        if (left >= right || top >= bottom)
            continue;

        const float colour[4] = { q.blue, q.green, q.red, q.alpha };
        for (auto y = top; y < bottom; ++y)
        {
            auto* p = out.getLinePointer (y) + left * out.pixelStride;
            const auto dy = (float) y + 0.5f - q.centreY;
            for (auto x = left; x < right; ++x, p += out.pixelStride)
            {
                // Back into the quad's own frame: corner coordinates run -1..1.
                const auto dx = (float) x + 0.5f - q.centreX;
                const auto cx = (dx * q.cosine + dy * q.sine) / q.extentX;
                const auto cy = (-dx * q.sine + dy * q.cosine) / q.extentY;
                if (cx < -1.0f || cx >= 1.0f || cy < -1.0f || cy >= 1.0f)
                    continue;

                const auto coverage = texels.sample (q.u0 + (cx * 0.5f + 0.5f) * cellU, cy * 0.5f + 0.5f);
                if (coverage <= 0.0f)
                    continue;
                const auto keep = over ? 1.0f - colour[kAlpha] * coverage : 1.0f;
                for (int c = 0; c < 4; ++c)
                    p[c] = store (colour[c] * coverage + load (p[c]) * keep);
            }
        }
    }
    return true;
}

bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output)
{
    if (! sameSize (picture, params) || ! sameSize (output, params))
        return false;
    for (const auto* g : glows)
        if (g == nullptr || ! sameSize (*g, params))
            return false;

    const auto width = (int) params.width;
    const auto height = (int) params.height;
    const juce::Image::BitmapData pic (picture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b0 (*glows[0], juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b1 (*glows[1], juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b2 (*glows[2], juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (output, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* p = pic.getLinePointer (y);
        const auto* l0 = b0.getLinePointer (y);
        const auto* l1 = b1.getLinePointer (y);
        const auto* l2 = b2.getLinePointer (y);
        auto* o = out.getLinePointer (y);
        // Where the picture and every glow layer are transparent the output is too: only the lit
        // run of the row is mixed, the rest is cleared.
        const auto lit = litRun ({ p, l0, l1, l2 }, width);
        std::fill (o, o + lit.from * 4, (juce::uint8) 0);
        std::fill (o + lit.to * 4, o + width * 4, (juce::uint8) 0);
        p += lit.from * 4, l0 += lit.from * 4, l1 += lit.from * 4, l2 += lit.from * 4, o += lit.from * 4;
        for (int x = lit.from; x < lit.to; ++x, p += 4, l0 += 4, l1 += 4, l2 += 4, o += 4)
        {
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = load (p[k]);

            // An opaque picture pixel hides the glow beneath it.
            if (params.glow != 0 && p[kAlpha] != 255)
            {
                float g[4];
                // The widest layer at the back, the tightest in front.
                const auto a1 = load (l1[kAlpha]) * params.alphas[1];
                const auto a2 = load (l2[kAlpha]) * params.alphas[2];
                for (int k = 0; k < 4; ++k)
                {
                    g[k] = load (l0[k]) * params.alphas[0];
                    g[k] = load (l1[k]) * params.alphas[1] + g[k] * (1.0f - a1);
                    g[k] = load (l2[k]) * params.alphas[2] + g[k] * (1.0f - a2);
                }
                const auto fade = params.feather > 0.0f ? borderRamp (x, y, width, height, params.feather) : 1.0f;
                const auto under = 1.0f - c[kAlpha];
                for (int k = 0; k < 4; ++k)
                    c[k] += g[k] * fade * under;
            }

            for (int k = 0; k < 4; ++k)
                o[k] = store (c[k]);
        }
    }
    return true;
}
} // namespace SoftwarePasses
