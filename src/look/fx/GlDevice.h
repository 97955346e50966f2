#pragma once

#include "look/fx/GpuFx.h"

#include <memory>

/** The effects device on OpenGL ES 3 shaders: each pass uploads its images as textures, draws
    into an offscreen framebuffer and reads the result back into the caller's `juce::Image`, so
    renderers and painters see the same device as the software one, which stays the reference
    its pictures are compared against.

    The context is an EGL one without a surface (Mesa's surfaceless platform, else the default
    display), made on the thread that calls `prepare` and made current at the start of every
    pass; it needs no window and no display server. Mesa's llvmpipe runs it where there is no
    graphics processor, itself rasterising on the processor: `rasterisesOnProcessor` says so.
    [[ message_thread ]]
*/
class GlDevice final : public GpuFx::Device
{
public:
    enum class Start
    {
        normal,
        failForTest // the context refuses to start: the fallback's test seam
    };

    explicit GlDevice (Start start = Start::normal);
    ~GlDevice() override;

    /** "OpenGL ES on " and the renderer's name, once prepared. */
    juce::String name() const override;

    /** Makes the context and compiles every program, once: a later call answers as the first. */
    juce::String prepare() override;

    /** Null too for a sigma whose taps do not fit in one row of a texture. */
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float sigma) override;
    juce::String prepareMeters() override;
    bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend) override;
    bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output) override;

    /** A context was made; `prepare` may still have failed on its programs. */
    bool hasContext() const;

    /** The renderer is a software rasteriser (llvmpipe, softpipe, swrast): no graphics processor
        does the work. False before `prepare` succeeded. */
    bool rasterisesOnProcessor() const;

    /** The Gaussian blur of one image on the device; used by this device's kernels. */
    bool blur (const juce::Image& source, juce::Image& destination, float sigma);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlDevice)
};
