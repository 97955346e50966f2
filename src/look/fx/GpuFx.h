#pragma once

#include "look/fx/PassRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

/** The switchboard of the GPU effects and the context they share.

    Every effect has a CPU twin. A painter asks `GpuFx::active()` and the user's switch (the look
    context's `gpuEffects`, or `WidgetPaint::gpuEffects` in a paint) before it picks a path, renders
    through a device-backed renderer when it is true, and on a failed render calls
    `GpuFx::reportFailure`, which turns the device path off for the rest of the run.

    The device is reached through a small interface (`GpuFx::Device`): OpenGL shaders
    (`GlDevice`), or a software renderer that computes the same passes on the processor
    (`SoftwareDevice`), as `chooseDevice` picks for the machine. A device is used only when the
    environment variable TONARIUM_GPUFX is "1", so by default every effect draws on its CPU path.
    [[ message_thread ]]
*/
namespace GpuFx
{
/** A Gaussian blur of one sigma, made by a device and kept for the process. Pixels outside the
    source read as 0. */
class BlurKernel
{
public:
    virtual ~BlurKernel() = default;

    virtual float sigma() const = 0;

    /** Blurs source into destination: both of one size and pixel format (single channel or
        ARGB). False when the pass failed; the destination is then undefined. */
    virtual bool encode (const juce::Image& source, juce::Image& destination) = 0;
};

/** What the effects need from a device. */
class Device
{
public:
    virtual ~Device() = default;

    /** The device's own name, for the "using" log line. */
    virtual juce::String name() const = 0;

    /** Readies the device; an empty string when it is ready, else why it is not. */
    virtual juce::String prepare() = 0;

    /** A blur kernel of exactly this sigma, or null when the device cannot make one. */
    virtual std::unique_ptr<BlurKernel> makeBlur (float sigma) = 0;

    /** Readies the meter combine pass; an empty string when it is ready, else why it is not. */
    virtual juce::String prepareMeters() = 0;

    /** Draws `count` quads over the ARGB target (which it does not clear), each sampling the
        red channel of the texture (single channel or ARGB) with a linear filter and clamped
        edges, `cellU` wide in u. False when the pass failed. */
    virtual bool drawQuads (juce::Image& target, const Instance* instances, int count, const juce::Image& texture, float cellU, Blend blend) = 0;

    /** The meter combine pass: the picture over the three glow layers (0 the widest) into the
        output; every image ARGB of the params' size. False when the pass failed. */
    virtual bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const MeterParams& params, juce::Image& output) = 0;
};

/** The context shared by every renderer, built once on first use. */
struct Shared
{
    std::unique_ptr<Device> device;
    juce::Image whiteTexture; // 1 by 1, every byte 255: the neutral tint field
    juce::Image atlasTexture; // 256 by 64 single channel: the four sprite cells side by side
    std::map<int, std::unique_ptr<BlurKernel>> blurs;
    juce::Image meterRampTexture; // 12 by 256 single channel: the span edge ramps, built on demand
    int meterState = 0;           // 0 not tried, -1 tried and not ready, 1 ready
    bool ready = false;

    /** Developer switch TONARIUM_GPUFX_DUMP, read once: the folder glow renders are written to,
        and how many were (at most kMaxDumps a run). */
    juce::String dumpDir;
    int dumped = 0;

    /** Developer switch TONARIUM_BLOOM_COMPARE (and _SKIP), read once: the folder where glow
        halos write device and CPU renders side by side, the renders per look to let pass first,
        and the per-look counts. */
    juce::String compareDir;
    int compareSkip = 0;
    std::array<int, 8> compareSkipped {};
    std::array<int, 8> compareWritten {};

    /** Readies the meter pass and its ramp texture on the first call; a failure is logged once
        and never retried. True when they are ready. */
    bool ensureMeters();
};

inline constexpr int kMaxDumps = 60;

/** The log lines' prefix: names our device's kind honestly. */
inline constexpr const char* kLogPrefix = "GpuFx (software): ";

/** Sprite atlas geometry. */
inline constexpr int kAtlasCell = 64;
inline constexpr int kAtlasCells = 4;

/** A sprite cell's coverage at a texel, before clamping: 0 soft dot, 1 ring, 2 streak, 3 star. */
float atlasValue (int cell, int column, int row);

/** The stored atlas byte: the value clamped to 0..1, times 255, rounded. */
juce::uint8 atlasByte (int cell, int column, int row);

/** The blur-cache key of a sigma: sigma x 8 rounded, at least 1. */
int blurKey (float sigma);

/** The process-wide decision and context, as an object so that tests can build their own. */
class Switchboard
{
public:
    using Environment = std::function<juce::String (const char* name)>;
    using DeviceFactory = std::function<std::unique_ptr<Device>()>;

    Switchboard (Environment environment, DeviceFactory deviceFactory);
    ~Switchboard();

    /** Computed once: true only when TONARIUM_GPUFX is "1" and the device got ready. */
    bool isAvailable();

    /** No failure was reported and the device is available; callers combine it with the
        user's switch of the look they paint in. The first call that finds the device available
        runs `onFirstActive`. */
    bool active();

    /** The first call logs one line and turns the device path off for the run; later calls do
        nothing. `where` is a short name of the failing place. */
    void reportFailure (const char* where);

    /** The context, built on the first call (from any entry point). Never built when
        TONARIUM_GPUFX is not "1". */
    Shared& shared();

    /** The device is available and its meter pass is ready. Looks at neither the user's
        switch nor a reported failure: callers combine it with active(). */
    bool metersSupported();

    /** The cached kernel of the sigma's key (made with sigma key / 8), or null when there is no
        ready device or it made none. */
    BlurKernel* blurFor (float sigma);

    /** An environment variable as this switchboard sees it (developer switches). */
    juce::String variable (const char* name) const { return env != nullptr ? env (name) : juce::String(); }

    bool hasFailed() const { return failed; }

    /** Run once by the first active() that found the device available (the developer
        self-test hooks in here). */
    std::function<void()> onFirstActive;

private:
    bool selected();

    Environment env;
    DeviceFactory makeDevice;
    bool failed = false;
    int ok = -1; // -1 not computed yet
    bool once = false;
    std::unique_ptr<Shared> s;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switchboard)
};

/** The application's switchboard: real environment, the device `chooseDevice` picks. */
Switchboard& global();

bool isAvailable();
bool active();
void reportFailure (const char* where);
Shared& shared();
bool metersSupported();
BlurKernel* blurFor (float sigma);

/** Returns the image in the slot when its size and format match, else a new cleared one stored
    in the slot. */
juce::Image& texture (juce::Image& slot, juce::Image::PixelFormat format, int width, int height);

/** A renderer's own output image, reused while its size matches. */
struct OutputImage
{
    juce::Image image;

    /** Keeps the image when the size matches, else makes a new transparent ARGB one. False
        when the size is not positive. */
    bool ensure (int width, int height);
};
} // namespace GpuFx
