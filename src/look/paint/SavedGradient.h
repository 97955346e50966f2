#pragma once

#include "look/paint/GradientStop.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A named gradient the user can pick: a built-in or one of the user's own. */
struct SavedGradient
{
    juce::String id;   // "builtin.<name>" or a dashed random UUID
    juce::String name; // shown to the user
    std::vector<GradientStop> stops;

    bool operator== (const SavedGradient&) const = default;
};
