#include "engine/audio/InputMeterTap.h"

#include "engine/audio/DefaultInput.h"

#include "base/TonariumLog.h"
#include "engine/audio/ServerRejoin.h"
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

juce::AudioDeviceManager* InputMeterTap::application() const
{
    return applicationDevices ? applicationDevices() : nullptr;
}

void InputMeterTap::ensureDeviceTypesScanned()
{
    if (! typesScanned)
        rescanDevices();
}

bool InputMeterTap::sharedServerAway()
{
    auto* app = application();
    return app != nullptr && serverRejoin != nullptr && serverRejoin->serverAway (app);
}

void InputMeterTap::rescanDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    typesScanned = true;

    // A scan opens a client of the server. With the server gone, libjack then tears down the dead
    // client the application's device still holds, and that device's next port call aborts the
    // process; the server's return rescans (see ServerRejoin).
    const bool serverAway = sharedServerAway();

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (! serverAway || type->getTypeName() != kSharedDriver)
            type->scanForDevices();

    // Clients that joined the server since (an input the user wants to choose) are listed.
    if (auto* app = application(); app != nullptr && ! serverAway)
        if (auto* type = app->getCurrentDeviceTypeObject(); type != nullptr && type->getTypeName() == kSharedDriver)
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
    if (auto* app = application())
        if (auto* type = app->getCurrentDeviceTypeObject(); type != nullptr && type->getDeviceNames (true).contains (name))
            return true;

    return typeOfInput (name) != nullptr;
}

bool InputMeterTap::start (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (running.load())
    {
        if (name == deviceName && openManager != nullptr && openManager->getCurrentAudioDevice() != nullptr)
            return true;

        stop();
    }

    if (auto* app = application())
    {
        const auto shared = startShared (*app, name);
        if (shared != SharedStart::notThisDriver)
            return shared == SharedStart::running;
    }

    release(); // the input moves to a device of its own

    return startOwnDevice (name);
}

InputMeterTap::SharedStart InputMeterTap::startShared (juce::AudioDeviceManager& app, const juce::String& name)
{
    auto* type = app.getCurrentDeviceTypeObject();
    auto* device = app.getCurrentAudioDevice();
    if (type == nullptr || type->getTypeName() != kSharedDriver || device == nullptr)
        return SharedStart::notThisDriver;

    // The server went away under the input it holds (the device stopped, so every source was
    // restarted): stay with the device, which comes back with the input when the server does.
    if (! device->isOpen() && heldInput.isNotEmpty() && (name.isEmpty() || name == heldInput))
    {
        attach (app, *device, name);
        return SharedStart::running;
    }

    if (name.isNotEmpty() && ! type->getDeviceNames (true).contains (name))
        return SharedStart::notThisDriver;

    const auto wanted = name.isNotEmpty() ? name : DefaultInput::of (*type);
    if (wanted.isEmpty())
    {
        lastError = "the JACK server offers no capture ports";
        return SharedStart::failed;
    }

    const auto before = app.getAudioDeviceSetup();

    // Already held (a restart of the application's device stopped us): ride along again as it is.
    if (before.inputDeviceName != wanted || device == nullptr || device->getActiveInputChannels().isZero())
    {
        auto setup = before;
        setup.inputDeviceName = wanted;
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, kNumInputChannels, true);
        const auto error = app.setAudioDeviceSetup (setup, true);
        device = app.getCurrentAudioDevice();

        if (error.isNotEmpty() || device == nullptr || device->getActiveInputChannels().isZero())
        {
            lastError = error.isNotEmpty() ? error : wanted.quoted() + " has no capture ports";
            auto back = before;
            back.inputDeviceName = heldInput;
            if (heldInput.isEmpty())
                back.inputChannels.clear();
            app.setAudioDeviceSetup (back, true);
            return SharedStart::failed;
        }
    }

    heldInput = wanted;
    attach (app, *device, name);
    return SharedStart::running;
}

