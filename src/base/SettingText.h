#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The reading rules of stored text: prefs.xml, the session state and the layout files, which
    users edit and copy. Lenient on purpose: whatever a file holds reads as some value, never as
    an error. The attribute readers give `fallback` for a missing attribute. [[ any_thread ]]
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

/** A floating-point number after leading blanks, read by NumberText::readDouble; text that is
    not a number reads as 0. May be infinite or NaN when the text says so, and is NaN for text
    that reader refuses (an over-long exponent or mantissa), so the attribute readers fall back. */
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

//==============================================================================
/** readBool of the attribute. */
bool readBool (const juce::XmlElement& element, juce::StringRef name, bool fallback);

/** A switch: readBool's true words and any non-zero number are on. */
bool readSwitch (const juce::XmlElement& element, juce::StringRef name, bool fallback);

/** readInt of the attribute. */
int readInt (const juce::XmlElement& element, juce::StringRef name, int fallback);

/** readInt of the attribute, or fallback, brought into lo..hi. */
int readClamped (const juce::XmlElement& element, juce::StringRef name, int lo, int hi, int fallback);

/** An enum stored as its number, brought into lo..hi: numbers outside the enum never escape. */
template <typename Enum>
Enum readEnum (const juce::XmlElement& element, juce::StringRef name, Enum lo, Enum hi, Enum fallback)
{
    return static_cast<Enum> (readClamped (element, name, static_cast<int> (lo), static_cast<int> (hi), static_cast<int> (fallback)));
}

/** readDouble of the attribute; fallback too when it is not finite. */
double readReal (const juce::XmlElement& element, juce::StringRef name, double fallback);

/** readReal narrowed to float; fallback too when the narrowed value is not finite (huge values). */
float readFloat (const juce::XmlElement& element, juce::StringRef name, float fallback);

/** readColour of the attribute. */
juce::uint32 readColour (const juce::XmlElement& element, juce::StringRef name, juce::uint32 fallback);

/** The first child of parent whose tag equals tag ignoring case, or null: stored tags are
    matched without case. */
const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag);
} // namespace SettingText
