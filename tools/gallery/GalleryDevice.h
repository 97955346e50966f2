#pragma once

#include "look/fx/GlDevice.h"
#include "look/fx/GpuFx.h"
#include "look/fx/SoftwareDevice.h"

/** A switchboard over our software device, selected whatever the environment says, for the
    pages that show the device paths of the effects. */
inline GpuFx::Switchboard& galleryDevice()
{
    static GpuFx::Switchboard board ([] (const char* name)
                                     { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                                     []() -> std::unique_ptr<GpuFx::Device>
                                     { return std::make_unique<SoftwareDevice>(); });
    return board;
}

/** The same over the OpenGL device. Where no context can be made the board is not available and
    the page draws the particles on the CPU. */
inline GpuFx::Switchboard& galleryOpenGl()
{
    static GpuFx::Switchboard board ([] (const char* name)
                                     { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                                     []() -> std::unique_ptr<GpuFx::Device>
                                     { return std::make_unique<GlDevice>(); });
    return board;
}