void InputMeterTap::attach (juce::AudioDeviceManager& app, juce::AudioIODevice& device, const juce::String& name)
{
    lastError = {};
    sampleRate = device.getCurrentSampleRate();
    inputLatency = device.getInputLatencyInSamples();
    openManager = &app;
    deviceName = name;
    mixer->restartSource (sourceIndex);
    // No callback of our own: the engine reads the input from the application's callback.
    inApplicationDevice = true;
    running = true;
}

bool InputMeterTap::startOwnDevice (const juce::String& name)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = name;
    setup.outputDeviceName = {};
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();

    auto wanted = name;
    juce::AudioIODeviceType* type = nullptr;

    if (wanted.isEmpty())
    {
        // The default input of the driver the application plays through, not whatever the
        // first driver of the list would open.
        if (auto* app = application())
            if (auto* appType = app->getCurrentDeviceTypeObject())
            {
                ensureDeviceTypesScanned();
                bool driverKnown = false;
                for (auto* candidate : deviceManager.getAvailableDeviceTypes())
                {
                    if (candidate->getTypeName() != appType->getTypeName())
                        continue;
                    driverKnown = true;
                    if (! candidate->getDeviceNames (true).isEmpty())
                        type = candidate;
                }
                if (type != nullptr)
                    wanted = DefaultInput::of (*type);

                // Another driver's default (JACK's "system" beside ALSA) is no default of this one.
                if (driverKnown && wanted.isEmpty())
                {
                    lastError = appType->getTypeName() + " lists no audio input";
                    return false;
                }
            }
    }
    else
    {
        type = typeOfInput (wanted);
    }

    juce::String error;

    if (wanted.isNotEmpty())
    {
        if (type != nullptr)
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

        setup.inputDeviceName = wanted;
        error = deviceManager.initialise (kNumInputChannels, 0, nullptr, false, wanted, &setup);
    }
    else
    {
        error = deviceManager.initialiseWithDefaultDevices (kNumInputChannels, 0);
    }

    auto* device = deviceManager.getCurrentAudioDevice();

    if (error.isEmpty() && device != nullptr && ! device->getActiveInputChannels().isZero())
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

    if (error.isNotEmpty())
        lastError = error;
    else if (device == nullptr)
        lastError = "the device opened but reported no audio device";
    else
        lastError = (wanted.isNotEmpty() ? wanted.quoted() : juce::String ("the default input")) + " opened with no input channels";
    deviceManager.closeAudioDevice();
    return false;
}

void InputMeterTap::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // An input in the application's device has no callback of its own to remove.
    if (openManager == &deviceManager || (openManager == nullptr && deviceManager.getCurrentAudioDevice() != nullptr))
    {
        deviceManager.removeAudioCallback (this);
        deviceManager.closeAudioDevice();
    }

    openManager = nullptr;
    deviceName = {};
    running = false;
    inApplicationDevice = false;
}

void InputMeterTap::release()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stop();

    if (heldInput.isEmpty())
        return;

    auto* app = application();
    const auto held = std::exchange (heldInput, {});

    // A closed device (the application shutting down) is left closed.
    if (app == nullptr || app->getCurrentAudioDevice() == nullptr)
        return;

    auto setup = app->getAudioDeviceSetup();
    if (setup.inputDeviceName != held)
        return;

    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = false;
    app->setAudioDeviceSetup (setup, true);
}

void InputMeterTap::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
    inputLatency = device->getInputLatencyInSamples();
    raise.rearm();
}

void InputMeterTap::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Held back by a loaded machine past the source's cushion, the capture would leave a gap.
    raise.onCallback();

    for (int c = 0; c < numOutputs; ++c)
        if (outputs != nullptr && outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (numInputs > 0 && inputs != nullptr)
        mixer->pushSource (sourceIndex, inputs, mono.load (std::memory_order_relaxed) ? 1 : numInputs, numSamples, sampleRate.load (std::memory_order_relaxed));
}
