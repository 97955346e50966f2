#pragma once

#include <juce_core/juce_core.h>

/** Reading the harmony widgets' own attributes from a layout element, which the user's files
    supply: a missing attribute keeps the current value, text that is no number reads 0 and huge
    numbers saturate before the range applies. [[ message_thread ]]
*/
namespace LayoutAttributes
{
/** The attribute as an integer clamped to lo..hi, or `current` when it is missing. */
int readClamped (const juce::XmlElement& element, const juce::StringRef name, int lo, int hi, int current);

/** The attribute as a switch, or `current` when it is missing: the framework's true words
    ("true", "yes", "1") and any non-zero number are on. */
bool readSwitch (const juce::XmlElement& element, const juce::StringRef name, bool current);
} // namespace LayoutAttributes
