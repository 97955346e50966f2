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

/** An ARGB colour written as an unsigned decimal: read by readInt64 and cut to its low 32 bits. */
juce::uint32 readColour (const juce::String& text);

/** A stored list split at every ",", pieces trimmed, empty ones dropped. */
juce::StringArray listPieces (const juce::String& text);

/** A list of colours, each piece of listPieces read by readColour. */
std::vector<juce::uint32> readColourList (const juce::String& text);

/** The colours as unsigned decimals joined with "," (no blanks; empty for none). */
juce::String fromColourList (const std::vector<juce::uint32>& colours);

/** The first child of parent whose tag equals tag ignoring case, or null: stored tags are
    matched without case. */
const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag);
} // namespace SettingText
