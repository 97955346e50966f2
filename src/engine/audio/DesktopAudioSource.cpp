/*
 * Feeds the mixer's desktop slot from the platform's capture. Switching on makes the capture if
 * there is none, restarts the slot and starts the capture, whose data callback then pushes each
 * block straight into the mixer. Its error callback sets the state flags and reports the message.
 * A failure after the start also leaves a mark, which the next switch-on answers by stopping the
 * capture before starting it again.
 */
#include "engine/audio/DesktopAudioSource.h"

#include "base/TonariumLog.h"
#include "engine/audio/PermissionRequest.h"
#include "engine/audio/SourceMixer.h"

#include <utility>

DesktopAudioSource::DesktopAudioSource (SourceMixer& targetMixer, PermissionRequest& permissionRequest, juce::AudioProcessor::WrapperType wrapperType, CaptureFactory captureFactory)
    : mixer (targetMixer)
    , permissions (permissionRequest)
    , standalone (wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    , createCapture (std::move (captureFactory))
{
}

DesktopAudioSource::~DesktopAudioSource()
{
    stop();
}

int DesktopAudioSource::slot() const
{
    return SourceMixer::kDesktopSource;
}

void DesktopAudioSource::setEnabled (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& slot = mixer.controls (SourceMixer::kDesktopSource);

    if (! on)
    {
        // The switch is cleared here because stop() leaves it alone.
        slot.enabled = false;
        stop();
        return;
    }

    // The capture is kept across switches; if the factory gave null, the next switch-on asks it
    // again.
    if (standalone && desktopCapture == nullptr && createCapture)
        desktopCapture = createCapture();

    if (! standalone || desktopCapture == nullptr)
    {
        desktopFailed = true;
        TonariumLog::write ("Desktop capture unavailable (not Standalone, or the OS backend reports unsupported).");
        return;
    }

    // The exchange clears the mark, so one failure causes one teardown. Without this stop, a
    // capture still calling itself running would skip the start below.
    if (std::exchange (stoppedItself, false))
        desktopCapture->stop();

    // Switching on while the capture runs skips the slot's restart and only sets both flags again.
    if (! desktopCapture->isRunning())
    {
        desktopFailed = false;
        mixer.restartSource (SourceMixer::kDesktopSource); // before its producer starts

        // The capture is owned here and stopped before this object dies, so its callbacks may
        // use this object.
        starting = true;
        const bool started = desktopCapture->start (
            [this] (const float* const* channels, int numChannels, int numFrames, double sampleRate)
            {
                mixer.pushSource (SourceMixer::kDesktopSource, channels, numChannels, numFrames, sampleRate);
            },
            [] (double, int) {},
            [this] (const juce::String& message)
            {
                desktopFailed = true;
                TonariumLog::write ("Desktop capture failed: " + message);
                if (! starting)
                {
                    // It ran and stopped (the sound server went away): the source is off and
                    // says why. The capture is torn down before the next start, not inside its
                    // own callback.
                    mixer.controls (SourceMixer::kDesktopSource).enabled = false;
                    desktopRunning = false;
                    stoppedItself = true;
                }
                permissions.report (Permission::desktopAudio, message);
            });
        // From here on, an error counts as a running capture's failure and switches the slot off
        // from the callback.
        starting = false;

        if (! started)
        {
            desktopFailed = true;
            desktopRunning = false;
            slot.enabled = false;
            TonariumLog::write ("Desktop capture: start() refused (permission denied, or no capturable output device).");
            permissions.report (Permission::desktopAudio);
            return;
        }
    }

    desktopRunning = true;
    slot.enabled = true;
}

void DesktopAudioSource::stop()
{
    // The capture object is stopped but not destroyed, so a later start reuses it.
    if (desktopCapture != nullptr)
        desktopCapture->stop();

    desktopRunning = false;
}
