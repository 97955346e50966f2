#pragma once

#include "look/paint/SavedGradient.h"

#include <vector>

/** The gradients on offer: five built-ins that never change, and the user's saved list, which
    the main window installs from the preferences whenever it changes. Nothing here saves the
    user's list. [[ message_thread ]]
*/
namespace GradientLibrary
{
/** Sunset, Ocean, Violet, Spectrum and Mono, in that order; built on first use. */
const std::vector<SavedGradient>& builtIns();

/** Replaces the user's list as a whole. */
void set (std::vector<SavedGradient> gradients);

/** The user's list in stored order; empty until the first set(). */
const std::vector<SavedGradient>& user();

/** A new identifier for a user gradient: a random version-4 UUID, dashed, lower case. */
juce::String newId();
} // namespace GradientLibrary
