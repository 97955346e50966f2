/*
 * Switches the application's audio input on and off and explains a start that failed. Switching on
 * goes through the meter tap, and the mixer's input slot is enabled only once the tap has started.
 * A saved device that is missing gives way to the system default, with a notice left for the user.
 * If nothing opens, the failure is sorted into a device conflict, an output that is down as well,
 * or a report of the microphone permission. Only the standalone application can switch the input
 * on.
 */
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

/** What of the application's output failed, in words, while it does not run; empty while it
    runs or without a shell to ask. */
juce::String applicationOutputFailure()
{
    auto* manager = TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
    if (manager == nullptr)
        return {};

    auto* device = manager->getCurrentAudioDevice();
    // An open device that is not playing counts as failed too; the last line words that as
    // "stopped", and having no device at all as "did not open".
    if (device != nullptr && device->isOpen() && device->isPlaying())
        return {};

    auto* type = manager->getCurrentDeviceTypeObject();
    if (type == nullptr)
        return "no audio driver is available";
    // The argument false asks for output devices rather than inputs.
    if (type->getDeviceNames (false).isEmpty())
        return type->getTypeName() + " lists no audio output";

    // A device that failed in open() leaves no name behind: it was the driver's default.
    auto output = manager->getAudioDeviceSetup().outputDeviceName;
    if (output.isEmpty())
        output = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    return "the " + type->getTypeName() + " output " + output.quoted() + (device != nullptr ? " stopped" : " did not open");
}
} // namespace

AudioInputSource::AudioInputSource (SourceMixer& targetMixer, PermissionRequest& permissionRequest, juce::AudioProcessor::WrapperType wrapperType)
    : mixer (targetMixer)
    , inputMeterTap (targetMixer, SourceMixer::kInputSource)
    , permissions (permissionRequest)
    , standalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
    // The manager is looked up at each call instead of being captured here, so the tap holds no
    // pointer from construction time.
    if (standalone)
        inputMeterTap.applicationDevices = []
        { return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr; };
}

int AudioInputSource::slot() const
{
    return SourceMixer::kInputSource;
}

// Only the addresses are kept, so both settings must outlive their use here. In return,
// switchWithSavedChoice sees later changes to them without another call to this method.
void AudioInputSource::useSavedChoice (const juce::String& inputDevice, const bool& inputMono)
{
    savedDevice = &inputDevice;
    savedMono = &inputMono;
}

void AudioInputSource::switchWithSavedChoice (bool on)
{
    // Set before setEnabled, so that the tap already has the mono choice when it starts.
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

    // Comes after the off branch, so a hosted instance can still be switched off; a request to
    // switch on is ignored without a report.
    if (! standalone)
        return;

    // Scanned at every switch-on: a device plugged in since the last one must not count as missing.
    inputMeterTap.rescanDevices();

    // An empty name stands for the system default and skips this block. If the default does not
    // open either, control falls through to try the saved name, and the failure is reported under
    // that name.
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
            // The notice text is filled in before this flag announces it.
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

    // An empty inputDevice cannot match, even where the default is the same hardware. A match
    // returns before any permission report, since granting access would not free the device.
    if (outputDevice.isNotEmpty() && outputDevice == inputDevice)
    {
        TonariumLog::write ("Audio input: that is the SAME device the synth is playing through. A duplex driver"
                            " (ASIO) cannot be opened twice in one process, so this is a device conflict,"
                            " NOT a microphone permission problem.");
        return;
    }

    // Both failed: the card names both, not the input alone.
    if (const auto outputFailure = applicationOutputFailure(); outputFailure.isNotEmpty())
    {
        TonariumLog::write ("Audio input: the output does not run either: " + outputFailure);
        const auto inputFailure = inputMeterTap.lastError.isNotEmpty() ? inputMeterTap.lastError : juce::String ("it did not open");
        permissions.report (Permission::audioOutputAndInput, outputFailure + "; the input: " + inputFailure);
        return;
    }

    // Reached when the output runs or there is no shell to ask about it, so the input's own error
    // is all there is to report.
    permissions.report (Permission::microphone, inputMeterTap.lastError);
}
