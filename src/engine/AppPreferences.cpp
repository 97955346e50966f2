// The application preferences: prefs.xml, read into and written from the processor's settings.

#include "engine/AppPreferences.h"

#include "base/AppPaths.h"
#include "base/RegularFile.h"
#include "base/SafeXml.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/settings/PrefsElement.h"
#include "online/TonariumAnalytics.h"

namespace
{
constexpr const char* kBadCopyName = "prefs.xml.bad";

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
        else if (! root->getTagName().equalsIgnoreCase (PrefsElement::kRootTag))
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
    // The usage-data choices live in the analytics state; prefs.xml only keeps them.
    auto& analytics = TonariumAnalytics::state();
    settings.usage = { analytics.enabled, analytics.chordFirstDetected };

    PrefsElement::read (prefs, settings);
    storedRevision.bump();

    TonariumAnalytics::setEnabled (settings.usage.shareUsageData);
    analytics.chordFirstDetected = analytics.chordFirstDetected || settings.usage.chordFirstDetected;
}

std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::createAppPrefsXml() const
{
    auto copy = settings;
    const auto& analytics = TonariumAnalytics::state();
    copy.usage = { analytics.enabled, analytics.chordFirstDetected };
    return PrefsElement::write (copy);
}

void AudioPluginAudioProcessor::saveAppPrefs() const
{
    const auto file = getAppPrefsFile();

    // Written to a temporary file first and then moved over prefs.xml, so a crash mid-write
    // leaves the previous file whole.
    if (! createAppPrefsXml()->writeTo (file))
        TonariumLog::write ("prefs: could not write " + file.getFullPathName());
}
