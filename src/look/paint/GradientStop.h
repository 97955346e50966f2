#pragma once

#include <juce_core/juce_core.h>

/** One stop of a gradient: a position along it and the colour there. */
struct GradientStop
{
    float pos = 0.0f;      // 0 at the start, 1 at the end (0..1 once parsed)
    juce::uint32 argb = 0; // alpha in the top byte, then red, green, blue

    bool operator== (const GradientStop&) const = default;
};
