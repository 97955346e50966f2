#pragma once

#include "app/DevicelessMidiPump.h"
#include "app/ShellDevices.h"
#include "app/ShellSettings.h"
#include "engine/audio/DeviceInputRelay.h"
#include "engine/audio/DeviceManager.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <future>

class InstrumentLoadHold;

/** The standalone application's engine room: the settings file, the processor, the audio
    device and the player between them. It opens only the saved device type at start (see
    ShellDevices), on a thread of its own so that the window builds meanwhile, and fills the shell
    hooks of engine/audio/StandaloneBridge.h while it exists. Nothing else touches the device
    manager until that open is finished: every way to it waits for the open first. One at a
    time. [[ message_thread ]]
*/
class StandaloneShell
{
public:
    /** Opens the settings, creates the processor, restores its state and starts opening the
        device. */
    StandaloneShell();

    /** Saves the state, stops the device and deletes the processor; any editor must be gone. */
    ~StandaloneShell();

    /** The shell that exists now, or null. */
    static StandaloneShell* getInstance() noexcept;

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioDeviceManager& getDeviceManager()
    {
        finishOpeningDevice();
        return deviceManager;
    }
    juce::MidiInputCallback& getMidiCallback() noexcept { return midiArrivals; }
    ShellSettings& getSettings() noexcept { return *settings; }

    /** Stores the processor and device state in the settings and writes the file if it changed. */
    void saveState();

    /** Opens the audio and MIDI device settings dialog (every device type listed). */
    void showAudioSettings();

    /** Adds the device types held back at start; the first frame is the moment to do it. */
    void completeDeviceTypes()
    {
        finishOpeningDevice();
        shellDevices.addRemainingTypes();
    }

    /** Lets the sampled instrument, held back at start, load; after the first frame as well. */
    void releaseInstrumentLoad();

    /** Waits for the device the constructor started opening, then hands the processor to the
        player (the device's start prepares it) and starts the MIDI pump. The first call does it;
        later ones return at once. */
    void finishOpeningDevice();

private:
    std::unique_ptr<ShellSettings> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    InstrumentLoadHold* instrumentHold = nullptr; // the processor's start-up hold, when it has one
    DeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    MidiArrivalQueue midiArrivals;                    // what the MIDI inputs play, until a block takes it
    std::unique_ptr<DeviceInputRelay> deviceCallback; // the device's callback: the player, with the inputs for the processor
    ShellDevices shellDevices { deviceManager };
    DevicelessMidiPump midiPump { deviceManager, player, &midiArrivals }; // stops before the player goes
    std::future<juce::String> deviceOpening;                              // the open's error; valid until finished

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneShell)
};
