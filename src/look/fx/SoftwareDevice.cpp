#include "look/fx/SoftwareDevice.h"

#include "look/fx/SoftwarePasses.h"

#include <cmath>

namespace
{
class SoftwareBlur final : public GpuFx::BlurKernel
{
public:
    explicit SoftwareBlur (float s)
        : sig (s)
        , taps (SoftwareDevice::gaussianTaps (s))
    {
    }

    float sigma() const override { return sig; }

    bool encode (const juce::Image& source, juce::Image& destination) override
    {
        if (! source.isValid() || ! destination.isValid() || source.getBounds() != destination.getBounds()
            || source.getFormat() != destination.getFormat() || source.getFormat() == juce::Image::RGB)
            return false;

        const auto w = source.getWidth();
        const auto h = source.getHeight();
        const auto channels = source.getFormat() == juce::Image::SingleChannel ? 1 : 4;
        plane.resize ((size_t) (w * h));
        line.resize ((size_t) juce::jmax (w, h));

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        // The destination may be the source itself: read everything before writing.
        for (int c = 0; c < channels; ++c)
        {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    plane[(size_t) (y * w + x)] = (float) in.getPixelPointer (x, y)[c];

            for (int y = 0; y < h; ++y)
                blurRun (&plane[(size_t) (y * w)], 1, w);
            for (int x = 0; x < w; ++x)
                blurRun (&plane[(size_t) x], w, h);

            juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    out.getPixelPointer (x, y)[c] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (plane[(size_t) (y * w + x)]));
        }
        return true;
    }

private:
    /** One pass along a run of n values spaced stride apart; outside reads as 0. */
    void blurRun (float* values, int stride, int n)
    {
        for (int i = 0; i < n; ++i)
            line[(size_t) i] = values[i * stride];

        const auto reach = (int) taps.size() - 1;
        for (int i = 0; i < n; ++i)
        {
            auto sum = taps[0] * line[(size_t) i];
            for (int k = 1; k <= reach; ++k)
            {
                if (i - k >= 0)
                    sum += taps[(size_t) k] * line[(size_t) (i - k)];
                if (i + k < n)
                    sum += taps[(size_t) k] * line[(size_t) (i + k)];
            }
            values[i * stride] = sum;
        }
    }

    float sig;
    std::vector<float> taps;
    std::vector<float> plane, line;
};
} // namespace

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
