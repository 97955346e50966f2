#include "look/fx/SoftwarePasses.h"

#include "look/fx/Avx2Copy.h"
#include "look/fx/FloatLanes.h"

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

    /** byte / 255 for every byte, looked up rather than divided in the inner loops. */
    constexpr auto kByteValues = []
    {
        std::array<float, 256> v {};
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (float) i / 255.0f;
        return v;
    }();

    float unitOf (juce::uint8 byte)
    {
        return kByteValues[byte];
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

        float at (int x, int y) const { return unitOf (data[y * lineStride + x * pixelStride]); }

        /** Where a normalised coordinate falls along one axis of the texture: the two texels
            around it, clamped to the edge, and the weight of the second. */
        struct Taps // no member defaults: a quad's arrays of them are filled, not cleared, first
        {
            int first, second;
            float weight;
        };

        static Taps tapsAt (float coordinate, int size)
        {
            const auto t = coordinate * (float) size - 0.5f;
            const auto below = std::floor (t);
            return { clampTo (below, size), clampTo (below + 1.0f, size), t - below };
        }

        float sample (Taps across, Taps down) const
        {
            const auto top = at (across.first, down.first) + (at (across.second, down.first) - at (across.first, down.first)) * across.weight;
            const auto bottom = at (across.first, down.second) + (at (across.second, down.second) - at (across.first, down.second)) * across.weight;
            return top + (bottom - top) * down.weight;
        }

        /** Bilinear at normalised (u, v), clamped to the edge. */
        float sample (float u, float v) const { return sample (tapsAt (u, width), tapsAt (v, height)); }

        static int clampTo (float v, int size) { return (int) juce::jlimit (0.0f, (float) (size - 1), v); }

        const juce::uint8* data;
        int lineStride, pixelStride, width, height;
    };

    /** A quad's pixel bounds in the target: [left, right) by [top, bottom). */
    struct Box
    {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    /** Which columns of a texture sample alike: for each, the first column from which every
        column up to it holds the same texels in every row, and whether it holds one value all
        the way down. */
    struct ColumnRuns
    {
        std::vector<int> start;
        std::vector<juce::uint8> steady;

        void measure (const juce::Image::BitmapData& texture)
        {
            const Texels texels (texture);
            start.resize ((size_t) texels.width);
            steady.resize ((size_t) texels.width);
            const auto at = [&texels] (int x, int y)
            { return texels.data[y * texels.lineStride + x * texels.pixelStride]; };
            for (int x = 0; x < texels.width; ++x)
            {
                auto same = x > 0;
                for (int y = 0; same && y < texels.height; ++y)
                    same = at (x, y) == at (x - 1, y);
                start[(size_t) x] = same ? start[(size_t) x - 1] : x;
                auto level = true;
                for (int y = 1; level && y < texels.height; ++y)
                    level = at (x, y) == at (x, 0);
                steady[(size_t) x] = level ? 1 : 0;
            }
        }
    };

    /** One drawQuads call: its target, texture and blend. */
    struct QuadPass
    {
        const juce::Image::BitmapData& out;
        Texels texels;
        float cellU;
        bool over;
        const ColumnRuns& runs; // of the texture's columns

        /** The texel column of these columns' taps when all lie in one run of alike columns, with
            finite weights (then each row samples the same value at every column), else -1. */
        int uniformColumn (const int* first, const int* second, const float* weights, int n) const
        {
            auto lowest = first[0], highest = second[0];
            for (int k = 0; k < n; ++k)
            {
                if (! std::isfinite (weights[k]))
                    return -1;
                lowest = std::min ({ lowest, first[k], second[k] });
                highest = std::max ({ highest, first[k], second[k] });
            }
            lowest /= texels.pixelStride;
            return runs.start[(size_t) (highest / texels.pixelStride)] <= lowest ? lowest : -1;
        }

        /** What a quad lays with one coverage: its colour scaled by it, what it keeps of the
            pixel below, and the bytes it leaves on a clear pixel. */
        struct Paint
        {
            FloatLanes::Floats scaled;
            float keep;
            bool overClear; // a clear pixel takes `clearBytes`
            std::uint32_t clearBytes;
        };

        Paint paintOf (const GpuFx::Instance& q, float coverage) const
        {
            // The four channels as one vector.
            using namespace FloatLanes;
            const Floats colour { q.blue, q.green, q.red, q.alpha };
            Paint paint { colour * coverage, over ? 1.0f - q.alpha * coverage : 1.0f, false, 0 };
            // Over a clear pixel what is kept below adds a zero to each lane, which changes no
            // sum (a keep that is not a finite number would): most pixels of a fresh target.
            if (std::isfinite (paint.keep))
            {
                const auto levels = unitLevels (paint.scaled);
                juce::uint8 bytes[4];
                for (int c = 0; c < 4; ++c)
                    bytes[c] = (juce::uint8) (int) levels[c];
                std::memcpy (&paint.clearBytes, bytes, sizeof (bytes));
                paint.overClear = true;
            }
            return paint;
        }

        static void lay (juce::uint8* p, const Paint& paint)
        {
            using namespace FloatLanes;
            std::uint32_t word;
            std::memcpy (&word, p, sizeof (word));
            if (word == 0 && paint.overClear)
            {
                std::memcpy (p, &paint.clearBytes, sizeof (word));
                return;
            }
            const Floats below { unitOf (p[0]), unitOf (p[1]), unitOf (p[2]), unitOf (p[3]) };
            const auto levels = unitLevels (paint.scaled + below * paint.keep);
            for (int c = 0; c < 4; ++c)
                p[c] = (juce::uint8) (int) levels[c];
        }

        /** Lays the quad's colour over the pixel with the texture's coverage. */
        void blend (juce::uint8* p, const GpuFx::Instance& q, float coverage) const
        {
            if (coverage <= 0.0f)
                return;
            lay (p, paintOf (q, coverage));
        }

        /** Any quad: each pixel taken back into the quad's own frame, where corner coordinates
            run -1..1. */
        void drawTurned (const GpuFx::Instance& q, Box box) const
        {
            for (auto y = box.top; y < box.bottom; ++y)
            {
                auto* p = out.getLinePointer (y) + box.left * out.pixelStride;
                const auto dy = (float) y + 0.5f - q.centreY;
                for (auto x = box.left; x < box.right; ++x, p += out.pixelStride)
                {
                    const auto dx = (float) x + 0.5f - q.centreX;
                    const auto cx = (dx * q.cosine + dy * q.sine) / q.extentX;
                    const auto cy = (-dx * q.sine + dy * q.cosine) / q.extentY;
                    if (cx < -1.0f || cx >= 1.0f || cy < -1.0f || cy >= 1.0f)
                        continue;
                    blend (p, q, texels.sample (q.u0 + (cx * 0.5f + 0.5f) * cellU, cy * 0.5f + 0.5f));
                }
            }
        }

        /** The pixels at these byte offsets of each row the quad covers, all at one coverage. */
        void drawSteady (const GpuFx::Instance& q, Box box, const int* columns, int n, float coverage) const
        {
            if (coverage <= 0.0f)
                return;
            const auto paint = paintOf (q, coverage);
            for (auto y = box.top; y < box.bottom; ++y)
            {
                const auto cy = ((float) y + 0.5f - q.centreY) / q.extentY;
                if (cy < -1.0f || cy >= 1.0f)
                    continue;
                auto* row = out.getLinePointer (y);
                for (int k = 0; k < n; ++k)
                    lay (row + columns[k], paint);
            }
        }

        /** An unturned quad, as drawTurned draws it: a pixel's place in the quad, and so its
            texture taps, split into its column's and its row's, each worked out once, with
            the texel offsets of its taps, so that a pixel reads its four texels straight. */
        void drawUpright (const GpuFx::Instance& q, Box box) const
        {
            constexpr int kChunk = 64;
            std::array<int, kChunk> columns, firstTexel, secondTexel;
            std::array<float, kChunk> acrossWeight;
            for (auto first = box.left; first < box.right; first += kChunk)
            {
                auto n = 0;
                for (auto x = first; x < std::min (box.right, first + kChunk); ++x)
                {
                    const auto cx = ((float) x + 0.5f - q.centreX) / q.extentX;
                    if (cx < -1.0f || cx >= 1.0f)
                        continue;
                    const auto across = Texels::tapsAt (q.u0 + (cx * 0.5f + 0.5f) * cellU, texels.width);
                    columns[(size_t) n] = x * out.pixelStride;
                    firstTexel[(size_t) n] = across.first * texels.pixelStride;
                    secondTexel[(size_t) n] = across.second * texels.pixelStride;
                    acrossWeight[(size_t) n++] = across.weight;
                }
                if (n == 0)
                    continue;
                const auto uniform = uniformColumn (firstTexel.data(), secondTexel.data(), acrossWeight.data(), n) >= 0;
                if (uniform && runs.steady[(size_t) (firstTexel[0] / texels.pixelStride)] != 0)
                {
                    // One value wherever the quad samples, as in a meter span's body: each
                    // row's blend of two equal values, by a finite weight, gives it back.
                    drawSteady (q, box, columns.data(), n, unitOf (texels.data[firstTexel[0]]));
                    continue;
                }
                for (auto y = box.top; y < box.bottom; ++y)
                {
                    const auto cy = ((float) y + 0.5f - q.centreY) / q.extentY;
                    if (cy < -1.0f || cy >= 1.0f)
                        continue;
                    const auto down = Texels::tapsAt (cy * 0.5f + 0.5f, texels.height);
                    const auto* upper = texels.data + down.first * texels.lineStride;
                    const auto* lower = texels.data + down.second * texels.lineStride;
                    auto* row = out.getLinePointer (y);
                    if (uniform)
                    {
                        // Every pixel of the row samples alike: a + (b - a) × w is a when b is a
                        // and w is finite, so the coverage and the paint are the row's.
                        const auto top = unitOf (upper[firstTexel[0]]);
                        const auto bottom = unitOf (lower[firstTexel[0]]);
                        const auto coverage = top + (bottom - top) * down.weight;
                        if (coverage <= 0.0f)
                            continue;
                        const auto paint = paintOf (q, coverage);
                        for (int k = 0; k < n; ++k)
                            lay (row + columns[(size_t) k], paint);
                        continue;
                    }
                    for (int k = 0; k < n; ++k)
                    {
                        // Texels::sample's arithmetic, step for step.
                        const auto a = unitOf (upper[firstTexel[(size_t) k]]), b = unitOf (upper[secondTexel[(size_t) k]]);
                        const auto c = unitOf (lower[firstTexel[(size_t) k]]), d = unitOf (lower[secondTexel[(size_t) k]]);
                        const auto w = acrossWeight[(size_t) k];
                        const auto top = a + (b - a) * w;
                        const auto bottom = c + (d - c) * w;
                        blend (row + columns[(size_t) k], q, top + (bottom - top) * down.weight);
                    }
                }
            }
        }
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

    /** The lit pixels [from, to) of a row of the meter combine: the picture over the three glow
        layers, each pixel's four channels as one vector, two pixels to a wide one, each lane
        computed as the four-lane loop computes it. The rows' channels arrive as floats in
        c and g0 to g2 (0..1); `fade` holds each column's border fade. */
    TONARIUM_AVX2_COPY void mixGlowRow (const float* c, const float* g0, const float* g1, const float* g2, const float* fade, int from, int to, float a0, float a1, float a2, float* mixed)
    {
        using namespace FloatLanes;
        auto x = from;
        // Two pixels to a wide vector, built and taken apart in place: see WideFloats.
        for (; x + 2 <= to; x += 2)
        {
            const auto i = x * 4;
            WideFloats l0, l1, l2, picture;
            std::memcpy (&l0, g0 + i, sizeof (l0));
            std::memcpy (&l1, g1 + i, sizeof (l1));
            std::memcpy (&l2, g2 + i, sizeof (l2));
            std::memcpy (&picture, c + i, sizeof (picture));
            auto g = l0 * a0;
            g = l1 * a1 + g * (1.0f - __builtin_shufflevector (l1, l1, 3, 3, 3, 3, 7, 7, 7, 7) * a1);
            g = l2 * a2 + g * (1.0f - __builtin_shufflevector (l2, l2, 3, 3, 3, 3, 7, 7, 7, 7) * a2);
            const WideFloats f { fade[x], fade[x], fade[x], fade[x], fade[x + 1], fade[x + 1], fade[x + 1], fade[x + 1] };
            auto v = picture + g * f * (1.0f - __builtin_shufflevector (picture, picture, 3, 3, 3, 3, 7, 7, 7, 7));
            // unitLevels: clamped to 0..1 (a lane that is not a number stays so), on the byte scale.
            const auto low = v < 0.0f;
            v = (WideFloats) (((WideInts) (WideFloats {}) & low) | ((WideInts) v & ~low));
            const auto high = v > 1.0f;
            v = (WideFloats) (((WideInts) (WideFloats {} + 1.0f) & high) | ((WideInts) v & ~high));
            v = v * 255.0f + 0.5f;
            std::memcpy (mixed + i, &v, sizeof (v));
        }
        for (; x < to; ++x)
        {
            const auto i = x * 4;
            auto g = load (g0 + i) * a0;
            g = load (g1 + i) * a1 + g * (1.0f - g1[i + kAlpha] * a1);
            g = load (g2 + i) * a2 + g * (1.0f - g2[i + kAlpha] * a2);
            store (mixed + i, unitLevels (load (c + i) + g * fade[x] * (1.0f - c[i + kAlpha])));
        }
    }

    /** Row bytes to floats 0..1, in the copy of the caller's width. */
    TONARIUM_AVX2_COPY void unitFloats (const juce::uint8* from, float* to, int count)
    {
        FloatLanes::bytesToFloats (from, to, count, 255.0f);
    }

    TONARIUM_AVX2_COPY void levelBytes (const float* from, juce::uint8* to, int count)
    {
        FloatLanes::floatsToBytes (from, to, count);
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
    // Kept per thread with its capacity, so that a frame's passes stop allocating.
    thread_local ColumnRuns runs;
    runs.measure (tex);
    const QuadPass pass { out, Texels (tex), cellU, blend == GpuFx::Blend::over, runs };
    const auto width = out.width;
    const auto height = out.height;

    for (int i = 0; i < count; ++i)
    {
        const auto& q = instances[i];
        if (! (q.extentX > 0.0f) || ! (q.extentY > 0.0f) || ! std::isfinite (q.centreX) || ! std::isfinite (q.centreY)
            || ! std::isfinite (q.extentX) || ! std::isfinite (q.extentY))
            continue;

        // The quad's bounding box from its four rotated corners, clipped to the target once.
        const auto reachX = std::abs (q.extentX * q.cosine) + std::abs (q.extentY * q.sine);
        const auto reachY = std::abs (q.extentX * q.sine) + std::abs (q.extentY * q.cosine);
        const Box box { (int) juce::jmax (0.0f, std::floor (q.centreX - reachX - 0.5f)),
                        (int) juce::jmax (0.0f, std::floor (q.centreY - reachY - 0.5f)),
                        (int) juce::jmin ((float) width, std::ceil (q.centreX + reachX + 0.5f)),
                        (int) juce::jmin ((float) height, std::ceil (q.centreY + reachY + 0.5f)) };
        if (box.left >= box.right || box.top >= box.bottom)
            continue;

        if (q.cosine == 1.0f && q.sine == 0.0f)
            pass.drawUpright (q, box);
        else
            pass.drawTurned (q, box);
    }
    return true;
}

bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output, CombineScratch& scratch)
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

    // Rows the border fade does not reach fade alike, by their columns alone: those are worked
    // out once, on the first such row.
    const auto innerRow = [&] (int y)
    { return ! (params.feather > 0.0f) || (float) juce::jmin (y, height - 1 - y) / juce::jmax (1.0f, params.feather) >= 1.0f; };
    const auto fadeAt = [&] (int x, int y)
    { return params.feather > 0.0f ? borderRamp (x, y, width, height, params.feather) : 1.0f; };
    scratch.innerFade.clear();

    using namespace FloatLanes;
    const float a0 = params.alphas[0], a1 = params.alphas[1], a2 = params.alphas[2];
    for (auto* row : { &scratch.picture, &scratch.layer0, &scratch.layer1, &scratch.layer2, &scratch.mixed })
        row->resize ((size_t) width * 4);
    auto* const c = scratch.picture.data();
    auto* const g0 = scratch.layer0.data();
    auto* const g1 = scratch.layer1.data();
    auto* const g2 = scratch.layer2.data();
    auto* const mixed = scratch.mixed.data();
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
        const auto from = lit.from * 4, count = (lit.to - lit.from) * 4;
        if (count == 0)
            continue;
        unitFloats (p + from, c + from, count);
        if (params.glow == 0)
        {
            for (auto i = from; i < from + count; i += kLanes)
                store (mixed + i, unitLevels (load (c + i)));
            floatsToBytes (mixed + from, o + from, count);
            continue;
        }

        unitFloats (l0 + from, g0 + from, count);
        unitFloats (l1 + from, g1 + from, count);
        unitFloats (l2 + from, g2 + from, count);
        const auto inner = innerRow (y);
        if (inner && scratch.innerFade.empty())
            for (int x = 0; x < width; ++x)
                scratch.innerFade.push_back (fadeAt (x, y));
        if (! inner)
        {
            scratch.edgeFade.resize ((size_t) width);
            for (auto x = lit.from; x < lit.to; ++x)
                scratch.edgeFade[(size_t) x] = fadeAt (x, y);
        }

        // The widest layer at the back, the tightest in front, all beneath the picture: an
        // opaque picture pixel leaves none of the glow showing (1 - its alpha is 0).
        mixGlowRow (c, g0, g1, g2, inner ? scratch.innerFade.data() : scratch.edgeFade.data(), lit.from, lit.to, a0, a1, a2, mixed);
        levelBytes (mixed + from, o + from, count);
    }
    return true;
}

bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output)
{
    CombineScratch scratch;
    return combineMeter (picture, glows, params, output, scratch);
}
} // namespace SoftwarePasses
