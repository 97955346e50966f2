#pragma once

#include "engine/audio/CaptureSource.h"
#include "engine/audio/InputMeterTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class PermissionRequest;
class SourceMixer;

/** The audio-input source (mixer slot 2): switches the input tap on and off, falls back to the
    system default when the saved device is missing, and says why when the input cannot open.

    Exists only in the standalone application; elsewhere switching it on does nothing.
    [[ message_thread ]]
*/
class AudioInputSource final : public CaptureSource
{
public:
    AudioInputSource (SourceMixer& targetMixer, PermissionRequest& permissionRequest, juce::AudioProcessor::WrapperType wrapperType);

    /** Switches the source. inputDevice is the saved choice (empty: the system default); a missing
        device is replaced by the system default for now and the choice is kept. */
    void setEnabled (bool on, const juce::String& inputDevice);

    /** Where start() finds the saved device (empty: the system default) and whether to push mono;
        the owner keeps both alive as long as this source. Unset, start() opens the system default. */
    void useSavedChoice (const juce::String& inputDevice, const bool& inputMono);

    /** Switches the source with the saved choice, taking its mono setting first. */
    void switchWithSavedChoice (bool on);

    juce::String name() const override { return "audio input"; }
    int slot() const override;
    bool isRunning() const override { return inputMeterTap.running.load(); }
    void start() override { switchWithSavedChoice (true); }
    void stop() override { inputMeterTap.stop(); }

    /** Set when the saved device was missing; the main window takes inputFallbackPending by exchange
        and then shows inputFallbackNotice. */
    juce::String inputFallbackNotice;
    std::atomic<bool> inputFallbackPending { false };

    SourceMixer& mixer;
    InputMeterTap inputMeterTap;

private:
    void reportOpenFailure (const juce::String& inputDevice);

    PermissionRequest& permissions;
    const bool standalone;
    const juce::String* savedDevice = nullptr;
    const bool* savedMono = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioInputSource)
};
