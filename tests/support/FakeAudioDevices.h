#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>

/** A sound system without hardware: a device type whose devices open, start and stop like real
    ones and deliver a block whenever a test calls deliver(). */
class FakeAudioDevices
{
public:
    class Device final : public juce::AudioIODevice
    {
    public:
        Device (FakeAudioDevices& owner, const juce::String& deviceName, const juce::String& deviceTypeName = "Fake")
            : juce::AudioIODevice (deviceName, deviceTypeName)
            , devices (owner)
        {
        }

        ~Device() override
        {
            close();
            if (devices.current == this)
                devices.current = nullptr;
        }

        juce::StringArray getOutputChannelNames() override { return devices.playsStereo ? juce::StringArray { "Out 1", "Out 2" } : juce::StringArray(); }
        juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { kBufferSize }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger&, double rate, int) override
        {
            const auto failure = devices.openErrors.find (getName());
            if (failure != devices.openErrors.end())
                return failure->second;

            if (devices.duringOpen)
                devices.duringOpen();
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
        int getCurrentBufferSizeSamples() override { return kBufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return devices.playsStereo ? juce::BigInteger (3) : juce::BigInteger(); }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return devices.outputLatency; }
        int getInputLatencyInSamples() override { return kInputLatency; }
        int getXRunCount() const noexcept override { return devices.xruns; }

        /** One block from the hardware: as the device thread would call it. A device that plays
            stereo hands the callback its two output channels, which `played` then holds. */
        void deliver (const float* const* inputs, int numInputs, int numSamples)
        {
            if (callback == nullptr)
                return;
            if (! devices.playsStereo)
            {
                callback->audioDeviceIOCallbackWithContext (inputs, numInputs, nullptr, 0, numSamples, {});
                return;
            }
            if (played.getNumSamples() < numSamples)
                played.setSize (2, numSamples);
            callback->audioDeviceIOCallbackWithContext (inputs, numInputs, played.getArrayOfWritePointers(), 2, numSamples, {});
        }

        juce::AudioBuffer<float> played { 2, kBufferSize };

        static constexpr int kInputLatency = 64;
        static constexpr int kBufferSize = 256;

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
        Type (FakeAudioDevices& owner, const juce::String& typeName)
            : juce::AudioIODeviceType (typeName)
            , devices (owner)
        {
        }

        void scanForDevices() override
        {
            ++devices.scans;
            scanned = devices.inputNames;
            scannedOutputs = devices.outputNames;
        }

        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? scanned : scannedOutputs;
        }
        int getDefaultDeviceIndex (bool forInput) const override { return forInput ? 0 : devices.defaultOutput; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
        {
            const auto name = inputName.isNotEmpty() ? inputName : outputName;
            return devices.inputNames.contains (name) || devices.outputNames.contains (name) ? new Device (devices, name, getTypeName()) : nullptr;
        }

    private:
        FakeAudioDevices& devices;
        juce::StringArray scanned, scannedOutputs; // as of the last scan, like a real device type
    };

    /** A device type for a manager to own; this object must outlive the manager's devices. */
    std::unique_ptr<juce::AudioIODeviceType> makeType (const juce::String& typeName = "Fake") { return std::make_unique<Type> (*this, typeName); }

    juce::StringArray inputNames { "Built-in Microphone", "USB Interface" }; // what is plugged in
    juce::StringArray outputNames;                                           // none unless a test plugs some in
    int defaultOutput = 0;                                                   // index into outputNames; may be out of range
    int outputLatency = 0;                                                   // samples, as each device reports it
    bool playsStereo = false;                                                // devices open two output channels
    int xruns = 0;                                                           // as each device reports them
    std::map<juce::String, juce::String> openErrors;                         // device name → the error its open() returns
    std::function<void()> duringOpen;                                        // runs inside a successful open(), as a driver's work
    Device* current = nullptr;                                               // the device opened last, while it exists
    int scans = 0;
};
