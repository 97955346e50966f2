/*
 * Carries device choices between the stored settings and the options panel, in both directions.
 * Pushing reads the settings and fills the rows; the wired callbacks pass a choice to the output
 * pin, the sources service, the MIDI inputs or a hook. After an output or driver choice the rows
 * are filled again from the settings, since what was stored can differ from what was picked. The
 * label of the default input is remembered between showing and choosing, because the panel hands
 * back only text.
 */
#include "window/sources/DeviceOptions.h"

#include "engine/audio/DefaultInput.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/settings/Settings.h"
#include "options/OptionsPanel.h"
#include "options/controls/DeviceNames.h"
#include "window/sources/AudioOutputPin.h"
#include "window/sources/MidiInputController.h"

// The hooks are called without a check, so all of them must be set: an empty std::function throws.
DeviceOptions::DeviceOptions (EngineServices& p, AudioOutputPin& pin, MidiInputController& inputs, Hooks h)
    : processor (p)
    , outputPin (pin)
    , midiInputs (inputs)
    , hooks (std::move (h))
{
}

juce::StringArray DeviceOptions::inputDeviceNames (juce::AudioDeviceManager* devices)
{
    // Entry 0 is present on every path, so callers may read names[0] even without a device
    // manager.
    juce::StringArray names { kDefaultInput };
    if (devices == nullptr)
        return names;

    // The driver the application plays through: another driver's inputs would open a second
    // device beside it (ALSA plug-ins under JACK).
    const auto& types = devices->getAvailableDeviceTypes(); // creates and scans them the first time
    auto* type = devices->getCurrentDeviceTypeObject();
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return names;

    // Replaces entry 0 instead of adding one: a default input shown as "Mic" gives "System default
    // (Mic)". That input still appears under its own name below, so it can also be chosen
    // outright.
    if (const auto byDefault = DefaultInput::of (*type); byDefault.isNotEmpty())
        names.set (0, juce::String (kDefaultInput) + " (" + DeviceNames::shown (byDefault) + ")");

    for (const auto& name : type->getDeviceNames (true))
        if (name.isNotEmpty() && name != names[0])
            names.addIfNotAlreadyThere (name);
    return names;
}

void DeviceOptions::pushOptions (OptionsPanel& panel)
{
    const auto& settings = processor.prefs().values();
    auto* devices = hooks.deviceManager();

    panel.setMidiOutputs (hooks.midiOutputs(), settings.midi.hardwareMidiOutId, settings.midi.hardwareMidiOutName);
    panel.setPinnedOutput (settings.audioDevice.audioOutputDevicePin);
    panel.setDeviceManager (devices);
    showInputs (panel);
}

void DeviceOptions::showInputs (OptionsPanel& panel)
{
    const auto names = inputDeviceNames (hooks.deviceManager());
    // Kept for onInputDevice, which must compare with the exact label on show, including the name
    // in brackets.
    defaultInputEntry = names[0];
    const auto& chosen = processor.prefs().values().audioDevice.inputDevice;
    // An empty stored choice stands for the default and selects entry 0.
    panel.setInputDevices (names, chosen.isNotEmpty() ? chosen : defaultInputEntry);
}

void DeviceOptions::showPin (OptionsPanel& panel)
{
    // The panel may show a pin the choice did not keep (a driver that lacks it clears it), and
    // the inputs are the new driver's.
    panel.setPinnedOutput (processor.prefs().values().audioDevice.audioOutputDevicePin);
    showInputs (panel);
    hooks.sourcesChanged();
}

void DeviceOptions::wireOptions (OptionsPanel& panel)
{
    // The panel is captured by reference because showPin writes the result back into the panel
    // that raised the callback.
    panel.onAudioOutputDevice = [this, &panel] (const juce::String& name)
    {
        outputPin.chooseOutput (hooks.deviceManager(), name);
        showPin (panel);
    };
    panel.onAudioDriverType = [this, &panel] (const juce::String& typeName)
    {
        // A refused driver changed nothing, so the rows are left as they are.
        if (outputPin.chooseDriver (hooks.deviceManager(), typeName))
            showPin (panel);
    };
    // The default entry is stored as an empty name, not as its label: "System default (Mic)"
    // becomes "", so the choice does not depend on which input is the default at the time.
    panel.onInputDevice = [this] (const juce::String& name)
    { processor.sources().setInputDevice (name == defaultInputEntry ? juce::String() : name); };

    panel.onMidiOutDevice = [this] (const juce::String& identifier)
    { hooks.chooseMidiOut (identifier); };
    panel.onResetStuckNotes = [this]
    { hooks.resetStuckNotes(); };

    panel.onMidiInputEnabled = [this] (const juce::String& identifier, bool on)
    { midiInputs.setEnabledByUser (identifier, on); };
    panel.onMidiInputSilent = [this] (const juce::MidiDeviceInfo& device, bool silent)
    { midiInputs.setSilentByUser (device, silent); };
    panel.isMidiInputEnabled = [this] (const juce::String& identifier, const juce::String& name)
    { return midiInputs.isListening (identifier, name); };
    panel.isMidiInputSilent = [this] (const juce::String& identifier, const juce::String& name)
    { return midiInputs.isSilent (identifier, name); };
    // Builds the rows anew on each call, so they show the inputs and their states as of that
    // moment.
    panel.midiInputRows = [this]
    {
        std::vector<MidiInputsList::Row> rows;
        for (const auto& device : midiInputs.availableInputs())
        {
            MidiInputsList::Row row { device };
            row.enabled = midiInputs.isListening (device.identifier, device.name); // a silent input shows as on
            row.silent = midiInputs.isSilent (device.identifier, device.name);
            rows.push_back (std::move (row));
        }
        return rows;
    };
}
