/*
 * Turns setting text into values and back, with overloads that read the text from an XML
 * attribute. Those return the caller's fallback when the attribute is missing and otherwise hand
 * its text to the plain readers, which have no fallback of their own. Real numbers go further:
 * text that gives no finite number also yields the fallback.
 */
#include "base/SettingText.h"

#include "base/NumberText.h"

#include <cmath>
#include <limits>

namespace SettingText
{
bool readBool (const juce::String& text)
{
    // Only the first character after leading whitespace counts: "yes", " True" and "10" are true,
    // while "on", "2" and empty text are false.
    const auto c = *text.getCharPointer().findEndOfWhitespace();
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

juce::int64 readInt64 (const juce::String& text)
{
    return NumberText::readInt64 (text);
}

int readInt (const juce::String& text)
{
    // Clamped before narrowing: 3000000000 becomes 2147483647, where a bare cast would wrap to a
    // negative number.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               readInt64 (text));
}

double readDouble (const juce::String& text)
{
    auto p = text.getCharPointer();
    // NaN stands for "no number", which readReal's finite check turns into the fallback.
    return NumberText::readDouble (p).value_or (std::numeric_limits<double>::quiet_NaN());
}

juce::String fromBool (bool value)
{
    return value ? "1" : "0";
}

juce::uint32 readColour (const juce::String& text)
{
    // Keeps the low 32 bits, so 4294967295 and -1 both give 0xffffffff. readInt would not do here,
    // as it clamps the first to 2147483647.
    return (juce::uint32) (juce::uint64) readInt64 (text);
}

juce::StringArray listPieces (const juce::String& text)
{
    // Blank pieces are dropped and the rest trimmed: "1, ,2," gives "1" and "2".
    juce::StringArray pieces;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
        if (piece.trim().isNotEmpty())
            pieces.add (piece.trim());

    return pieces;
}

std::vector<juce::uint32> readColourList (const juce::String& text)
{
    std::vector<juce::uint32> colours;
    for (const auto& piece : listPieces (text))
        colours.push_back (readColour (piece));

    return colours;
}

juce::String fromColourList (const std::vector<juce::uint32>& colours)
{
    juce::StringArray pieces;
    for (auto argb : colours)
        pieces.add (juce::String (argb));

    return pieces.joinIntoString (",");
}

//==============================================================================
bool readBool (const juce::XmlElement& element, juce::StringRef name, bool fallback)
{
    return element.hasAttribute (name) ? readBool (element.getStringAttribute (name)) : fallback;
}

bool readSwitch (const juce::XmlElement& element, juce::StringRef name, bool fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    const auto text = element.getStringAttribute (name);
    // Wider than readBool: a number such as "2" or "-1" also switches on.
    return readBool (text) || readInt (text) != 0;
}

int readInt (const juce::XmlElement& element, juce::StringRef name, int fallback)
{
    return element.hasAttribute (name) ? readInt (element.getStringAttribute (name)) : fallback;
}

int readClamped (const juce::XmlElement& element, juce::StringRef name, int lo, int hi, int fallback)
{
    // The fallback is clamped too: with a range of 1 to 10, a fallback of 0 gives 1.
    return juce::jlimit (lo, hi, readInt (element, name, fallback));
}

double readReal (const juce::XmlElement& element, juce::StringRef name, double fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    const auto value = readDouble (element.getStringAttribute (name));
    return std::isfinite (value) ? value : fallback;
}

float readFloat (const juce::XmlElement& element, juce::StringRef name, float fallback)
{
    // Narrowed first: a double beyond the float range becomes infinite here, and is refused.
    const auto value = (float) readReal (element, name, fallback);
    return std::isfinite (value) ? value : fallback;
}

juce::uint32 readColour (const juce::XmlElement& element, juce::StringRef name, juce::uint32 fallback)
{
    return element.hasAttribute (name) ? readColour (element.getStringAttribute (name)) : fallback;
}

// Looks at direct children only and returns the first match. The element still belongs to the
// parent, so the pointer must not outlive it.
const juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}
} // namespace SettingText
