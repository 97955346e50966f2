/*
 * Keeps an analyser's two backdrop switches as XML attributes. `read` reports whether the layout
 * had them, and passing that answer to `write` as `carried` keeps them there.
 */
#include "widgets/analysis/BackdropSettings.h"

#include "base/SettingText.h"

namespace BackdropSettings
{
namespace
{
    constexpr const char* kShowBg = "showBg";
    constexpr const char* kShowGuides = "showGuides";
} // namespace

bool read (const juce::XmlElement& element, BackdropOptions& options)
{
    options.showBg = SettingText::readSwitch (element, kShowBg, options.showBg);
    options.showGuides = SettingText::readSwitch (element, kShowGuides, options.showGuides);
    return element.hasAttribute (kShowBg) || element.hasAttribute (kShowGuides);
}

void write (juce::XmlElement& element, const BackdropOptions& options, bool carried)
{
    // Both are written or neither: with showBg off and showGuides on, showGuides is stored as
    // well.
    if (! carried && options.showBg && options.showGuides)
        return;
    element.setAttribute (kShowBg, SettingText::fromBool (options.showBg));
    element.setAttribute (kShowGuides, SettingText::fromBool (options.showGuides));
}
} // namespace BackdropSettings
