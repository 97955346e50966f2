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

    /** The Input combo's first entry: no device chosen, the driver's default input opens. */
    static constexpr const char* kDefaultInput = "Default input";

    /** The Input combo's entries: kDefaultInput, then the input devices the current driver lists
        (the first driver while none is current), without repeats. */
    static juce::StringArray inputDeviceNames (juce::AudioDeviceManager* devices);

private:
    void showPin (OptionsPanel& panel);

    EngineServices& processor;
    AudioOutputPin& outputPin;
    MidiInputController& midiInputs;
    const Hooks hooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceOptions)
};
