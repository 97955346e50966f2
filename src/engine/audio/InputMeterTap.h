#pragma once

#include "engine/audio/DeviceManager.h"
#include "platform/AudioThreadPriority.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

class ServerRejoin;
class SourceMixer;

/** Feeds an audio input (a microphone, a line in) into one source slot of the mixer.

    An input of the JACK server the application plays through rides in the application's own
    device: its client holds the input ports beside the output ports and one callback serves both.
    The engine then takes the input from that callback's own buffers (see DeviceInputRelay), so the
    input is mixed and recorded as the device gives it: no ring, no rate bridge, nothing to drift.
    Any other input opens a second device with a device manager of its own, next to the device the
    application plays through; that device's callback thread pushes into the slot, the slot's only
    producer, and the engine reads it through a PushedSourceReader.

    start and stop run on the message thread.
*/
class InputMeterTap final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kNumInputChannels = 2;

    InputMeterTap (SourceMixer& targetMixer, int targetSourceIndex);

    /** Closes the device (logging the teardown when it is slow). */
    ~InputMeterTap() override;

    /** The driver whose inputs ride in the application's own device. */
    static constexpr const char* kSharedDriver = "JACK";

    /** Opens the named input device (empty: the default input of the driver the application plays
        through) and starts feeding the slot, which is emptied first. Returns false with lastError
        set when no device opened. [[ message_thread ]] */
    bool start (const juce::String& name);

    /** Stops feeding; a device of its own is closed. An input held in the application's device
        stays there, so that a restart of that device (which stops and starts every source from
        inside its own start) finds it again without reopening anything. Safe when nothing is open.
        [[ message_thread ]] */
    void stop();

    /** Stops and hands an input held in the application's device back: the device reopens
        without it. For the user switching the input off. [[ message_thread ]] */
    void release();

    /** Whether the application's driver or any device type offers an input device with exactly
        this name, as of the last scan. Device types are created and scanned on first use.
        [[ message_thread ]] */
    bool hasInputDevice (const juce::String& name);

    /** Scans every device type again, so that devices plugged in since are found. [[ message_thread ]] */
    void rescanDevices();

    /** Whether the application plays through the shared driver and its server went away (the
        device is held but stopped), as the server rejoin judges it. */
    bool sharedServerAway();

    /** The device manager the application plays through; null outside the standalone application
        or while it has none. Unset, every input opens a device of its own. */
    std::function<juce::AudioDeviceManager*()> applicationDevices;

    /** The rejoin of the application's device, which judges whether its JACK server is away; its
        owner sets it and clears it before it goes. Unset, the server is never taken for away. */
    ServerRejoin* serverRejoin = nullptr;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    SourceMixer* mixer;
    int sourceIndex;
    DeviceManager deviceManager;
    juce::String lastError;                          // text of the last failed open
    juce::AudioDeviceManager* openManager = nullptr; // the manager whose device calls us; null when stopped
    juce::String deviceName;                         // the name started with; empty = system default
    juce::String heldInput;                          // the input the application's device holds for us; empty: none
    std::atomic<double> sampleRate { 44100.0 };      // of the open device
    std::atomic<int> inputLatency { 0 };             // samples, of the open device
    std::atomic<bool> running { false };
    std::atomic<bool> inApplicationDevice { false }; // running in the application's own callback: nothing is pushed
    std::atomic<bool> mono { true };                 // push only the first input channel
    AudioThreadPriority::RaiseOnFirstCallback raise; // the device's thread runs real-time where it may

private:
    enum class SharedStart
    {
        running,
        failed,
        notThisDriver // the input is not on the application's JACK server: a device of its own
    };

    SharedStart startShared (juce::AudioDeviceManager& app, const juce::String& name);
    void attach (juce::AudioDeviceManager& app, juce::AudioIODevice& device, const juce::String& name);
    bool startOwnDevice (const juce::String& name);
    juce::AudioDeviceManager* application() const;
    void ensureDeviceTypesScanned();
    juce::AudioIODeviceType* typeOfInput (const juce::String& name);

    bool typesScanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeterTap)
};
