#pragma once

#include "look/paint/GradientStop.h"

#include <juce_core/juce_core.h>

#include <vector>

/** An accent: one solid ARGB colour, or a gradient of two or more stops.

    With fewer than two stops the paint is solid and `colour` is all of it. Its text form is what
    preferences, layouts and per-widget overrides store, so it must stay exactly as it is:
    "FFFF5B5B" for a solid paint, "0.0000:FFFF5B5B,1.0000:FFEAB308" for a gradient.
    [[ message_thread ]] (a plain value; copies may be read anywhere)
*/
struct AccentPaint
{
    static constexpr juce::uint32 kDefaultColour = 0xFFFF5B5B;

    juce::uint32 colour = kDefaultColour;
    std::vector<GradientStop> stops; // ascending positions when it is a gradient

    bool isGradient() const noexcept { return stops.size() >= 2; }

    /** The colour at t (clamped to 0..1), blended between the neighbouring stops. */
    juce::uint32 at (float t) const;

    /** One colour that stands for the paint: for a gradient the stop with the most value times
        saturation, the earliest of equals. */
    juce::uint32 representative() const;

    /** The text form; positions always use "." and four decimals, whatever the locale. */
    juce::String toString() const;

    /** Parses the text form. Never fails: text it cannot use gives a copy of the fallback, and
        unusable gradient stops are skipped. */
    static AccentPaint fromString (const juce::String& text, const AccentPaint& fallback);

    bool operator== (const AccentPaint&) const = default;
};
