#pragma once

#include "look/paint/SavedGradient.h"

#include <vector>

/** The five built-in gradients, which never change, and identifiers for the user's own; the
    user's saved list travels in the look context's values. [[ message_thread ]]
*/
namespace GradientLibrary
{
/** Sunset, Ocean, Violet, Spectrum and Mono, in that order; built on first use. */
const std::vector<SavedGradient>& builtIns();

/** A new identifier for a user gradient: a random version-4 UUID, dashed, lower case. */
juce::String newId();
} // namespace GradientLibrary
