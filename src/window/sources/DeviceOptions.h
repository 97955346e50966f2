#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

class AudioOutputPin;
class EngineServices;
class MidiInputController;
class OptionsPanel;

/** The options panel's Devices rows: the audio driver, the pinned output and the input source's
    device, the hardware MIDI output, the stuck-note reset and the MIDI inputs list, whose rows it
    answers from the MIDI inputs as the device hub sees them. Outside the standalone build there is
    no device manager: an output choice is only stored, a driver choice does nothing.
    [[ message_thread ]]
*/
class DeviceOptions
{
public:
    /** What the device rows need from their owner. */
    struct Hooks
    {
        /** The shell's device manager as it is now; null outside the standalone build. */
        std::function<juce::AudioDeviceManager*()> deviceManager;
        /** The MIDI outputs the hub lists (the system's without one). */
        std::function<juce::Array<juce::MidiDeviceInfo>()> midiOutputs;
        /** The user picked a hardware MIDI output (empty: none). */
        std::function<void (const juce::String& identifier)> chooseMidiOut;
        std::function<void()> resetStuckNotes;
        /** An output, driver or input changed: the sources shown follow. */
        std::function<void()> sourcesChanged;
    };

    /** The processor, the pin and the inputs outlive this. */
    DeviceOptions (EngineServices& processor, AudioOutputPin& outputPin, MidiInputController& midiInputs, Hooks hooks);

    /** Shows the stored device choices in the panel's rows; fires none of its callbacks. */
    void pushOptions (OptionsPanel& panel);

    /** Answers the panel's device callbacks and its MIDI inputs list. The panel must outlive this
        or be wired again to another owner. */
    void wireOptions (OptionsPanel& panel);

    /** The Input combo's first entry when no driver names a default input: no device chosen,
        the driver's default input opens. Worded as the output list's default. */
    static constexpr const char* kDefaultInput = "System default";

    /** The Input combo's entries: the default input (kDefaultInput, followed by the name of the
        input it opens when the driver has one, as the output list shows its default), then the
        input devices the current driver lists (the first driver while none is current), without
        repeats. */
    static juce::StringArray inputDeviceNames (juce::AudioDeviceManager* devices);

private:
    void showPin (OptionsPanel& panel);

    /** Lists the current driver's inputs in the Input combo, the stored choice selected. */
    void showInputs (OptionsPanel& panel);

    EngineServices& processor;
    AudioOutputPin& outputPin;
    MidiInputController& midiInputs;
    const Hooks hooks;
    juce::String defaultInputEntry { kDefaultInput }; // the Input combo's first entry as last shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceOptions)
};
