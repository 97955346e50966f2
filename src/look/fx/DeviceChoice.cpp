/*
 * Picks the effects device by trying OpenGL first and falling back to software when it fails to
 * start or runs on the processor.
 */
#include "look/fx/DeviceChoice.h"

#include "base/TonariumLog.h"
#include "look/fx/GlDevice.h"
#include "look/fx/SoftwareDevice.h"

namespace GpuFx
{
std::unique_ptr<Device> chooseDevice (const Switchboard::Environment& environment)
{
    const auto variable = [&environment] (const char* name)
    { return environment != nullptr ? environment (name) : juce::String(); };
    const auto asked = variable ("TONARIUM_GPUFX_DEVICE");
    // Returns before any OpenGL object is made, so the forced failure has no effect here.
    if (asked == "software")
        return std::make_unique<SoftwareDevice>();

    auto gl = std::make_unique<GlDevice> (variable ("TONARIUM_GPUFX_GL_FAIL") == "1" ? GlDevice::Start::failForTest
                                                                                     : GlDevice::Start::normal);
    if (const auto problem = gl->prepare(); problem.isNotEmpty())
    {
        TonariumLog::write ("GpuFx (OpenGL): " + problem + " -- the software device draws the effects");
        return std::make_unique<SoftwareDevice>();
    }
    // Asking for "gl" skips only this test; a context that failed to start has already fallen back
    // above.
    if (asked != "gl" && gl->rasterisesOnProcessor())
    {
        TonariumLog::write ("GpuFx (OpenGL): " + gl->name() + " rasterises on the processor -- the software device draws the effects");
        return std::make_unique<SoftwareDevice>();
    }
    return gl;
}
} // namespace GpuFx
