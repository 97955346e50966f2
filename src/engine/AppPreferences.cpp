// The application preferences: prefs.xml, read into and written from the processor's settings.

#include "engine/AppPreferences.h"

#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "base/SavedFile.h"
#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/settings/PrefsElement.h"
#include "online/TonariumAnalytics.h"

//==============================================================================
bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name, const juce::Array<juce::MidiDeviceInfo>& available)
{
    for (const auto& entry : list)
    {
        // An equal identifier settles it, even when the device has been renamed since the entry
        // was saved.
        if (identifier.isNotEmpty() && entry.identifier == identifier)
            return true;

        if (name.isEmpty() || entry.name != name || entry.identifier == identifier)
            continue;

        // An empty `available` cannot show that the saved identifier is still in use, so the name
        // decides alone.
        if (entry.identifier.isEmpty() || available.isEmpty())
            return true;

        // Say the entry is "a1" named "Keys" and the question is about "b2" named "Keys". While
        // "a1" is still available, these are two devices of one name and the entry does not match;
        // once "a1" is gone, it does.
        const bool savedIdStillPresent = std::any_of (available.begin(), available.end(), [&entry] (const auto& a)
                                                      { return a.identifier == entry.identifier; });
        if (! savedIdStillPresent)
            return true;
    }

    return false;
}

bool midiDeviceListMatches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier, const juce::String& name)
{
    // Asks the system for its inputs on each call; a caller testing several devices can fetch the
    // list once and use the other overload.
    return midiDeviceListMatches (list, identifier, name, juce::MidiInput::getAvailableDevices());
}

void midiDeviceListSet (juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& device, bool include)
{
    // Runs from the end, because `remove` shifts the later entries down and a forward loop would
    // step over one.
    for (int i = list.size(); --i >= 0;)
    {
        const auto& entry = list.getReference (i);
        if ((device.identifier.isNotEmpty() && entry.identifier == device.identifier)
            || (device.name.isNotEmpty() && entry.name == device.name))
            list.remove (i);
    }

    // Appending after the removal leaves the device listed once, with its current identifier and
    // name.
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
    const auto read = SavedFile::readXml (file, PrefsElement::kRootTag, SafeXml::kMaxFileBytes);

    // With no problem reported, the file is written straight away. If `keepAside` returns false
    // nothing is written, so the old file stays in place; either way the settings in memory stay
    // as they were.
    if (read.root == nullptr)
    {
        // A file that cannot be read is kept aside before the current values are written in its place.
        if (read.problem.isEmpty() || SavedFile::keepAside (file, read.problem, "prefs", "wrote the current settings"))
            saveAppPrefs();

        return;
    }

    applyAppPrefs (*read.root);
}

void AudioPluginAudioProcessor::applyAppPrefs (const juce::XmlElement& prefs)
{
    // The usage-data choices live in the analytics state; prefs.xml only keeps them.
    auto& analytics = TonariumAnalytics::state();
    // Loaded before the read, so that it starts from the live choices and not from an older copy
    // in `settings`.
    settings.usage = { analytics.enabled, analytics.chordFirstDetected };

    PrefsElement::read (prefs, settings);
    storedRevision.bump();

    TonariumAnalytics::setEnabled (settings.usage.shareUsageData);
    // The flag only goes from false to true: a file that says false does not undo a detection
    // already made in this run.
    analytics.chordFirstDetected = analytics.chordFirstDetected || settings.usage.chordFirstDetected;
}

std::unique_ptr<juce::XmlElement> AudioPluginAudioProcessor::createAppPrefsXml() const
{
    // The usage fields are refreshed in a copy, since this method is const and `settings` may hold
    // older values.
    auto copy = settings;
    const auto& analytics = TonariumAnalytics::state();
    copy.usage = { analytics.enabled, analytics.chordFirstDetected };
    return PrefsElement::write (copy);
}

void AudioPluginAudioProcessor::saveAppPrefs() const
{
    // Whole or not at all, and not again when nothing changed; a failure is logged and reported.
    juce::ignoreUnused (SavedFile::writeText (getAppPrefsFile(), createAppPrefsXml()->toString(), "prefs"));
}
