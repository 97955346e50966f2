#include "look/glow/MaskBlur.h"

#include <cmath>
#include <vector>

namespace MaskBlur
{
namespace
{
    // Intermediate values are 8-bit values × 256, so three passes of rounding stay below one
    // step of the result.
    constexpr int kFixedShift = 8;
    constexpr int kKernelBits = 12; // exact kernel weights sum to 4096
    constexpr int kKernelOne = 1 << kKernelBits;

    struct Kernel
    {
        bool box = false;
        std::array<int, kBoxPasses> boxRadii {}; // box passes: half widths
        std::vector<juce::uint32> weights;       // exact: taps -r..r
        int radius = 0;
    };

    Kernel makeKernel (float sigma)
    {
        Kernel k;
        if (sigma >= kBoxFromSigma)
        {
            k.box = true;
            const auto widths = boxWidths (sigma);
            for (size_t i = 0; i < widths.size(); ++i)
                k.boxRadii[i] = (widths[i] - 1) / 2;
            return k;
        }

        k.radius = juce::jmax (1, (int) std::ceil (3.0f * sigma));
        std::vector<double> w ((size_t) (2 * k.radius + 1));
        double sum = 0.0;
        for (int i = -k.radius; i <= k.radius; ++i)
        {
            w[(size_t) (i + k.radius)] = std::exp (-(double) (i * i) / (2.0 * (double) sigma * (double) sigma));
            sum += w[(size_t) (i + k.radius)];
        }
        k.weights.resize (w.size());
        juce::int64 total = 0;
        for (size_t i = 0; i < w.size(); ++i)
        {
            k.weights[i] = (juce::uint32) std::llround (w[i] / sum * kKernelOne);
            total += k.weights[i];
        }
        // The centre tap takes the rounding so the weights sum to exactly one: a flat area stays flat.
        k.weights[(size_t) k.radius] = (juce::uint32) ((juce::int64) k.weights[(size_t) k.radius] + kKernelOne - total);
        return k;
    }

    // Dividing by a box's width as a multiplication and a shift gives the same quotient for every
    // sum of up to `width` 16-bit values while the width stays below this.
    constexpr juce::uint32 kReciprocalWidths = 4096;
    constexpr int kReciprocalShift = 40;

    template <bool reciprocal>
    void boxPass (const juce::uint16* in, juce::uint16* out, int n, int r)
    {
        const juce::uint32 width = (juce::uint32) (2 * r + 1);
        const juce::uint64 inverse = ((juce::uint64 { 1 } << kReciprocalShift) + width - 1) / width;
        auto mean = [&] (juce::uint32 sum)
        {
            if constexpr (reciprocal)
                return (juce::uint16) (((juce::uint64) (sum + width / 2) * inverse) >> kReciprocalShift);
            else
                return (juce::uint16) ((sum + width / 2) / width);
        };
        juce::uint32 sum = 0;
        for (int i = 0; i <= juce::jmin (r, n - 1); ++i)
            sum += in[i];

        // The window's right end enters while i + r + 1 < n, its left end leaves from i = r on:
        // the row in runs where each holds or not, so the long middle run has no branch.
        const int entersUntil = juce::jmax (0, n - r - 1), leavesFrom = juce::jmin (r, n);
        int i = 0;
        for (; i < juce::jmin (entersUntil, leavesFrom); ++i)
        {
            out[i] = mean (sum);
            sum += in[i + r + 1];
        }
        for (; i < entersUntil; ++i)
        {
            out[i] = mean (sum);
            sum += in[i + r + 1];
            sum -= in[i - r];
        }
        for (; i < leavesFrom; ++i)
            out[i] = mean (sum);
        for (; i < n; ++i)
        {
            out[i] = mean (sum);
            sum -= in[i - r];
        }
    }

    void boxPass (const juce::uint16* in, juce::uint16* out, int n, int r)
    {
        if ((juce::uint32) (2 * r + 1) < kReciprocalWidths)
            boxPass<true> (in, out, n, r);
        else
            boxPass<false> (in, out, n, r);
    }

    // Tap by tap over the whole row, so the inner loop is one multiply-add the compiler turns
    // into vector code; the sums are the same as pixel by pixel.
    void kernelPass (const juce::uint16* in, juce::uint16* out, int n, const Kernel& k, std::vector<juce::uint32>& sums)
    {
        const int r = k.radius;
        if (sums.size() < (size_t) n)
            sums.resize ((size_t) n);
        auto* acc = sums.data();
        std::fill_n (acc, (size_t) n, (juce::uint32) (kKernelOne / 2));
        for (int t = -r; t <= r; ++t)
        {
            const juce::uint32 weight = k.weights[(size_t) (t + r)];
            const int from = juce::jmax (0, -t), to = juce::jmin (n, n - t);
            const auto* shifted = in + t;
            for (int i = from; i < to; ++i)
                acc[i] += shifted[i] * weight;
        }
        for (int i = 0; i < n; ++i)
            out[i] = (juce::uint16) (acc[i] >> kKernelBits);
    }

