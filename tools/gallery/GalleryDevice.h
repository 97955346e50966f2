#pragma once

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
