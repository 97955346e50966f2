#include "look/fx/SoftwareDevice.h"

#include "look/fx/BoxBlur.h"
#include "look/fx/DownsampledBlur.h"
#include "look/fx/SoftwarePasses.h"
#include "look/fx/TwoPassBlur.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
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
        lit pixels is written: the zeros beyond add nothing, so the result is the full blur's. */
    void blurRows (const juce::Image::BitmapData& in) override
    {
        const auto r = reach();
        plane.resize ((size_t) stride * (size_t) h);
        // The row between `r` pixels of zeros on each side: outside reads as 0 without a test per tap.
        line.assign ((size_t) (stride + 2 * r * channels), 0.0f);
        auto* values = line.data() + r * channels;
        runs.assign ((size_t) h, {});
        for (int y = 0; y < h; ++y)
        {
            const auto* row = in.getLinePointer (y);
            const auto lit = litPixels (row);
            if (lit.empty())
                continue;
            const auto litFrom = lit.from, litTo = lit.to;
            const Run run { juce::jmax (0, litFrom - r), juce::jmin (w, litTo + r) };
            runs[(size_t) y] = run;

            for (auto i = litFrom * channels; i < litTo * channels; ++i)
                values[i] = (float) row[i];
            const auto n = (run.to - run.from) * channels;
            auto* dest = &plane[(size_t) (y * stride + run.from * channels)];
            const auto* centre = values + run.from * channels;
            juce::FloatVectorOperations::multiply (dest, centre, taps[0], n);
            for (int k = 1; k <= r; ++k)
            {
                juce::FloatVectorOperations::addWithMultiply (dest, centre - k * channels, taps[(size_t) k], n);
                juce::FloatVectorOperations::addWithMultiply (dest, centre + k * channels, taps[(size_t) k], n);
            }
            std::fill (values + litFrom * channels, values + litTo * channels, 0.0f);
        }
    }

    /** The vertical pass from the plane into the destination; every pixel is written, those no
        light reaches as 0. */
    void blurColumns (const juce::Image::BitmapData& out) override
    {
        const auto r = reach();
        sums.resize ((size_t) stride);
        for (int y = 0; y < h; ++y)
        {
            auto* row = out.getLinePointer (y);
            Run reached { w, 0 };
            for (auto yy = juce::jmax (0, y - r); yy <= juce::jmin (h - 1, y + r); ++yy)
                if (const auto& run = runs[(size_t) yy]; ! run.empty())
                    reached = { juce::jmin (reached.from, run.from), juce::jmax (reached.to, run.to) };
            if (reached.empty())
            {
                std::fill (row, row + stride, (juce::uint8) 0);
                continue;
            }

            auto* acc = sums.data();
            juce::FloatVectorOperations::clear (acc + reached.from * channels, (reached.to - reached.from) * channels);
            for (auto yy = juce::jmax (0, y - r); yy <= juce::jmin (h - 1, y + r); ++yy)
                if (const auto& run = runs[(size_t) yy]; ! run.empty())
                    juce::FloatVectorOperations::addWithMultiply (acc + run.from * channels,
                                                                  &plane[(size_t) (yy * stride + run.from * channels)],
                                                                  taps[(size_t) std::abs (yy - y)],
                                                                  (run.to - run.from) * channels);

            std::fill (row, row + reached.from * channels, (juce::uint8) 0);
            for (auto i = reached.from * channels; i < reached.to * channels; ++i)
                row[i] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (acc[i]));
            std::fill (row + reached.to * channels, row + stride, (juce::uint8) 0);
        }
    }

    float sig;
    std::vector<float> taps;
    std::vector<float> plane, line, sums;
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
    return SoftwarePasses::combineMeter (picture, glows, params, output);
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
