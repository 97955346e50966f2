#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

class SourceMixer;

/** Feeds an audio input (a microphone, a line in) into one source slot of the mixer, from a
    second audio device that it opens with a device manager of its own, next to the device the
    application plays through.

    start and stop run on the message thread; the device's callback thread pushes into the slot,
    the slot's only producer.
*/
class InputMeterTap final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int kNumInputChannels = 2;

    InputMeterTap (SourceMixer& targetMixer, int targetSourceIndex);

    /** Closes the device (logging the teardown when it is slow). */
    ~InputMeterTap() override;

    /** Opens the named input device (empty: the system default) and starts feeding the slot,
        which is emptied first. Returns false with lastError set when no device opened.
        [[ message_thread ]] */
    bool start (const juce::String& name);

    /** Stops feeding and closes the device; safe when nothing is open. [[ message_thread ]] */
    void stop();

    /** Whether any device type offers an input device with exactly this name, as of the last
        scan. Device types are created and scanned on first use. [[ message_thread ]] */
    bool hasInputDevice (const juce::String& name);

    /** Scans every device type again, so that devices plugged in since are found. [[ message_thread ]] */
    void rescanDevices();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    SourceMixer* mixer;
    int sourceIndex;
    juce::AudioDeviceManager deviceManager;
    juce::String lastError;                          // text of the last failed open
    juce::AudioDeviceManager* openManager = nullptr; // the manager whose device calls us; null when stopped
    juce::String deviceName;                         // the name started with; empty = system default
    std::atomic<double> sampleRate { 44100.0 };      // of the open device
    std::atomic<int> inputLatency { 0 };             // samples, of the open device
    std::atomic<bool> running { false };
    std::atomic<bool> mono { true }; // push only the first input channel

private:
    void ensureDeviceTypesScanned();
    juce::AudioIODeviceType* typeOfInput (const juce::String& name);

    bool typesScanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeterTap)
};
