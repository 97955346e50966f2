#pragma once

#include "look/fx/GpuFx.h"
#include "look/fx/SoftwarePasses.h"

#include <vector>

/** Our GPU-effects device: computes the passes on the processor into `juce::Image`s.

    The blur is a separable Gaussian whose taps reach three sigmas; pixels outside the source
    read as 0, so a shape near the edge fades out instead of smearing its border. By default a
    sigma of `BoxBlur::kMinSigma` or more is blurred by three boxes instead, within a few levels
    of the Gaussian at a cost that does not grow with the sigma, and from
    `DownsampledBlur::kHalfResolutionSigma` up at a half or a quarter of the resolution; the
    exact device is the reference that pictures are compared against.
    [[ message_thread ]]
*/
class SoftwareDevice final : public GpuFx::Device
{
public:
    enum class Blur
    {
        boxesWhenWide, // three boxes from BoxBlur::kMinSigma up (at a smaller size when wide), the Gaussian's taps below
        exact          // the Gaussian's taps at every sigma
    };

    explicit SoftwareDevice (Blur blur = Blur::boxesWhenWide);

    juce::String name() const override;
    juce::String prepare() override;
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float sigma) override;
    juce::String prepareMeters() override;
    bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend) override;
    bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output) override;

    /** The normalised taps of a Gaussian of this sigma, centre first, reaching ceil(3 sigma). */
    static std::vector<float> gaussianTaps (float sigma);

private:
    Blur blurMethod;
    SoftwarePasses::CombineScratch combineScratch;
};
