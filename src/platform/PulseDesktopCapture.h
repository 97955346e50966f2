#pragma once

#include "platform/AudioThreadPriority.h"
#include "platform/DesktopAudioCapture.h"

#include <atomic>
#include <memory>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

/** Desktop audio from the sound server: the default output's monitor, recorded through libpulse
    (PulseAudio, or PipeWire's pulse server) on a threaded main loop of its own, as float32 stereo
    in fragments of about 10 ms. It never starts a server. A monitor holds everything the output
    plays, this application's own sound included when it plays through that output: start logs
    that case once, and nothing is subtracted.

    `start`, `stop` and the destructor run on the message thread. The read callback runs on the
    main loop's thread and allocates nothing: it de-interleaves into two scratch buffers made at
    construction and calls the audio callback. Errors after a successful start (the server went
    away) arrive once, on the message thread.
*/
class PulseDesktopCapture final : public DesktopAudioCapture
{
public:
    /** The longest fragment passed on; a longer one is dropped whole. */
    static constexpr int kScratchFrames = 16384;

    PulseDesktopCapture();
    ~PulseDesktopCapture() override;

    bool start (AudioCallback audio, FormatCallback format, ErrorCallback error) override;
    void stop() override;
    bool isRunning() const override { return running.load(); }

    /** One fragment of interleaved stereo float32 as the server gave it: split into the scratch
        buffers and passed to the audio callback. What the read callback does with each fragment,
        public so that a test can prove it allocates nothing. [[ audio_thread ]] */
    void deliver (const float* interleaved, size_t bytes) noexcept;

private:
    bool fail (const juce::String& message);
    bool connect (juce::String& problem);
    bool waitFor (pa_operation* operation);
    void serverLost();
    void logOwnOutput (juce::uint32 sinkIndex, const juce::String& sinkName);

    static void contextChanged (pa_context* context, void* self);
    static void streamChanged (pa_stream* stream, void* self);
    static void readable (pa_stream* stream, size_t bytes, void* self);

    std::vector<float> left, right; // kScratchFrames each, made at construction
    AudioCallback audio;
    FormatCallback format;
    ErrorCallback error;
    double sampleRate = 48000.0;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* deadline = nullptr;
    bool timedOut = false; // under the loop's lock
    std::atomic<bool> running { false };
    std::shared_ptr<std::atomic<bool>> wanted; // false once stopped: a posted error is dropped
    std::atomic<bool> lossReported { false };
    AudioThreadPriority::RaiseOnFirstCallback raise; // the loop's thread runs real-time where it may

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulseDesktopCapture)
};
