#pragma once

#include "engine/audio/CaptureSource.h"
#include "platform/DesktopAudioCapture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class PermissionRequest;
class SourceMixer;

/** The desktop-audio source (mixer slot 1): what other applications play, captured by the
    platform's desktop capture, which is created on the first switch-on.

    Exists only in the standalone application and where the platform offers a capture; elsewhere
    switching it on marks it failed and logs why. [[ message_thread ]]; the capture's callbacks
    arrive on its own threads.
*/
class DesktopAudioSource final : public CaptureSource
{
public:
    using CaptureFactory = std::function<std::unique_ptr<DesktopAudioCapture>()>;

    DesktopAudioSource (SourceMixer& targetMixer, PermissionRequest& permissionRequest, juce::AudioProcessor::WrapperType wrapperType, CaptureFactory captureFactory = &DesktopAudioCapture::create);

    /** Stops the capture: none of its callbacks runs afterwards. */
    ~DesktopAudioSource() override;

    void setEnabled (bool on);

    /** Stops the capture and leaves the slot's switch as it is (a device restart starts it
        again). */
    void stop() override;

    juce::String name() const override { return "desktop audio"; }
    int slot() const override;
    bool isRunning() const override { return desktopRunning.load(); }

    /** Whether switching on can work at all: the standalone application, with a capture to make. */
    bool available() const { return standalone && createCapture != nullptr; }
    void start() override { setEnabled (true); }

    std::unique_ptr<DesktopAudioCapture> desktopCapture;
    std::atomic<bool> desktopRunning { false }; // the capture feeds slot 1
    std::atomic<bool> desktopFailed { false };  // unavailable, or failed

private:
    SourceMixer& mixer;
    PermissionRequest& permissions;
    const bool standalone;
    CaptureFactory createCapture;
    bool starting = false;      // inside the capture's start: a failure there is the start's own
    bool stoppedItself = false; // the capture failed after it ran; stop it before it starts again

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopAudioSource)
};
