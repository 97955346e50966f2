#pragma once

#include "canvas/SettingsStack.h"

#include <juce_core/juce_core.h>

/** The analysers' stored backdrop switches, "showBg" and "showGuides". [[ message_thread ]] */
namespace BackdropSettings
{
/** Reads both switches, the current values standing for missing ones; true when the element
    carried either. */
bool read (const juce::XmlElement& element, BackdropOptions& options);

/** Writes both as 0 or 1 when `carried` (the layout had them) or either switch is off. A layout
    saved without them, both on, so saves again without them, byte for byte. */
void write (juce::XmlElement& element, const BackdropOptions& options, bool carried);
} // namespace BackdropSettings
