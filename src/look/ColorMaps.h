#pragma once

#include "look/Theme.h"

#include <juce_core/juce_core.h>

/** Colours along six named maps, for spectra, meters, traces and notes.

    Map 0 is the accent ramp: the theme's deepest background, up through the effective accent
    paint (the painting widget's own inside a `WidgetPaint` scope, else the theme's), to white.
    Maps 1 to 5 are fixed tables. Every other index gives the accent ramp.
    [[ message_thread ]] (the accent ramp reads the paint scope); allocates nothing.
*/
namespace ColorMaps
{
/** The display names in index order, as colour-map choices list them. */
const juce::StringArray& names();

/** The colour of map index at t (clamped to 0..1), as ARGB, in the theme the painter follows. */
juce::uint32 sample (int index, float t, const Theme& theme);
} // namespace ColorMaps
