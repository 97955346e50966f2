#pragma once

#include "engine/settings/StoredRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class AudioPluginAudioProcessor;
class AutoUpdater;
struct Settings;

/** Every setting the session state and prefs.xml keep, and the application preferences file.
    Handed out by the processor, which outlives it. [[ message_thread ]]
*/
class PrefsService
{
public:
    explicit PrefsService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    const Settings& values() const noexcept;

    /** The settings to change: the call counts as a change to the stored state (see
        revision()), so take it only where a value is written. */
    Settings& edit() noexcept;

    /** One record of the settings for a holder that reads it and sometimes changes it. */
    template <typename Record>
    StoredRecord<Record> record (Record Settings::*member) noexcept
    {
        return { settings().*member, storedRevision() };
    }

    /** Moves whenever a stored value changed: a setting, a service call that changes what the
        session keeps (volumes, gains, tracks, metronome, MIDI file...), or a loaded session or
        prefs file. [[ any_thread ]] */
    std::uint64_t revision() const noexcept;

    /** Writes every preference over prefs.xml. A failed write leaves the settings as they are. */
    void save() const;

    /** Reads prefs.xml into the settings (see the processor for a missing or unreadable file). */
    void load();

    /** Applies a parsed prefs element (root TonariumPrefs). */
    void apply (const juce::XmlElement& prefs);

    /** The prefs element as save() writes it. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Writes the session settings a layout's "Audio" child carries (source gains and record
        tracks, synth volume, input mono) as attributes of audio, under the child's names. */
    void writeLayoutAudio (juce::XmlElement& audio) const;

    /** Applies them from a layout's "Audio" child by the layout's guarded rules; the record
        tracks follow the masks read. */
    void readLayoutAudio (const juce::XmlElement& audio);

    AutoUpdater& autoUpdater() noexcept;

private:
    Settings& settings() noexcept;
    StoredRevision& storedRevision() noexcept;

    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsService)
};
