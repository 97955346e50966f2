#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The reading rules of stored settings (prefs.xml and the session state). Lenient on purpose:
    whatever a file holds reads as some value, never as an error. [[ any_thread ]]
*/
namespace SettingText
{
/** True when the first character after leading blanks is 1, t, T, y or Y. */
bool readBool (const juce::String& text);

/** An optional sign and decimal digits after leading blanks, up to the first other character;
    no digits give 0. Saturates instead of overflowing. */
juce::int64 readInt64 (const juce::String& text);

/** readInt64 clamped into the range of int. */
int readInt (const juce::String& text);

/** A floating-point number after leading blanks; text that is not a number reads as 0. May be
    infinite or NaN when the text says so. */
double readDouble (const juce::String& text);

/** "1" or "0". */
juce::String fromBool (bool value);

/** A list of ARGB colours written as unsigned decimals joined with ",": the text is split at
    every ",", pieces are trimmed, empty ones skipped, each read by readInt64 and cut to its low
    32 bits. */
std::vector<juce::uint32> readColourList (const juce::String& text);

/** The colours as unsigned decimals joined with "," (no blanks; empty for none). */
juce::String fromColourList (const std::vector<juce::uint32>& colours);
} // namespace SettingText
