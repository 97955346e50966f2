// The application preferences: prefs.xml, read into and written from the processor's members.

#include "engine/AppPreferences.h"

#include "base/AppPaths.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/settings/ChordDefinitionXml.h"
#include "engine/settings/SettingText.h"
#include "look/paint/GradientLibrary.h"
#include "music/ChordDictionary.h"
#include "online/TonariumAnalytics.h"

#include <cmath>

namespace
{
constexpr const char* kRootTag = "TonariumPrefs";
constexpr const char* kBadCopyName = "prefs.xml.bad";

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

/** Reads a present attribute into a member by the reading rules; an absent one leaves it. */
struct AttributeReader
{
    const juce::XmlElement& element;

    void operator() (const char* key, bool& member) const
    {
        if (element.hasAttribute (key))
            member = SettingText::readBool (element.getStringAttribute (key));
    }

    void operator() (const char* key, int& member) const
    {
        if (element.hasAttribute (key))
            member = SettingText::readInt (element.getStringAttribute (key));
    }

    void operator() (const char* key, juce::String& member) const
    {
        if (element.hasAttribute (key))
            member = element.getStringAttribute (key);
    }
};

/** Moves an unreadable prefs.xml aside, so that writing the current values over it loses nothing
    the user could still recover. Returns false when it could not be kept. */
bool keepUnreadableFile (const juce::File& file, const juce::String& problem)
{
    const auto badCopy = file.getSiblingFile (kBadCopyName);

    if (badCopy.exists() && ! badCopy.deleteRecursively())
    {
        TonariumLog::write ("prefs: " + file.getFullPathName() + " could not be read (" + problem
                            + ") and " + kBadCopyName + " could not be replaced; the file is left as it is");
        return false;
    }

    if (! file.moveFileTo (badCopy))
    {
        TonariumLog::write ("prefs: " + file.getFullPathName() + " could not be read (" + problem
                            + ") nor kept as " + kBadCopyName + "; the file is left as it is");
        return false;
    }

    TonariumLog::write ("prefs: " + file.getFullPathName() + " could not be read (" + problem + "); kept it as "
                        + kBadCopyName + " and wrote the current settings");
    return true;
}
} // namespace

//==============================================================================
bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name, const juce::Array<juce::MidiDeviceInfo>& available)
{
    for (const auto& entry : list)
    {
        if (identifier.isNotEmpty() && entry.identifier == identifier)
            return true;

        if (name.isEmpty() || entry.name != name || entry.identifier == identifier)
            continue;

        if (entry.identifier.isEmpty() || available.isEmpty())
            return true;

        const bool savedIdStillPresent = std::any_of (available.begin(), available.end(), [&entry] (const auto& a)
                                                      { return a.identifier == entry.identifier; });
        if (! savedIdStillPresent)
            return true;
    }

    return false;
}

bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name)
{
    return midiDeviceListMatches (list, identifier, name, juce::MidiInput::getAvailableDevices());
}

void midiDeviceListSet (juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& device, bool include)
{
    for (int i = list.size(); --i >= 0;)
    {
        const auto& entry = list.getReference (i);
        if ((device.identifier.isNotEmpty() && entry.identifier == device.identifier)
            || (device.name.isNotEmpty() && entry.name == device.name))
            list.remove (i);
    }

    if (include)
        list.add (device);
}

//==============================================================================
juce::File AudioPluginAudioProcessor::getAppPrefsFile()
{
    return AppPaths::appDataFolder().getChildFile ("prefs.xml");
}

void AudioPluginAudioProcessor::loadAppPrefs()
{
    const auto file = getAppPrefsFile();

    if (! file.existsAsFile())
    {
        saveAppPrefs();
        return;
    }

    // Outside text: JUCE's parser recurses per element, expands entities and follows a document
    // type, so the text is vetted before it is parsed (a damaged file must not crash or hang start-up).
    const auto read = RegularFile::readText (file, SafeXml::kMaxFileBytes);
    const auto text = read.value_or (juce::String());
    const auto depth = SafeXml::nestingDepth (text);

    juce::String problem;
    std::unique_ptr<juce::XmlElement> root;

    if (! read.has_value())
    {
        problem = "it is not a regular file of a readable size";
    }
    else if (! depth.has_value() || *depth > SafeXml::kMaxDepth)
    {
        problem = "it holds XML this application does not read";
    }
    else
    {
        juce::XmlDocument document (text);
        root = document.getDocumentElement();

        if (root == nullptr)
            problem = document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("no XML in it");
        else if (! root->getTagName().equalsIgnoreCase (kRootTag))
            problem = "its root element is " + root->getTagName();
    }

    if (problem.isNotEmpty())
    {
        if (keepUnreadableFile (file, problem))
            saveAppPrefs();

        return;
    }

    applyAppPrefs (*root);
}

