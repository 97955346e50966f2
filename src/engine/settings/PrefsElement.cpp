#include "engine/settings/PrefsElement.h"

#include "base/SettingText.h"
#include "engine/settings/ChordDefinitionXml.h"
#include "engine/settings/SettingsTable.h"
#include "look/paint/GradientLibrary.h"
#include "music/ChordDictionary.h"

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

        list.clearQuick();
        for (auto* input : element->getChildIterator())
        {
            if (! input->getTagName().equalsIgnoreCase ("input"))
                continue;

            const juce::MidiDeviceInfo device (input->getStringAttribute ("name"), input->getStringAttribute ("id"));
            if (device.name.isNotEmpty() || device.identifier.isNotEmpty())
                list.addIfNotAlreadyThere (device); // equal means same name and same identifier
        }
    }

    void writeMidiList (juce::XmlElement& prefs, const char* tag, const juce::Array<juce::MidiDeviceInfo>& list)
    {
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

    std::vector<SavedGradient> readGradients (const juce::XmlElement& element)
    {
        const AccentPaint fallback; // solid: a text without two usable stops is dropped below
        std::vector<SavedGradient> gradients;

        for (auto* g : element.getChildIterator())
        {
            if (! g->getTagName().equalsIgnoreCase ("G"))
                continue;

            auto paint = AccentPaint::fromString (g->getStringAttribute ("stops"), fallback);
            if (! paint.isGradient())
                continue;

            SavedGradient gradient;
            gradient.id = g->getStringAttribute ("id");
            if (gradient.id.isEmpty())
                gradient.id = GradientLibrary::newId();

            gradient.name = g->getStringAttribute ("name", "Gradient");
            gradient.stops = std::move (paint.stops);
            gradients.push_back (std::move (gradient));
        }

        return gradients;
    }
} // namespace

std::unique_ptr<juce::XmlElement> write (const Settings& settings)
{
    auto prefs = std::make_unique<juce::XmlElement> (kRootTag);
    SettingsTable::writePrefs (settings, *prefs);

    writeMidiList (*prefs, "silentMidiInputs", settings.midi.silentMidiInputs);
    writeMidiList (*prefs, "disabledMidiInputs", settings.midi.disabledMidiInputs);

    if (settings.canvas.widgetDefaults != nullptr)
        prefs->addChildElement (new juce::XmlElement (*settings.canvas.widgetDefaults));

    ChordDefinitionXml::appendList (*prefs, settings.chords.chordDefinitions);

    if (! settings.look.gradients.empty())
    {
        auto* list = prefs->createNewChildElement ("Gradients");
        for (const auto& gradient : settings.look.gradients)
        {
            auto* g = list->createNewChildElement ("G");
            g->setAttribute ("id", gradient.id);
            g->setAttribute ("name", gradient.name);
            g->setAttribute ("stops", AccentPaint { AccentPaint::kDefaultColour, gradient.stops }.toString());
        }
    }

    return prefs;
}

void read (const juce::XmlElement& prefs, Settings& settings)
{
    SettingsTable::readPrefs (prefs, settings);

    if (! prefs.hasAttribute ("audioOutputDevicePin"))
        settings.audioDevice.audioOutputPinUnset = true;

    readMidiList (prefs, "silentMidiInputs", settings.midi.silentMidiInputs);
    readMidiList (prefs, "disabledMidiInputs", settings.midi.disabledMidiInputs);

    if (const auto* defaults = SettingText::childIgnoringCase (prefs, "WidgetDefaults"))
    {
        auto copy = std::make_shared<juce::XmlElement> (*defaults);
        copy->setTagName ("WidgetDefaults");
        settings.canvas.widgetDefaults = std::move (copy);
    }

    // Older files kept the keyboard widget's defaults in an element of their own.
    if (const auto* keyboard = SettingText::childIgnoringCase (prefs, "KeyboardDefaults"))
        settings.canvas.setWidgetDefaults ("keyboard", *keyboard);

    if (auto defs = ChordDefinitionXml::readList<ChordDefinition> (prefs, [] (ChordDefinition& d)
                                                                   { normalise (d); }))
        settings.chords.chordDefinitions = std::move (*defs);

    if (const auto* list = SettingText::childIgnoringCase (prefs, "Gradients"))
        settings.look.gradients = readGradients (*list);
}
} // namespace PrefsElement
