#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

/** A sound system without hardware: a device type whose devices open, start and stop like real
    ones and deliver a block whenever a test calls deliver(). */
class FakeAudioDevices
{
public:
    class Device final : public juce::AudioIODevice
    {
    public:
        Device (FakeAudioDevices& owner, const juce::String& deviceName)
            : juce::AudioIODevice (deviceName, "Fake")
            , devices (owner)
        {
        }

        ~Device() override
        {
            close();
            if (devices.current == this)
                devices.current = nullptr;
        }

        juce::StringArray getOutputChannelNames() override { return {}; }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger&, double rate, int) override
        {
            const auto failure = devices.openErrors.find (getName());
            if (failure != devices.openErrors.end())
                return failure->second;

            activeInputs = inputs;
            sampleRate = rate;
            opened = true;
            devices.current = this;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }

        void stop() override
        {
            if (auto* previous = std::exchange (callback, nullptr))
                previous->audioDeviceStopped();
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return {}; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return kInputLatency; }

        /** One block from the hardware: as the device thread would call it. */
        void deliver (const float* const* inputs, int numInputs, int numSamples)
        {
            if (callback != nullptr)
                callback->audioDeviceIOCallbackWithContext (inputs, numInputs, nullptr, 0, numSamples, {});
        }

        static constexpr int kInputLatency = 64;

    private:
        FakeAudioDevices& devices;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeInputs;
        double sampleRate = 48000.0;
        bool opened = false;
    };

    class Type final : public juce::AudioIODeviceType
    {
    public:
        explicit Type (FakeAudioDevices& owner)
            : juce::AudioIODeviceType ("Fake")
            , devices (owner)
        {
        }

        void scanForDevices() override
        {
            ++devices.scans;
            scanned = devices.inputNames;
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? scanned : juce::StringArray();
        }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            const auto name = inputName.isNotEmpty() ? inputName : outputName;
            return devices.inputNames.contains (name) ? new Device (devices, name) : nullptr;
        }

    private:
        FakeAudioDevices& devices;
        juce::StringArray scanned; // as of the last scan, like a real device type
    };

    /** A device type for a manager to own; this object must outlive the manager's devices. */
    std::unique_ptr<juce::AudioIODeviceType> makeType() { return std::make_unique<Type> (*this); }

    juce::StringArray inputNames { "Built-in Microphone", "USB Interface" }; // what is plugged in
    std::map<juce::String, juce::String> openErrors;                         // device name → the error its open() returns
    Device* current = nullptr;                                               // the device opened last, while it exists
    int scans = 0;
};