void AudioPluginAudioProcessor::applyAppPrefs (const juce::XmlElement& prefs)
{
    using namespace SettingText;

    const AttributeReader read { prefs };

    if (prefs.hasAttribute ("savedAccents"))
        savedAccents = readColourList (prefs.getStringAttribute ("savedAccents"));

    read ("glowEnabled", glowEnabled);
    if (prefs.hasAttribute ("glowAmount"))
    {
        const auto amount = readDouble (prefs.getStringAttribute ("glowAmount"));
        if (! std::isnan (amount))
            glowAmount = (float) juce::jlimit (0.0, 2.0, amount);
    }
    read ("globalFont", globalFont);
    read ("gpuEffects", gpuEffects);
    read ("particles", particles);
    read ("particleStyle", particleStyle);
    read ("frameRate", frameRate);

    auto& analytics = TonariumAnalytics::state();
    auto share = analytics.enabled;
    read ("shareUsageData", share);
    TonariumAnalytics::setEnabled (share);
    if (! analytics.chordFirstDetected)
        read ("chordFirstDetected", analytics.chordFirstDetected);

    read ("noteNames", noteNames);
    read ("holdLastChord", holdLastChord);
    read ("editSnap", editSnap);
    read ("editGridPx", editGridPx);
    read ("holdLabelOnly", holdLabelOnly);
    read ("holdFadeHeld", holdFadeHeld);
    read ("keepBassNote", keepBassNote);
    read ("recordFormat", recordFormat);
    read ("midiBrowsePath", midiBrowsePath);
    read ("imageBrowsePath", imageBrowsePath);
    read ("lessonDelayMs", lessonDelayMs);
    read ("studentTrackAccent", studentTrackAccent);

    auto hearPartner = hearLessonPartner.load (std::memory_order_relaxed);
    read ("hearLessonPartner", hearPartner);
    hearLessonPartner.store (hearPartner, std::memory_order_relaxed);

    if (! prefs.hasAttribute ("audioOutputDevicePin"))
        audioOutputPinUnset = true;

    read ("audioOutputDevicePin", audioOutputDevicePin);
    read ("audioOutputDeviceType", audioOutputDeviceType);
    if (prefs.hasAttribute ("audioOutputRate"))
    {
        // Anything but a finite positive rate means "the device's own rate".
        const auto rate = readDouble (prefs.getStringAttribute ("audioOutputRate"));
        audioOutputRate = std::isfinite (rate) && rate > 0.0 ? rate : 0.0;
    }
    read ("audioOutputBuffer", audioOutputBuffer);

    // The clamps hold for kept values too.
    glowAmount = juce::jlimit (0.0f, 2.0f, glowAmount);
    particleStyle = juce::jlimit (0, 9, particleStyle);
    frameRate = frameRate > 0 ? 1 : 0;
    noteNames = juce::jlimit (0, 2, noteNames);
    editGridPx = juce::jlimit (8, 48, editGridPx);
    recordFormat = juce::jlimit (0, 2, recordFormat);

    readMidiList (prefs, "silentMidiInputs", silentMidiInputs);
    readMidiList (prefs, "disabledMidiInputs", disabledMidiInputs);

    if (const auto* defaults = SettingText::childIgnoringCase (prefs, "WidgetDefaults"))
    {
        widgetDefaults = std::make_unique<juce::XmlElement> (*defaults);
        widgetDefaults->setTagName ("WidgetDefaults");
    }

    // Older files kept the keyboard widget's defaults in an element of their own.
    if (const auto* keyboard = SettingText::childIgnoringCase (prefs, "KeyboardDefaults"))
        setWidgetDefaults ("keyboard", *keyboard);

    if (auto defs = ChordDefinitionXml::readList<ChordDefinition> (prefs, [] (ChordDefinition& d)
                                                                   { normalise (d); }))
        chordDefinitions = std::move (*defs);

    if (const auto* list = SettingText::childIgnoringCase (prefs, "Gradients"))
        gradients = readGradients (*list);
}

