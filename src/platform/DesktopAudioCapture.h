#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Captures what other applications play, as a second audio source.

    Callbacks: audio arrives on the capture's own IO thread, always two planar channels; format may
    arrive when the rate and channel count are known; error carries one sentence when starting fails
    or the running capture fails later.
*/
class DesktopAudioCapture
{
public:
    using AudioCallback = std::function<void (const float* const* channels, int numChannels, int numFrames, double sampleRate)>;
    using FormatCallback = std::function<void (double sampleRate, int numChannels)>;
    using ErrorCallback = std::function<void (const juce::String& message)>;

    virtual ~DesktopAudioCapture() = default;

    /** The platform's capture, or null where the platform has none (Linux). */
    static std::unique_ptr<DesktopAudioCapture> create();

    /** Returns true when the capture runs (also when it already ran); false after calling error. */
    virtual bool start (AudioCallback audio, FormatCallback format, ErrorCallback error) = 0;

    /** Stops and tears down; safe when not running; no callback runs afterwards. */
    virtual void stop() = 0;

    virtual bool isRunning() const = 0;
};
