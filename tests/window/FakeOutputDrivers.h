#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>

/** Audio drivers without hardware for the output tests: each driver lists the outputs plugged
    into it (`plugged`), reports a default index, counts its scans and opens any listed output
    unless `openErrors` names it. A driver's list changes only when it scans, like a real one. */
class FakeOutputDrivers
{
public:
    std::map<juce::String, juce::StringArray> plugged;  // driver name -> outputs present
    std::map<juce::String, juce::StringArray> captured; // driver name -> inputs present (none unless a test plugs some in)
    std::map<juce::String, int> defaultIndex;           // driver name -> default output index
    std::map<juce::String, juce::String> openErrors;    // output name -> the error open() returns
    std::map<juce::String, int> scans;                  // driver name -> scanForDevices calls

    class Device final : public juce::AudioIODevice
    {
    public:
        Device (FakeOutputDrivers& o, const juce::String& outputName, const juce::String& driverName, const juce::String& input = {})
            : juce::AudioIODevice (outputName, driverName)
            , inputName (input)
            , owner (o)
        {
        }
        ~Device() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return inputName.isNotEmpty() ? juce::StringArray { "In 1", "In 2" } : juce::StringArray(); }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger&, double newRate, int newBuffer) override
        {
            if (auto failure = owner.openErrors.find (getName()); failure != owner.openErrors.end())
                return failure->second;
            activeInputs = inputName.isNotEmpty() ? inputs & juce::BigInteger (3) : juce::BigInteger();
            rate = newRate > 0 ? newRate : 48000.0;
            buffer = newBuffer > 0 ? newBuffer : 256;
            opened = true;
            return {};
        }
        void close() override
        {
            stop();
            opened = false;
        }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback* c) override
        {
            if (c != nullptr)
                c->audioDeviceAboutToStart (this);
            callback = c;
        }
        void stop() override
        {
            if (auto* previous = std::exchange (callback, nullptr))
                previous->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return buffer; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        const juce::String inputName;

    private:
        FakeOutputDrivers& owner;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeInputs;
        double rate = 48000.0;
        int buffer = 256;
        bool opened = false;
    };

    class Driver final : public juce::AudioIODeviceType
    {
    public:
        Driver (FakeOutputDrivers& o, const juce::String& name)
            : juce::AudioIODeviceType (name)
            , owner (o)
        {
        }

        void scanForDevices() override
        {
            ++owner.scans[getTypeName()];
            listed = owner.plugged[getTypeName()];
            listedInputs = owner.captured[getTypeName()];
        }
        juce::StringArray getDeviceNames (bool wantInputs) const override { return wantInputs ? listedInputs : listed; }
        int getDefaultDeviceIndex (bool) const override
        {
            const auto found = owner.defaultIndex.find (getTypeName());
            return found != owner.defaultIndex.end() ? found->second : 0;
        }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        /** The platform reports a device-list change: the driver rescans and tells its listeners. */
        void listChanged()
        {
            scanForDevices();
            callDeviceChangeListeners();
        }

        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
        {
            if (! owner.plugged[getTypeName()].contains (output))
                return nullptr;
            return new Device (owner, output, getTypeName(), owner.captured[getTypeName()].contains (input) ? input : juce::String());
        }

    private:
        FakeOutputDrivers& owner;
        juce::StringArray listed, listedInputs;
    };

    /** Devices were plugged or unplugged: every driver of the manager rescans and reports it. */
    static void listChanged (juce::AudioDeviceManager& manager)
    {
        for (auto* type : manager.getAvailableDeviceTypes())
            if (auto* driver = dynamic_cast<Driver*> (type))
                driver->listChanged();
    }

    /** Adds one driver per name to the manager, the first made current. */
    void install (juce::AudioDeviceManager& manager, const juce::StringArray& driverNames)
    {
        for (const auto& name : driverNames)
            manager.addAudioDeviceType (std::make_unique<Driver> (*this, name));
        manager.getAvailableDeviceTypes(); // the first scan, as the shell's start does
        manager.setCurrentAudioDeviceType (driverNames[0], true);
    }
};