std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::createAppPrefsXml() const
{
    using SettingText::fromBool;

    auto prefs = std::make_unique<juce::XmlElement> (kRootTag);

    const auto& analytics = TonariumAnalytics::state();

    prefs->setAttribute ("savedAccents", SettingText::fromColourList (savedAccents));
    prefs->setAttribute ("glowEnabled", fromBool (glowEnabled));
    prefs->setAttribute ("glowAmount", (double) glowAmount);
    prefs->setAttribute ("gpuEffects", fromBool (gpuEffects));
    prefs->setAttribute ("particles", fromBool (particles));
    prefs->setAttribute ("particleStyle", particleStyle);
    prefs->setAttribute ("frameRate", frameRate);
    prefs->setAttribute ("shareUsageData", fromBool (analytics.enabled));
    prefs->setAttribute ("chordFirstDetected", fromBool (analytics.chordFirstDetected));
    prefs->setAttribute ("globalFont", globalFont);
    prefs->setAttribute ("audioOutputDevicePin", audioOutputDevicePin);
    prefs->setAttribute ("audioOutputDeviceType", audioOutputDeviceType);
    prefs->setAttribute ("audioOutputRate", audioOutputRate);
    prefs->setAttribute ("audioOutputBuffer", audioOutputBuffer);
    prefs->setAttribute ("noteNames", noteNames);
    prefs->setAttribute ("holdLastChord", fromBool (holdLastChord));
    prefs->setAttribute ("editSnap", fromBool (editSnap));
    prefs->setAttribute ("editGridPx", editGridPx);
    prefs->setAttribute ("holdLabelOnly", fromBool (holdLabelOnly));
    prefs->setAttribute ("holdFadeHeld", fromBool (holdFadeHeld));
    prefs->setAttribute ("keepBassNote", fromBool (keepBassNote));
    prefs->setAttribute ("recordFormat", recordFormat);
    prefs->setAttribute ("midiBrowsePath", midiBrowsePath);
    prefs->setAttribute ("imageBrowsePath", imageBrowsePath);
    prefs->setAttribute ("lessonDelayMs", lessonDelayMs);
    prefs->setAttribute ("studentTrackAccent", studentTrackAccent);
    prefs->setAttribute ("hearLessonPartner", fromBool (hearLessonPartner.load (std::memory_order_relaxed)));

    writeMidiList (*prefs, "silentMidiInputs", silentMidiInputs);
    writeMidiList (*prefs, "disabledMidiInputs", disabledMidiInputs);

    if (widgetDefaults != nullptr)
        prefs->addChildElement (new juce::XmlElement (*widgetDefaults));

    ChordDefinitionXml::appendList (*prefs, chordDefinitions);

    if (! gradients.empty())
    {
        auto* list = prefs->createNewChildElement ("Gradients");
        for (const auto& gradient : gradients)
        {
            auto* g = list->createNewChildElement ("G");
            g->setAttribute ("id", gradient.id);
            g->setAttribute ("name", gradient.name);
            g->setAttribute ("stops", AccentPaint { AccentPaint::kDefaultColour, gradient.stops }.toString());
        }
    }

    return prefs;
}

void AudioPluginAudioProcessor::saveAppPrefs() const
{
    const auto file = getAppPrefsFile();

    // Written to a temporary file first and then moved over prefs.xml, so a crash mid-write
    // leaves the previous file whole.
    if (! createAppPrefsXml()->writeTo (file))
        TonariumLog::write ("prefs: could not write " + file.getFullPathName());
}

void AudioPluginAudioProcessor::setWidgetDefaults (const juce::String& type, const juce::XmlElement& settings)
{
    if (! juce::XmlElement::isValidXmlName (type))
        return;

    if (widgetDefaults == nullptr)
        widgetDefaults = std::make_unique<juce::XmlElement> ("WidgetDefaults");

    for (auto* child : widgetDefaults->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (type))
        {
            widgetDefaults->removeChildElement (child, true);
            break;
        }
    }

    auto copy = std::make_unique<juce::XmlElement> (settings);
    copy->setTagName (type);
    widgetDefaults->addChildElement (copy.release());
}
