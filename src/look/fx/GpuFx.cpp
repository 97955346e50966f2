/*
 * Decides once per switchboard whether the device path may be used, and owns what the effects
 * share: the device, the sprite atlas, the white texture and the blur kernels. Control runs from
 * active() through isAvailable() to shared(), which builds the context on first use and keeps it
 * even when the setup fails, so nothing is retried. A reported failure only changes the answer of
 * active(); the context stays in place. The free functions forward to one process-wide
 * switchboard, and the helpers at the end reuse images between renders.
 */
#include "look/fx/GpuFx.h"

#include "base/TonariumLog.h"
#include "look/fx/DeviceChoice.h"
#include "look/fx/SelfTest.h"

#include <cmath>

namespace GpuFx
{
float atlasValue (int cell, int column, int row)
{
    // Texel centres map to -1..1 in both directions: column 0 gives -0.984 and column 63 gives
    // 0.984, so no texel lies exactly on the axis.
    const auto x = ((float) column + 0.5f) / (float) kAtlasCell * 2.0f - 1.0f;
    const auto y = ((float) row + 0.5f) / (float) kAtlasCell * 2.0f - 1.0f;
    const auto r = std::sqrt (x * x + y * y);
    // Full up to radius 0.75, then a linear fall to 0 at radius 1, which keeps a sprite from
    // showing the square of its cell.
    const auto edge = juce::jlimit (0.0f, 1.0f, (1.0f - r) * 4.0f);

    switch (cell)
    {
        case 0:
            // Near the centre the sum approaches 1.5; atlasByte clamps it, which gives the dot a
            // flat, saturated core.
            return (std::exp (-5.0f * r * r) + 0.5f * std::exp (-40.0f * r * r)) * edge;
        case 1:
        {
            const auto d = (r - 0.8f) / 0.09f;
            return (std::exp (-d * d) + 0.08f * std::exp (-3.0f * r * r)) * edge;
        }
        case 2:
            // Brightest towards its +x end, so a streak drawn along its velocity leads with its head.
            return ((x * 0.5f + 0.5f) * 0.55f + 0.45f) * juce::jlimit (0.0f, 1.0f, (1.0f - std::abs (x)) * 3.0f)
                   * std::exp (-9.0f * y * y);
        case 3:
            return (std::exp (-30.0f * r * r) + std::exp (-3.2f * std::abs (x)) * std::exp (-220.0f * y * y)
                    + std::exp (-220.0f * x * x) * std::exp (-3.2f * std::abs (y)))
                   * edge;
        default:
            return 0.0f;
    }
}

juce::uint8 atlasByte (int cell, int column, int row)
{
    return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, atlasValue (cell, column, row)) * 255.0f);
}

int blurKey (float sigma)
{
    // Steps of one eighth: 0.3 gives 2.4, so key 2 and a kernel of sigma 0.25. Zero becomes key 1,
    // sigma 0.125, so no kernel is asked for with sigma 0.
    return juce::jmax (1, juce::roundToInt (sigma * 8.0f));
}

namespace
{
    juce::Image makeAtlasTexture()
    {
        juce::Image atlas (juce::Image::SingleChannel, kAtlasCell * kAtlasCells, kAtlasCell, true);
        juce::Image::BitmapData bits (atlas, juce::Image::BitmapData::writeOnly);
        // The cells lie side by side: atlas column 70 is column 6 of cell 1.
        for (int row = 0; row < kAtlasCell; ++row)
            for (int column = 0; column < kAtlasCell * kAtlasCells; ++column)
                *bits.getPixelPointer (column, row) = atlasByte (column / kAtlasCell, column % kAtlasCell, row);
        return atlas;
    }

    juce::Image makeWhiteTexture()
    {
        juce::Image white (juce::Image::ARGB, 1, 1, false);
        white.setPixelAt (0, 0, juce::Colours::white);
        return white;
    }
} // namespace

Switchboard::Switchboard (Environment environment, DeviceFactory deviceFactory)
    : env (std::move (environment))
    , makeDevice (std::move (deviceFactory))
{
}

Switchboard::~Switchboard() = default;

bool Switchboard::selected()
{
    return env != nullptr && env ("TONARIUM_GPUFX") == "1";
}

bool Switchboard::isAvailable()
{
    // The answer is cached, so later changes to the environment have no effect.
    if (ok < 0)
        ok = selected() && shared().ready ? 1 : 0;
    return ok == 1;
}

