#pragma once

#include <juce_core/juce_core.h>

/** Reads an offset the user typed into a value label, such as "35 ms" or " +35 ". */
namespace TypedOffset
{
/** Blanks and every "ms" dropped: text of only signs and digits reads as its leading integer
    (an optional sign, then digits up to the first other character), clamped into lo..hi; any
    other text, or none, gives current. Long digit runs saturate, never overflow. */
int read (const juce::String& typed, int current, int lo, int hi);
} // namespace TypedOffset