    // Blurs every row of a w × h plane and writes the result transposed (h × w), so the second call
    // blurs what were the columns while reading memory in order. Rows go in bands so the transposed
    // writes land in runs of kBand values instead of one value per cache line.
    void blurRowsTransposed (const juce::uint16* src, int w, int h, juce::uint16* dst, const Kernel& k, Workspace& workspace)
    {
        constexpr int kBand = 16;
        auto& band = workspace.band;
        auto& spare = workspace.spare;
        // Every value is written before it is read: growing the buffers is all they need.
        if (band.size() < (size_t) (w * kBand))
            band.resize ((size_t) (w * kBand));
        if (spare.size() < (size_t) w)
            spare.resize ((size_t) w);
        for (int y0 = 0; y0 < h; y0 += kBand)
        {
            const int rows = juce::jmin (kBand, h - y0);
            for (int r = 0; r < rows; ++r)
            {
                const auto* row = src + (size_t) (y0 + r) * (size_t) w;
                auto* out = band.data() + (size_t) (r * w);
                if (k.box)
                {
                    // Passes alternate between the band row and the spare row; the last lands in the band.
                    const size_t passes = k.boxRadii.size();
                    auto* first = passes % 2 == 0 ? spare.data() : out;
                    auto* second = first == out ? spare.data() : out;
                    boxPass (row, first, w, k.boxRadii[0]);
                    for (size_t pass = 1; pass < passes; ++pass)
                    {
                        boxPass (first, second, w, k.boxRadii[pass]);
                        std::swap (first, second);
                    }
                }
                else
                {
                    kernelPass (row, out, w, k, workspace.sums);
                }
            }
            for (int x = 0; x < w; ++x)
            {
                auto* column = dst + (size_t) x * (size_t) h + (size_t) y0;
                for (int r = 0; r < rows; ++r)
                    column[r] = band[(size_t) (r * w + x)];
            }
        }
    }

    // Where a pixel's centre falls between the shrunk pixels' centres: the one at or left of it
    // and the next one's weight in 1/256, the edges held.
    void upscaleSteps (int shrunk, int factor, int index, int& from, juce::uint32& weight)
    {
        const float u = ((float) index + 0.5f) / (float) factor - 0.5f;
        from = (int) std::floor (u);
        weight = (juce::uint32) juce::roundToInt ((u - (float) from) * 256.0f);
        if (from < 0)
        {
            from = 0;
            weight = 0;
        }
        if (from >= shrunk - 1)
        {
            from = shrunk - 1;
            weight = 0;
        }
    }

    // The blur on the mask shrunk `factor` times by averaging, scaled back up bilinearly. Both
    // steps blur a little themselves (the average by a box of `factor` pixels, the bilinear
    // scaling by a tent as wide on average); the shrunk blur's sigma leaves that out.
    void blurReduced (juce::Image& mask, float sigma, int factor, Workspace& workspace)
    {
        const int w = mask.getWidth(), h = mask.getHeight();
        const int sw = (w + factor - 1) / factor, sh = (h + factor - 1) / factor;
        const auto f2 = (double) factor * (double) factor;
        const auto own = (f2 - 1.0) / 12.0 + f2 / 6.0;
        const auto shrunkSigma = (float) (std::sqrt (juce::jmax ((double) sigma * (double) sigma - own, 0.25 * f2)) / (double) factor);
        const auto kernel = makeKernel (shrunkSigma);

        const auto shrunkPixels = (size_t) sw * (size_t) sh;
        const auto wide = (size_t) w * (size_t) sh;
        if (workspace.plane.size() < juce::jmax (shrunkPixels, wide))
            workspace.plane.resize (juce::jmax (shrunkPixels, wide));
        if (workspace.turned.size() < shrunkPixels)
            workspace.turned.resize (shrunkPixels);
        auto* plane = workspace.plane.data();
        auto* turned = workspace.turned.data();

        // Sums of up to 16 8-bit values fit 16 bits; shifted, they are the average × 256.
        std::fill_n (plane, shrunkPixels, (juce::uint16) 0);
        {
            const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < h; ++y)
            {
                const auto* line = data.getLinePointer (y);
                auto* row = plane + (size_t) (y / factor) * (size_t) sw;
                for (int x = 0; x < w; ++x)
                    row[x / factor] = (juce::uint16) (row[x / factor] + line[x * data.pixelStride]);
            }
        }
        const int shift = kFixedShift - (factor == 2 ? 2 : 4);
        for (size_t i = 0; i < shrunkPixels; ++i)
            plane[i] = (juce::uint16) (plane[i] << shift);

        blurRowsTransposed (plane, sw, sh, turned, kernel, workspace);
        blurRowsTransposed (turned, sh, sw, plane, kernel, workspace);

