#pragma once

#include "engine/settings/Settings.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The application preferences as the element prefs.xml holds (root "TonariumPrefs"): the
    attributes of the settings table, then the MIDI input lists, then the elements of the settings
    carried for the layers above (SettingsTable::carry). [[ message_thread ]]
*/
namespace PrefsElement
{
constexpr const char* kRootTag = "TonariumPrefs";

/** The element built from settings, in the file's order. */
std::unique_ptr<juce::XmlElement> write (const Settings& settings);

/** Applies a prefs element (its root tag is the caller's to check): what it holds replaces the
    settings, what it lacks keeps them, and every limit holds afterwards. */
void read (const juce::XmlElement& prefs, Settings& settings);
} // namespace PrefsElement
