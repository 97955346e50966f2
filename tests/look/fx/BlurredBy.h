#pragma once

#include "look/fx/GpuFx.h"

#include <gtest/gtest.h>

/** The source blurred by the kernel into a new image whose stale bytes every pixel must
    overwrite. */
inline juce::Image blurredBy (GpuFx::BlurKernel& kernel, const juce::Image& source)
{
    juce::Image out (source.getFormat(), source.getWidth(), source.getHeight(), false);
    out.clear (out.getBounds(), juce::Colour (0xFF808080));
    EXPECT_TRUE (kernel.encode (source, out));
    return out;
}
