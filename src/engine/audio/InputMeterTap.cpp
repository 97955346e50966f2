#include "engine/audio/InputMeterTap.h"

#include "base/TonariumLog.h"
#include "engine/audio/SourceMixer.h"

namespace
{
constexpr int kSlowTeardownMs = 100;
}

InputMeterTap::InputMeterTap (SourceMixer& targetMixer, int targetSourceIndex)
    : mixer (&targetMixer)
    , sourceIndex (targetSourceIndex)
{
}

InputMeterTap::~InputMeterTap()
{
    TonariumLog::ScopedTeardownTimer timer ("inputMeterTap", kSlowTeardownMs);
    stop();
}

void InputMeterTap::ensureDeviceTypesScanned()
{
    if (! typesScanned)
        rescanDevices();
}

void InputMeterTap::rescanDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    typesScanned = true;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
}

juce::AudioIODeviceType* InputMeterTap::typeOfInput (const juce::String& name)
{
    ensureDeviceTypesScanned();

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type->getDeviceNames (true).contains (name))
            return type;

    return nullptr;
}

bool InputMeterTap::hasInputDevice (const juce::String& name)
{
    return typeOfInput (name) != nullptr;
}

bool InputMeterTap::start (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (running.load())
    {
        if (name == deviceName && deviceManager.getCurrentAudioDevice() != nullptr)
            return true;

        stop();
    }

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = name;
    setup.outputDeviceName = {};
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();

    juce::String error;

    if (name.isNotEmpty())
    {
        if (auto* type = typeOfInput (name))
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

        error = deviceManager.initialise (kNumInputChannels, 0, nullptr, false, name, &setup);
    }
    else
    {
        error = deviceManager.initialiseWithDefaultDevices (kNumInputChannels, 0);
    }

    auto* device = deviceManager.getCurrentAudioDevice();

    if (error.isEmpty() && device != nullptr)
    {
        lastError = {};
        sampleRate = device->getCurrentSampleRate();
        inputLatency = device->getInputLatencyInSamples();
        openManager = &deviceManager;
        deviceName = name;
        mixer->restartSource (sourceIndex); // before its producer starts
        deviceManager.addAudioCallback (this);
        running = true;
        return true;
    }

    lastError = error.isNotEmpty() ? error : juce::String ("the device opened but reported no audio device");
    deviceManager.closeAudioDevice();
    return false;
}

void InputMeterTap::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (openManager != nullptr || deviceManager.getCurrentAudioDevice() != nullptr)
    {
        deviceManager.removeAudioCallback (this);
        deviceManager.closeAudioDevice();
    }

    openManager = nullptr;
    deviceName = {};
    running = false;
}

void InputMeterTap::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
    inputLatency = device->getInputLatencyInSamples();
}

void InputMeterTap::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs != nullptr && outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numInputs > 0 && inputs != nullptr)
        mixer->pushSource (sourceIndex, inputs, mono.load (std::memory_order_relaxed) ? 1 : numInputs, numSamples, sampleRate.load (std::memory_order_relaxed));
}
