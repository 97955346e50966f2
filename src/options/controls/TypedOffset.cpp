/*
 * Clamps while the value is still 64-bit, so a number too long for an int becomes lo or hi, not a
 * wrapped value.
 */
#include "options/controls/TypedOffset.h"

#include "base/SettingText.h"

int TypedOffset::read (const juce::String& typed, int current, int lo, int hi)
{
    const auto text = typed.trim().replace ("ms", "").trim();
    if (text.isEmpty() || ! text.containsOnly ("-+0123456789"))
        return current;
    return (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, SettingText::readInt64 (text));
}
