#pragma once

#include "look/fx/GpuFx.h"
#include "look/fx/SoftwareDevice.h"

#include <map>

/** A switchboard of its own over our software device, with the environment a test gives it, so
    that device paths run without touching the process's switchboard. */
struct SoftwareBoard
{
    using Variables = std::map<juce::String, juce::String>;

    explicit SoftwareBoard (Variables variables = { { "TONARIUM_GPUFX", "1" } })
        : env (std::move (variables))
        , board ([this] (const char* name)
                 {
                     const auto found = env.find (name);
                     return found != env.end() ? found->second : juce::String(); },
                 []() -> std::unique_ptr<GpuFx::Device>
                 { return std::make_unique<SoftwareDevice>(); })
    {
    }

    std::map<juce::String, juce::String> env;
    GpuFx::Switchboard board;
};

/** A device that readies but fails every pass: the fallback paths' fixture. */
class BrokenDevice final : public GpuFx::Device
{
public:
    juce::String name() const override { return "broken"; }
    juce::String prepare() override { return {}; }
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float) override { return nullptr; }
    juce::String prepareMeters() override { return "broken"; }
    bool drawQuads (juce::Image&, const GpuFx::Instance*, int, const juce::Image&, float, GpuFx::Blend) override { return false; }
    bool combineMeter (const juce::Image&, const std::array<const juce::Image*, 3>&, const GpuFx::MeterParams&, juce::Image&) override
    {
        return false;
    }
};

/** A switchboard of its own over the failing device, switched on. */
struct BrokenBoard
{
    GpuFx::Switchboard board { [] (const char* name)
                               { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                               []() -> std::unique_ptr<GpuFx::Device>
                               { return std::make_unique<BrokenDevice>(); } };
};

/** The byte of a premultiplied ARGB pixel: 0 blue, 1 green, 2 red, 3 alpha. */
inline int channelAt (const juce::Image& image, int x, int y, int channel)
{
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    return bits.getPixelPointer (x, y)[channel];
}

inline int alphaAt (const juce::Image& image, int x, int y)
{
    return channelAt (image, x, y, 3);
}
