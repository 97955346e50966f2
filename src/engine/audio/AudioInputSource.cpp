#include "engine/audio/AudioInputSource.h"

#include "base/TonariumLog.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"
#include "engine/audio/StandaloneBridge.h"

namespace
{
/** The name of the device the application plays through, when the shell lets us ask. */
juce::String applicationDeviceName()
{
    if (TonariumBridge::getAudioDeviceManager == nullptr)
        return {};

    if (auto* manager = TonariumBridge::getAudioDeviceManager())
        if (auto* device = manager->getCurrentAudioDevice())
            return device->getName();

    return {};
}
} // namespace

AudioInputSource::AudioInputSource (SourceMixer& targetMixer, PermissionRequest& permissionRequest, juce::AudioProcessor::WrapperType wrapperType)
    : mixer (targetMixer)
    , inputMeterTap (targetMixer, SourceMixer::kInputSource)
    , permissions (permissionRequest)
    , standalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
    if (standalone)
        inputMeterTap.applicationDevices = []
        { return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr; };
}

int AudioInputSource::slot() const
{
    return SourceMixer::kInputSource;
}

void AudioInputSource::useSavedChoice (const juce::String& inputDevice, const bool& inputMono)
{
    savedDevice = &inputDevice;
    savedMono = &inputMono;
}

void AudioInputSource::switchWithSavedChoice (bool on)
{
    if (savedMono != nullptr)
        inputMeterTap.mono = *savedMono;

    setEnabled (on, savedDevice != nullptr ? *savedDevice : juce::String());
}

void AudioInputSource::setEnabled (bool on, const juce::String& inputDevice)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& slot = mixer.controls (SourceMixer::kInputSource);

    if (! on)
    {
        slot.enabled = false;
        inputMeterTap.release();
        return;
    }

    if (! standalone)
        return;

    // Scanned at every switch-on: a device plugged in since the last one must not count as missing.
    inputMeterTap.rescanDevices();

    if (inputDevice.isNotEmpty() && ! inputMeterTap.hasInputDevice (inputDevice))
    {
        TonariumLog::write ("Audio input: " + inputDevice.quoted()
                            + " is not connected -- falling back to the system default for now"
                              " (the saved choice is kept).");

        if (inputMeterTap.start ({}))
        {
            slot.enabled = true;
            inputFallbackNotice = inputDevice + " isn't connected. Using "
                                  + (inputMeterTap.deviceName.isNotEmpty() ? inputMeterTap.deviceName
                                                                           : juce::String ("the system default"));
            inputFallbackPending = true;
            return;
        }
    }

    if (inputMeterTap.start (inputDevice))
    {
        slot.enabled = true;
        return;
    }

    reportOpenFailure (inputDevice);
}

void AudioInputSource::reportOpenFailure (const juce::String& inputDevice)
{
    const auto outputDevice = applicationDeviceName();

    TonariumLog::write ("Audio input: could not open device "
                        + (inputDevice.isNotEmpty() ? inputDevice : juce::String ("<system default>")).quoted()
                        + ": " + inputMeterTap.lastError + " [output device currently open: "
                        + outputDevice.quoted() + "]");

    if (outputDevice.isNotEmpty() && outputDevice == inputDevice)
    {
        TonariumLog::write ("Audio input: that is the SAME device the synth is playing through. A duplex driver"
                            " (ASIO) cannot be opened twice in one process, so this is a device conflict,"
                            " NOT a microphone permission problem.");
        return;
    }

    permissions.report (Permission::microphone, inputMeterTap.lastError);
}