        // Across first: every shrunk row to the full width, into `turned`'s room.
        auto& from = workspace.from;
        auto& to = workspace.to;
        from.resize ((size_t) w);
        to.resize ((size_t) w);
        for (int x = 0; x < w; ++x)
        {
            juce::uint32 weight = 0;
            upscaleSteps (sw, factor, x, from[(size_t) x], weight);
            to[(size_t) x] = (juce::uint16) weight;
        }
        if (workspace.turned.size() < wide)
            workspace.turned.resize (wide);
        turned = workspace.turned.data();
        for (int y = 0; y < sh; ++y)
        {
            const auto* in = plane + (size_t) y * (size_t) sw;
            auto* out = turned + (size_t) y * (size_t) w;
            for (int x = 0; x < w; ++x)
            {
                const int j = from[(size_t) x];
                const juce::uint32 b = to[(size_t) x];
                const juce::uint32 right = b != 0 ? in[j + 1] : 0u;
                out[x] = (juce::uint16) ((in[j] * (256u - b) + right * b + 128u) >> 8);
            }
        }

        // Then down, straight into the mask's 8 bits.
        const juce::Image::BitmapData data (mask, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            int j = 0;
            juce::uint32 b = 0;
            upscaleSteps (sh, factor, y, j, b);
            const auto* upper = turned + (size_t) j * (size_t) w;
            const auto* lower = b != 0 ? upper + w : upper;
            auto* line = data.getLinePointer (y);
            for (int x = 0; x < w; ++x)
            {
                const juce::uint32 v = ((juce::uint32) upper[x] * (256u - b) + (juce::uint32) lower[x] * b + (1u << 15)) >> 16;
                line[x * data.pixelStride] = (juce::uint8) juce::jmin (255u, v);
            }
        }
    }
} // namespace

std::array<int, kBoxPasses> boxWidths (float sigma)
{
    // Boxes of widths wl or wl + 2 (both odd); m of them the smaller, chosen so the sum of their
    // variances (w² − 1) / 12 comes closest to sigma².
    constexpr int n = kBoxPasses;
    const double s2 = (double) sigma * (double) sigma;
    int wl = (int) std::floor (std::sqrt (12.0 * s2 / n + 1.0));
    if (wl % 2 == 0)
        --wl;
    wl = juce::jmax (1, wl);
    const int wu = wl + 2;
    const double mIdeal = (12.0 * s2 - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = juce::jlimit (0, n, (int) std::lround (mIdeal));
    std::array<int, kBoxPasses> widths {};
    for (int i = 0; i < n; ++i)
        widths[(size_t) i] = i < m ? wl : wu;
    return widths;
}

int reach (float sigma)
{
    if (! (sigma > 0.0f))
        return 0;
    const auto kernel = makeKernel (sigma);
    if (! kernel.box)
        return kernel.radius;
    int sum = 0;
    for (const int r : kernel.boxRadii)
        sum += r;
    return sum;
}

void gaussian (juce::Image& mask, float sigma)
{
    Workspace workspace;
    gaussian (mask, sigma, workspace);
}

int reductionFor (float sigma)
{
    int factor = 1;
    while (factor < 4 && sigma >= kReduceFromSigma * (float) (factor * 2))
        factor *= 2;
    return factor;
}

void gaussian (juce::Image& mask, float sigma, Workspace& workspace, Detail detail)
{
    if (! mask.isValid() || mask.getFormat() != juce::Image::SingleChannel || ! (sigma > 0.0f))
        return;

    const int factor = detail == Detail::reduced ? reductionFor (sigma) : 1;
    if (factor > 1)
    {
        blurReduced (mask, sigma, factor, workspace);
        return;
    }

    const int w = mask.getWidth(), h = mask.getHeight();
    const auto kernel = makeKernel (sigma);
    const auto pixels = (size_t) w * (size_t) h;
    if (workspace.plane.size() < pixels)
    {
        workspace.plane.resize (pixels);
        workspace.turned.resize (pixels);
    }
    auto& plane = workspace.plane;
    auto& turned = workspace.turned;

    {
        const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            const auto* line = data.getLinePointer (y);
            for (int x = 0; x < w; ++x)
                plane[(size_t) y * (size_t) w + (size_t) x] = (juce::uint16) (line[x * data.pixelStride] << kFixedShift);
        }
    }

    blurRowsTransposed (plane.data(), w, h, turned.data(), kernel, workspace);
    blurRowsTransposed (turned.data(), h, w, plane.data(), kernel, workspace);

    const juce::Image::BitmapData data (mask, juce::Image::BitmapData::writeOnly);
    constexpr int half = 1 << (kFixedShift - 1);
    for (int y = 0; y < h; ++y)
    {
        auto* line = data.getLinePointer (y);
        for (int x = 0; x < w; ++x)
            line[x * data.pixelStride] = (juce::uint8) juce::jmin (255, (plane[(size_t) y * (size_t) w + (size_t) x] + half) >> kFixedShift);
    }
}
} // namespace MaskBlur
