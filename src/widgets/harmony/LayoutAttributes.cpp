/*
 * Reads integers and switches out of layout XML, with the caller's current value standing in for a
 * missing attribute.
 */
#include "widgets/harmony/LayoutAttributes.h"

#include "base/SettingText.h"

namespace LayoutAttributes
{
int readClamped (const juce::XmlElement& element, const juce::StringRef name, int lo, int hi, int current)
{
    if (! element.hasAttribute (name))
        return current;
    return juce::jlimit (lo, hi, SettingText::readInt (element.getStringAttribute (name)));
}

bool readSwitch (const juce::XmlElement& element, const juce::StringRef name, bool current)
{
    if (! element.hasAttribute (name))
        return current;
    const auto text = element.getStringAttribute (name);
    // Both readings count: readBool takes the true words, readInt catches numbers such as "2".
    return SettingText::readBool (text) || SettingText::readInt (text) != 0;
}
} // namespace LayoutAttributes
