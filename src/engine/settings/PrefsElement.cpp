/*
 * Turns settings into one XML element and back. Both directions go through the settings table
 * first, then the two MIDI input lists, then the optional hooks of the carried settings. Reading
 * changes the given settings in place, so the caller decides which values stand where the element
 * is silent.
 */
#include "engine/settings/PrefsElement.h"

#include "base/SettingText.h"
#include "engine/settings/SettingsTable.h"

namespace PrefsElement
{
namespace
{
    /** Replaces list with the inputs of the element (tag ignoring case), when there is one. */
    void readMidiList (const juce::XmlElement& prefs, const char* tag, juce::Array<juce::MidiDeviceInfo>& list)
    {
        const auto* element = SettingText::childIgnoringCase (prefs, tag);
        if (element == nullptr)
            return;

        // Cleared only once the element is found: one without inputs empties the list, while a
        // missing one leaves it as it was.
        list.clearQuick();
        for (auto* input : element->getChildIterator())
        {
            if (! input->getTagName().equalsIgnoreCase ("input"))
                continue;

            const juce::MidiDeviceInfo device (input->getStringAttribute ("name"), input->getStringAttribute ("id"));
            // Either a name or an identifier is enough to keep an input; an entry with neither is
            // dropped.
            if (device.name.isNotEmpty() || device.identifier.isNotEmpty())
                list.addIfNotAlreadyThere (device); // equal means same name and same identifier
        }
    }

    void writeMidiList (juce::XmlElement& prefs, const char* tag, const juce::Array<juce::MidiDeviceInfo>& list)
    {
        // An empty list leaves no element, which readMidiList takes as nothing to apply.
        if (list.isEmpty())
            return;

        auto* element = prefs.createNewChildElement (tag);
        for (const auto& device : list)
        {
            auto* input = element->createNewChildElement ("input");
            input->setAttribute ("id", device.identifier);
            input->setAttribute ("name", device.name);
        }
    }
} // namespace

std::unique_ptr<juce::XmlElement> write (const Settings& settings)
{
    auto prefs = std::make_unique<juce::XmlElement> (kRootTag);
    SettingsTable::writePrefs (settings, *prefs);

    writeMidiList (*prefs, "silentMidiInputs", settings.midi.silentMidiInputs);
    writeMidiList (*prefs, "disabledMidiInputs", settings.midi.disabledMidiInputs);

    // The local name hides the function write inside this if, so the call runs the hook and does
    // not recurse.
    if (const auto& write = SettingsTable::carried().writePrefsElements)
        write (settings, *prefs);

    return prefs;
}

void read (const juce::XmlElement& prefs, Settings& settings)
{
    SettingsTable::readPrefs (prefs, settings);

    // Tells a missing pin from one saved as empty text, which still counts as present. The mark is
    // only set here, not cleared.
    if (! prefs.hasAttribute ("audioOutputDevicePin"))
        settings.audioDevice.audioOutputPinUnset = true;

    readMidiList (prefs, "silentMidiInputs", settings.midi.silentMidiInputs);
    readMidiList (prefs, "disabledMidiInputs", settings.midi.disabledMidiInputs);

    if (const auto& readElements = SettingsTable::carried().readPrefsElements)
        readElements (prefs, settings);
}
} // namespace PrefsElement