bool Switchboard::active()
{
    if (! once && isAvailable())
    {
        // Set before the callback runs, so a callback that itself calls active() does not start it
        // again.
        once = true;
        if (onFirstActive != nullptr)
            onFirstActive();
    }
    return ! failed && isAvailable();
}

void Switchboard::reportFailure (const char* where)
{
    if (failed)
        return;
    failed = true;
    TonariumLog::write (juce::String (kLogPrefix) + "disabled for this session after a failure in "
                        + juce::String (where != nullptr ? where : "?") + " -- falling back to CPU effects");
}

Shared& Switchboard::shared()
{
    if (s != nullptr)
        return *s;

    // Stored before the device is tried: every early return below leaves a context with ready
    // false, and later calls get that same one. Callers must check ready before using the device
    // or the textures.
    s = std::make_unique<Shared>();
    s->dumpDir = variable ("TONARIUM_GPUFX_DUMP");
    s->compareDir = variable ("TONARIUM_BLOOM_COMPARE");
    s->compareSkip = juce::jmax (0, variable ("TONARIUM_BLOOM_COMPARE_SKIP").getIntValue());
    // With the switch off the device is never touched and nothing is logged.
    if (! selected())
        return *s;

    s->device = makeDevice != nullptr ? makeDevice() : nullptr;
    if (s->device == nullptr)
    {
        TonariumLog::write (juce::String (kLogPrefix) + "no device -- CPU effects");
        return *s;
    }

    if (const auto problem = s->device->prepare(); problem.isNotEmpty())
    {
        TonariumLog::write (juce::String (kLogPrefix) + "device setup failed: " + problem);
        return *s;
    }

    s->whiteTexture = makeWhiteTexture();
    s->atlasTexture = makeAtlasTexture();
    s->ready = s->whiteTexture.isValid() && s->atlasTexture.isValid();
    if (s->ready)
        TonariumLog::write (juce::String (kLogPrefix) + "using " + s->device->name());
    return *s;
}

bool Switchboard::metersSupported()
{
    // The availability check comes first, so the meter pass is only prepared on a device that is
    // ready.
    return isAvailable() && shared().ensureMeters();
}

BlurKernel* Switchboard::blurFor (float sigma)
{
    auto& context = shared();
    if (! context.ready)
        return nullptr;

    const auto key = blurKey (sigma);
    if (auto found = context.blurs.find (key); found != context.blurs.end())
        return found->second.get();

    // Built from the key rather than the sigma passed in, so sigmas sharing a key get the same
    // blur whichever came first. A null result is not cached, and the next call asks the device
    // again.
    auto kernel = context.device->makeBlur ((float) key / 8.0f);
    if (kernel == nullptr)
        return nullptr;
    // The map owns the kernel; callers only borrow the pointer.
    return context.blurs.emplace (key, std::move (kernel)).first->second.get();
}

Switchboard& global()
{
    // Declared before the board because the board copies it and the device factory reads it.
    static const Switchboard::Environment environment = [] (const char* name)
    { return juce::SystemStats::getEnvironmentVariable (name, {}); };
    static Switchboard board (environment, []
                              { return chooseDevice (environment); });
    // The static initialiser makes the installation run once, after the board exists. The board is
    // passed in because calling global() from inside install would re-enter this initialisation,
    // which C++ leaves undefined.
    static const bool selfTestInstalled = []
    {
        SelfTest::install (board);
        return true;
    }();
    juce::ignoreUnused (selfTestInstalled);
    return board;
}

bool isAvailable() { return global().isAvailable(); }
bool active() { return global().active(); }
void reportFailure (const char* where) { global().reportFailure (where); }
Shared& shared() { return global().shared(); }
bool metersSupported() { return global().metersSupported(); }
BlurKernel* blurFor (float sigma) { return global().blurFor (sigma); }

// A matching image comes back with its old pixels, so a caller needing a blank one must clear it.
// The result refers to the slot itself and changes with it.
juce::Image& texture (juce::Image& slot, juce::Image::PixelFormat format, int width, int height)
{
    if (! (slot.isValid() && slot.getWidth() == width && slot.getHeight() == height && slot.getFormat() == format))
        slot = juce::Image (format, juce::jmax (1, width), juce::jmax (1, height), true);
    return slot;
}

bool OutputImage::ensure (int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // juce::Image is a reference-counted handle, so a picture handed out earlier stays valid when
    // a new size replaces it here.
    if (! (image.isValid() && image.getWidth() == width && image.getHeight() == height))
        image = juce::Image (juce::Image::ARGB, width, height, true);
    return image.isValid();
}
} // namespace GpuFx
