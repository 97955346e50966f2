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
        juce::uint32 sum = 0;
        for (int i = 0; i <= juce::jmin (r, n - 1); ++i)
            sum += in[i];
        for (int i = 0; i < n; ++i)
        {
            if constexpr (reciprocal)
                out[i] = (juce::uint16) (((juce::uint64) (sum + width / 2) * inverse) >> kReciprocalShift);
            else
                out[i] = (juce::uint16) ((sum + width / 2) / width);
            if (i + r + 1 < n)
                sum += in[i + r + 1];
            if (i - r >= 0)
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

    void kernelPass (const juce::uint16* in, juce::uint16* out, int n, const Kernel& k)
    {
        const int r = k.radius;
        for (int i = 0; i < n; ++i)
        {
            const int from = juce::jmax (0, i - r), to = juce::jmin (n - 1, i + r);
            juce::uint32 sum = 0;
            for (int j = from; j <= to; ++j)
                sum += in[j] * k.weights[(size_t) (j - i + r)];
            out[i] = (juce::uint16) ((sum + kKernelOne / 2) >> kKernelBits);
        }
    }

    // Blurs every row of a w × h plane and writes the result transposed (h × w), so the second call
    // blurs what were the columns while reading memory in order. Rows go in bands so the transposed
    // writes land in runs of kBand values instead of one value per cache line.
    void blurRowsTransposed (const juce::uint16* src, int w, int h, juce::uint16* dst, const Kernel& k, std::vector<juce::uint16>& band, std::vector<juce::uint16>& spare)
    {
        constexpr int kBand = 16;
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
                    kernelPass (row, out, w, k);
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

void gaussian (juce::Image& mask, float sigma, Workspace& workspace)
{
    if (! mask.isValid() || mask.getFormat() != juce::Image::SingleChannel || ! (sigma > 0.0f))
        return;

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

    blurRowsTransposed (plane.data(), w, h, turned.data(), kernel, workspace.band, workspace.spare);
    blurRowsTransposed (turned.data(), h, w, plane.data(), kernel, workspace.band, workspace.spare);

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
