#pragma once

#include "look/fx/GpuFx.h"

namespace GpuFx
{
/** The device that TONARIUM_GPUFX=1 runs on this machine.

    TONARIUM_GPUFX_DEVICE "gl" or "software" asks for one. Otherwise OpenGL runs the effects where
    a graphics processor draws them, and our software device where the only OpenGL is a
    rasteriser on the processor (Mesa's llvmpipe): there the software device finishes the
    effects frame sooner and keeps the other cores free (bench/EffectsFrameBench.cpp).

    An OpenGL context that fails to start writes one log line and leaves the software device.
    TONARIUM_GPUFX_GL_FAIL=1 makes it fail, to try the fallback. [[ message_thread ]]
*/
std::unique_ptr<Device> chooseDevice (const Switchboard::Environment& environment);
} // namespace GpuFx
