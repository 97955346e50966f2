// The main window's device steps: the MIDI input pass and the user's input choices, the stuck-
// note reset, the hardware MIDI output, the output pin and the source mode the top bar shows.

#include "base/TonariumLog.h"
#include "engine/PluginProcessor.h"
#include "engine/audio/StandaloneBridge.h"
#include "online/TonariumAnalytics.h"
#include "window/PluginEditor.h"
#include "window/sources/SourceLabels.h"

namespace
{
juce::AudioDeviceManager* shellDeviceManager()
{
    return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
}
} // namespace

void AudioPluginAudioProcessorEditor::wireMidiInputs()
{
    if (standalone)
    {
        testMidiInput = TestMidiPipeInput::fromEnvironment();
        if (testMidiInput != nullptr)
            TonariumLog::write ("MIDI: test input '" + juce::String (TestMidiPipeInput::kName) + "' reads "
                                + juce::SystemStats::getEnvironmentVariable (TestMidiPipeInput::kEnvironmentVariable, {}));
    }

    midiInputs.log = [] (const juce::String& line)
    { TonariumLog::write (line); };
    midiInputs.savePrefs = [this]
    { audioProcessor.prefs().save(); };
    midiInputs.sourcesChanged = [this]
    { applySourceMode(); };
    midiInputs.releaseAllNotes = [this]
    {
        audioProcessor.play().panic();
    };
    midiInputs.onInputEnabled = [] (int count)
    { TonariumAnalytics::track ("midi_input_enabled", "device_count", count); };

    outputPin.log = [] (const juce::String& line)
    { TonariumLog::write (line); };
    outputPin.savePrefs = [this]
    { audioProcessor.prefs().save(); };
}

MidiDeviceHub* AudioPluginAudioProcessorEditor::midiHub()
{
    auto* devices = shellDeviceManager();

    if (devices != shellMidiHubDevices)
    {
        shellMidiHub.reset();
        shellMidiHubDevices = devices;

        if (devices != nullptr)
        {
            auto* player = TonariumBridge::getShellMidiCallback != nullptr ? TonariumBridge::getShellMidiCallback() : nullptr;
            shellMidiHub = std::make_unique<ShellMidiDeviceHub> (*devices, player, testMidiInput.get());
        }
    }

    return shellMidiHub.get();
}

void AudioPluginAudioProcessorEditor::syncMidiInputDevices()
{
    midiInputs.sync();
}

int AudioPluginAudioProcessorEditor::listeningMidiInputCount() const
{
    return midiInputs.listeningCount();
}

bool AudioPluginAudioProcessorEditor::isMidiInputListening (const juce::String& identifier, const juce::String& name) const
{
    return midiInputs.isListening (identifier, name);
}

void AudioPluginAudioProcessorEditor::setMidiInputEnabledByUser (const juce::String& identifier, bool enabled)
{
    midiInputs.setEnabledByUser (identifier, enabled);
}

void AudioPluginAudioProcessorEditor::setMidiInputSilentByUser (const juce::MidiDeviceInfo& device, bool silent)
{
    midiInputs.setSilentByUser (device, silent);
}

void AudioPluginAudioProcessorEditor::resetStuckNotes()
{
    const int before = audioProcessor.play().notesReleased();
    audioProcessor.play().panic();

    // No held chord or kept bass stays on screen.
    musicFeed.holdAndKeep.latch = {};
    musicFeed.holdAndKeep.keeper = {};
    musicFeed.captureLatch = {};
    musicFeed.captureWasLatched = false;

    juce::Component::SafePointer<AudioPluginAudioProcessorEditor> window (this);
    juce::Timer::callAfterDelay (150, [window, before]
                                 {
                                     if (window == nullptr)
                                         return;
                                     const int n = window->audioProcessor.play().notesReleased() - before;
                                     window->recordOverlay.showToast (n <= 0   ? juce::String ("No stuck notes")
                                                                      : n == 1 ? juce::String ("Released 1 stuck note")
                                                                               : "Released " + juce::String (n) + " stuck notes",
                                                                      3000);
                                     TonariumLog::write ("Panic: released " + juce::String (juce::jmax (0, n)) + " note(s)"); });
}

void AudioPluginAudioProcessorEditor::chooseMidiOutDevice (const juce::String& identifier)
{
    juce::String name;
    if (auto* hub = midiHub())
    {
        for (const auto& output : hub->getOutputDevices())
            if (output.identifier == identifier)
                name = output.name;
    }
    else
    {
        for (const auto& output : juce::MidiOutput::getAvailableDevices())
            if (output.identifier == identifier)
                name = output.name;
    }

    midiInputs.forgetInputsNamed (audioProcessor.play().hardwareMidiOut().getOpenDeviceName());

    auto& midi = audioProcessor.prefs().values().midi;
    midi.hardwareMidiOutId = identifier;
    midi.hardwareMidiOutName = name;
    audioProcessor.play().hardwareMidiOut().openDevice (identifier, name);
    applySourceMode();
}

void AudioPluginAudioProcessorEditor::applySourceMode()
{
    if (sourceSelector.selectedIndex != sourceMode)
    {
        sourceSelector.selectedIndex = sourceMode;
        sourceSelector.repaint();
    }
    if (pluginModeSelector.selectedIndex != pluginMode)
    {
        pluginModeSelector.selectedIndex = pluginMode;
        pluginModeSelector.repaint();
    }

    // A chosen hardware MIDI output plays the notes; choosing none gives the instrument back.
    const auto source = audioProcessor.prefs().values().midi.hardwareMidiOutId.isNotEmpty() ? SoundSource::midiOut
                        : pluginMode == 1                                                   ? SoundSource::plugin
                                                                                            : SoundSource::sampled;
    audioProcessor.prefs().values().play.soundSource = source;

    refreshPluginList();

    juce::StringArray listening;
    for (const auto& input : midiInputs.availableInputs())
        if (midiInputs.isListening (input.identifier, input.name))
            listening.add (input.name);
    SourceLabels::setTextIfChanged (midiSourceButton, SourceLabels::midiSource (listening));

    juce::String outputName;
    if (auto* devices = shellDeviceManager())
        outputName = devices->getAudioDeviceSetup().outputDeviceName;
    SourceLabels::setTextIfChanged (audioOutputButton, SourceLabels::audioOutput (outputName));

    refreshInstrumentButton();
    resized();
}

bool AudioPluginAudioProcessorEditor::reconcileAudioOutputDevice()
{
    return outputPin.reconcile (shellDeviceManager());
}

void AudioPluginAudioProcessorEditor::chooseAudioOutputDevice (const juce::String& name)
{
    outputPin.chooseOutput (shellDeviceManager(), name);
    applySourceMode();
}
