#include "look/fx/SoftwareDevice.h"

#include "look/fx/BoxBlur.h"
#include "look/fx/DownsampledBlur.h"
#include "look/fx/FloatLanes.h"
#include "look/fx/TwoPassBlur.h"

#include <algorithm>
#include <cmath>

namespace
{
// Vectors of floats worked out together: few enough to stay in registers across every tap, so
// a tap costs a load and a multiply-add per vector rather than a pass over the row.
constexpr int kBlockVectors = 8;

/** `Vectors` x 4 outputs of the horizontal pass: the centre times the first tap, then each tap's
    left and right neighbours added in turn, `step` floats apart. */
template <int Vectors>
void tapsAcross (const float* centre, int step, const std::vector<float>& taps, float* dest)
{
    using namespace FloatLanes;
    Floats acc[(size_t) Vectors];
    for (int v = 0; v < Vectors; ++v)
        acc[v] = load (centre + v * kLanes) * taps[0];
    for (size_t k = 1; k < taps.size(); ++k)
    {
        const auto* left = centre - (int) k * step;
        const auto* right = centre + (int) k * step;
        const auto t = taps[k];
        for (int v = 0; v < Vectors; ++v)
            acc[v] = acc[v] + load (left + v * kLanes) * t + load (right + v * kLanes) * t;
    }
    for (int v = 0; v < Vectors; ++v)
        store (dest + v * kLanes, acc[v]);
}

/** One output of the horizontal pass, summed as a lane of tapsAcross is. */
float tapsAcross (const float* centre, int step, const std::vector<float>& taps)
{
    auto acc = *centre * taps[0];
    for (size_t k = 1; k < taps.size(); ++k)
        acc = acc + centre[-(int) k * step] * taps[k] + centre[(int) k * step] * taps[k];
    return acc;
}

/** `Vectors` x 4 outputs of the vertical pass: the weighted rows added from the top down,
    clamped to 0..255 and rounded. */
template <int Vectors>
void tapsDown (const float* const* rows, const float* weights, int count, int offset, float* dest)
{
    using namespace FloatLanes;
    Floats acc[(size_t) Vectors] = {};
    for (int m = 0; m < count; ++m)
        for (int v = 0; v < Vectors; ++v)
            acc[v] = acc[v] + load (rows[m] + offset + v * kLanes) * weights[m];
    for (int v = 0; v < Vectors; ++v)
        store (dest + v * kLanes, roundedHalfToEven (clamp (acc[v], 0.0f, 255.0f)));
}

/** One output of the vertical pass, as a lane of tapsDown makes it. */
float tapsDown (const float* const* rows, const float* weights, int count, int offset)
{
    auto acc = 0.0f;
    for (int m = 0; m < count; ++m)
        acc = acc + rows[m][offset] * weights[m];
    return (float) juce::jlimit (0, 255, juce::roundToInt (acc));
}

class SoftwareBlur final : public TwoPassBlur
{
public:
    explicit SoftwareBlur (float s)
        : sig (s)
        , taps (SoftwareDevice::gaussianTaps (s))
    {
    }

    float sigma() const override { return sig; }

private:
    int reach() const { return (int) taps.size() - 1; }

    /** The horizontal pass into the plane. Only the run within the kernel's reach of a row's
        lit pixels is worked out: the zeros beyond add nothing, so the result is the full blur's.
        The rest of a lit row is zeroed, so the vertical pass may read a lit row anywhere. */
    void blurRows (const juce::Image::BitmapData& in) override
    {
        const auto r = reach();
        plane.resize ((size_t) stride * (size_t) h);
        // The row between `r` pixels of zeros on each side: outside reads as 0 without a test per tap.
        line.assign ((size_t) (stride + 2 * r * channels), 0.0f);
        auto* values = line.data() + r * channels;
        runs.assign ((size_t) h, {});
        Run left; // the pixels of the line the last lit row wrote
        for (int y = 0; y < h; ++y)
        {
            const auto* row = in.getLinePointer (y);
            const auto lit = litPixels (row);
            if (lit.empty())
                continue;
            const Run run { juce::jmax (0, lit.from - r), juce::jmin (w, lit.to + r) };
            runs[(size_t) y] = run;

            // The row's light over the zeros, and what the last lit row left beside it cleared.
            FloatLanes::bytesToFloats (row + lit.from * channels, values + lit.from * channels, (lit.to - lit.from) * channels, 1.0f);
            const auto clear = [&] (int from, int to)
            {
                if (from < to)
                    std::fill (values + from * channels, values + to * channels, 0.0f);
            };
            clear (left.from, juce::jmin (left.to, lit.from));
            clear (juce::jmax (left.from, lit.to), left.to);
            left = lit;
            auto* planeRow = &plane[(size_t) (y * stride)];
            std::fill (planeRow, planeRow + run.from * channels, 0.0f);
            std::fill (planeRow + run.to * channels, planeRow + stride, 0.0f);
            const auto n = (run.to - run.from) * channels;
            const auto* centre = values + run.from * channels;
            auto* dest = planeRow + run.from * channels;
            auto i = 0;
            for (; i + kBlockVectors * FloatLanes::kLanes <= n; i += kBlockVectors * FloatLanes::kLanes)
                tapsAcross<kBlockVectors> (centre + i, channels, taps, dest + i);
            for (; i + FloatLanes::kLanes <= n; i += FloatLanes::kLanes)
                tapsAcross<1> (centre + i, channels, taps, dest + i);
            for (; i < n; ++i)
                dest[i] = tapsAcross (centre + i, channels, taps);
        }
    }

    /** The vertical pass from the plane into the destination; every pixel is written, those no
        light reaches as 0. */
    void blurColumns (const juce::Image::BitmapData& out) override
    {
        const auto r = reach();
        litRows.resize ((size_t) (2 * r + 1));
        weights.resize (litRows.size());
        rounded.resize ((size_t) stride);
        for (int y = 0; y < h; ++y)
        {
            auto* row = out.getLinePointer (y);
            Run reached { w, 0 };
            auto count = 0;
            for (auto yy = juce::jmax (0, y - r); yy <= juce::jmin (h - 1, y + r); ++yy)
                if (const auto& run = runs[(size_t) yy]; ! run.empty())
                {
                    reached = { juce::jmin (reached.from, run.from), juce::jmax (reached.to, run.to) };
                    litRows[(size_t) count] = &plane[(size_t) (yy * stride)];
                    weights[(size_t) count++] = taps[(size_t) std::abs (yy - y)];
                }
            if (reached.empty())
            {
                std::fill (row, row + stride, (juce::uint8) 0);
                continue;
            }

            const auto from = reached.from * channels, to = reached.to * channels;
            std::fill (row, row + from, (juce::uint8) 0);
            auto* levels = rounded.data();
            auto i = from;
            for (; i + kBlockVectors * FloatLanes::kLanes <= to; i += kBlockVectors * FloatLanes::kLanes)
                tapsDown<kBlockVectors> (litRows.data(), weights.data(), count, i, levels + i);
            for (; i + FloatLanes::kLanes <= to; i += FloatLanes::kLanes)
                tapsDown<1> (litRows.data(), weights.data(), count, i, levels + i);
            for (; i < to; ++i)
                levels[i] = tapsDown (litRows.data(), weights.data(), count, i);
            FloatLanes::floatsToBytes (levels + from, row + from, to - from);
            std::fill (row + to, row + stride, (juce::uint8) 0);
        }
    }

    float sig;
    std::vector<float> taps;
    std::vector<float> plane, line, weights, rounded;
    std::vector<const float*> litRows;
    std::vector<Run> runs;
};
} // namespace

SoftwareDevice::SoftwareDevice (Blur blur)
    : blurMethod (blur)
{
}

juce::String SoftwareDevice::name() const
{
    return "Tonarium CPU renderer";
}

juce::String SoftwareDevice::prepare()
{
    return {};
}

std::unique_ptr<GpuFx::BlurKernel> SoftwareDevice::makeBlur (float sigma)
{
    if (! (sigma > 0.0f) || ! std::isfinite (sigma))
        return nullptr;
    if (blurMethod == Blur::boxesWhenWide && DownsampledBlur::factorFor (sigma) > 1)
        return std::make_unique<DownsampledBlur> (sigma, DownsampledBlur::factorFor (sigma));
    if (blurMethod == Blur::boxesWhenWide && sigma >= BoxBlur::kMinSigma)
        return std::make_unique<BoxBlur> (sigma);
    return std::make_unique<SoftwareBlur> (sigma);
}

juce::String SoftwareDevice::prepareMeters()
{
    // The meter pass is plain code here: nothing to compile.
    return {};
}

bool SoftwareDevice::drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend)
{
    return SoftwarePasses::drawQuads (target, instances, count, texture, cellU, blend);
}

bool SoftwareDevice::combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output)
{
    return SoftwarePasses::combineMeter (picture, glows, params, output, combineScratch);
}

std::vector<float> SoftwareDevice::gaussianTaps (float sigma)
{
    const auto reach = juce::jmax (1, (int) std::ceil (3.0f * sigma));
    std::vector<float> taps ((size_t) reach + 1);
    auto total = 0.0f;
    for (int k = 0; k <= reach; ++k)
    {
        taps[(size_t) k] = std::exp (-0.5f * (float) (k * k) / (sigma * sigma));
        total += k == 0 ? taps[0] : 2.0f * taps[(size_t) k];
    }
    for (auto& t : taps)
        t /= total;
    return taps;
}
