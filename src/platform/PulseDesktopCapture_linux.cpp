/*
 * Runs a libpulse threaded main loop on which connect opens a context, looks up the default sink's
 * monitor and opens a recording stream on it. The message thread sets this up while holding the
 * loop's lock and sleeps in waits, which the callbacks on the loop's thread end with a signal.
 * Once running, fragments go from readable through deliver to the audio callback on the loop's
 * thread. A lost server only clears the running flag and posts a report to the message thread; the
 * libpulse objects stay until stop, which the next start or the destructor calls.
 */
#include "platform/PulseDesktopCapture.h"

#include "base/TonariumLog.h"

#include <juce_events/juce_events.h>

#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace
{
constexpr int kChannels = 2;
constexpr double kFragmentSeconds = 0.01;
// One deadline for the whole of connect, not for each step in it.
constexpr pa_usec_t kStartTimeoutUs = 5 * PA_USEC_PER_SEC; // a server that answers nothing
constexpr const char* kLostMessage = "The sound server went away; desktop audio stopped.";

// What the query callbacks fill in while connect or logOwnOutput waits. It lives on the waiting
// function's stack and carries the loop, so a callback that gets no capture object can still
// signal.
struct SinkFacts
{
    juce::String defaultSink;
    juce::String monitor;
    juce::uint32 index = PA_INVALID_INDEX;
    juce::uint32 rate = 0;
    bool ownStreamOnSink = false;
    pa_threaded_mainloop* loop = nullptr;
};
} // namespace

PulseDesktopCapture::PulseDesktopCapture()
    : left ((size_t) kScratchFrames, 0.0f)
    , right ((size_t) kScratchFrames, 0.0f)
{
}

PulseDesktopCapture::~PulseDesktopCapture()
{
    // Ends the loop's thread while the scratch buffers and callbacks it uses still exist.
    stop();
}

bool PulseDesktopCapture::fail (const juce::String& message)
{
    // Torn down first, so the error callback finds the capture stopped. The result is false in
    // every case, which lets start return it directly.
    stop();
    TonariumLog::write ("Desktop audio: " + message);
    if (error)
        error (message);
    return false;
}

bool PulseDesktopCapture::start (AudioCallback newAudio, FormatCallback newFormat, ErrorCallback newError)
{
    // A second start while running keeps the first one's callbacks; the new ones are dropped.
    if (running.load())
        return true;
    stop(); // what a lost server left behind

    audio = std::move (newAudio);
    format = std::move (newFormat);
    error = std::move (newError);
    lossReported = false;
    raise.rearm();

    loop = pa_threaded_mainloop_new();
    if (loop == nullptr || pa_threaded_mainloop_start (loop) < 0)
        return fail ("Could not start the sound server connection.");

    juce::String problem;
    // Held through the whole of connect. The waits in there release it while they sleep, and that
    // is when the loop's thread can run the callbacks.
    pa_threaded_mainloop_lock (loop);
    const bool connected = connect (problem);
    // Freed on success and failure alike, while the loop that owns the timer still exists and
    // before it can fire into a running session.
    if (deadline != nullptr)
        pa_threaded_mainloop_get_api (loop)->time_free (deadline);
    deadline = nullptr;
    if (connected)
    {
        // A fresh flag for each session, set before running: serverLost acts only once running is
        // true, and then copies this pointer.
        wanted = std::make_shared<std::atomic<bool>> (true);
        running = true;
    }
    pa_threaded_mainloop_unlock (loop);

    if (! connected)
        return fail (problem);
    if (format)
        format (sampleRate, kChannels);
    return true;
}

// Sleeps until the operation ends or the deadline passes; the caller holds the loop's lock. True
// only when the operation completed; a null operation, one that could not be issued, gives false.
bool PulseDesktopCapture::waitFor (pa_operation* operation)
{
    if (operation == nullptr)
        return false;
    // Tested again after each wake-up, because other signals end the wait too: a list query
    // signals for every entry while it is still running.
    while (pa_operation_get_state (operation) == PA_OPERATION_RUNNING && ! timedOut)
        pa_threaded_mainloop_wait (loop);
    const bool done = pa_operation_get_state (operation) == PA_OPERATION_DONE;
    // After a timeout this keeps a late reply from writing into the caller's SinkFacts, which is
    // gone by then. On a finished operation it changes nothing.
    pa_operation_cancel (operation);
    pa_operation_unref (operation);
    return done;
}

// Runs with the loop locked.
bool PulseDesktopCapture::connect (juce::String& problem)
{
    // On failure the context and stream made so far stay in the members, and start's call to fail
    // releases them through stop.
    auto* api = pa_threaded_mainloop_get_api (loop);
    context = pa_context_new (api, "Tonarium");
    if (context == nullptr)
    {
        problem = "Could not reach the sound server.";
        return false;
    }
    // Stays true once the timer fires, so every later wait in this attempt gives up at once.
    timedOut = false;
    deadline = pa_context_rttime_new (
        context, pa_rtclock_now() + kStartTimeoutUs, [] (pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
        {
                                          auto& self = *static_cast<PulseDesktopCapture*> (user);
                                          self.timedOut = true;
                                          pa_threaded_mainloop_signal (self.loop, 0); },
        this);

    // Set before connecting, so that no state change goes by without a signal to the loop below.
    pa_context_set_state_callback (context, &PulseDesktopCapture::contextChanged, this);
    if (pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        problem = "No PulseAudio or PipeWire sound server runs (" + juce::String (pa_strerror (pa_context_errno (context))) + ").";
        return false;
    }
    for (;;)
    {
        // Read with the lock held and before waiting, so a change that has already happened is
        // seen rather than slept through. Ready is tested first and wins over a deadline that
        // passed at the same moment.
        const auto state = pa_context_get_state (context);
        if (state == PA_CONTEXT_READY)
            break;
        if (! PA_CONTEXT_IS_GOOD (state) || timedOut)
        {
            problem = timedOut ? juce::String ("The sound server did not answer.")
                               : "No PulseAudio or PipeWire sound server runs (" + juce::String (pa_strerror (pa_context_errno (context))) + ").";
            return false;
        }
        pa_threaded_mainloop_wait (loop);
    }

    SinkFacts facts;
    facts.loop = loop;
    // The result is not looked at: a failed query leaves the facts empty, and the check on the
    // monitor below catches that.
    waitFor (pa_context_get_server_info (
        context, [] (pa_context*, const pa_server_info* info, void* user)
        {
                                             auto& f = *static_cast<SinkFacts*> (user);
                                             if (info != nullptr && info->default_sink_name != nullptr)
                                                 f.defaultSink = juce::String::fromUTF8 (info->default_sink_name);
                                             pa_threaded_mainloop_signal (f.loop, 0); },
        &facts));
    if (facts.defaultSink.isNotEmpty())
        waitFor (pa_context_get_sink_info_by_name (
            context, facts.defaultSink.toRawUTF8(), [] (pa_context*, const pa_sink_info* info, int, void* user)
            {
                                                       auto& f = *static_cast<SinkFacts*> (user);
                                                       // The reply ends with a call whose info is null;
                                                       // skipping it keeps the values already stored. The
                                                       // strings are copied because info is valid only
                                                       // during the callback.
                                                       if (info != nullptr)
                                                       {
                                                           f.monitor = juce::String::fromUTF8 (info->monitor_source_name);
                                                           f.index = info->index;
                                                           f.rate = info->sample_spec.rate;
                                                       }
                                                       pa_threaded_mainloop_signal (f.loop, 0); },
            &facts));
    // Also reached when there is no default sink or when either query failed or ran out of time.
    if (facts.monitor.isEmpty())
    {
        problem = timedOut ? juce::String ("The sound server did not answer.") : juce::String ("The sound server has no output to capture.");
        return false;
    }
    logOwnOutput (facts.index, facts.defaultSink);

    // Recording at the sink's own rate spares a resampling step; 48000 stands in when the rate is
    // unknown. The server converts other layouts and sample types to stereo float, which deliver
    // relies on.
    sampleRate = facts.rate > 0 ? (double) facts.rate : 48000.0;
    const pa_sample_spec streamFormat { PA_SAMPLE_FLOAT32LE, (uint32_t) sampleRate, kChannels };
    pa_channel_map map;
    pa_channel_map_init_stereo (&map);
    stream = pa_stream_new (context, "Desktop audio", &streamFormat, &map);
    if (stream == nullptr)
    {
        problem = "Could not open a recording stream on the sound server.";
        return false;
    }
    pa_stream_set_state_callback (stream, &PulseDesktopCapture::streamChanged, this);
    pa_stream_set_read_callback (stream, &PulseDesktopCapture::readable, this);

    // Rounded to whole frames before the conversion to bytes: at 48000 Hz, 480 frames × 2 channels
    // × 4 bytes = 3840 bytes; at 44100 Hz, 441 frames make 3528.
    const auto fragmentBytes = (uint32_t) (juce::roundToInt (sampleRate * kFragmentSeconds) * kChannels * (int) sizeof (float));
    // The value -1 leaves a field to the server. The fragment size is the one that matters for
    // recording, and PA_STREAM_ADJUST_LATENCY asks the server to fit the source's latency to it.
    const pa_buffer_attr attributes { (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, (uint32_t) -1, fragmentBytes };
    if (pa_stream_connect_record (stream, facts.monitor.toRawUTF8(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
    {
        problem = "Could not record the output's monitor (" + juce::String (pa_strerror (pa_context_errno (context))) + ").";
        return false;
    }
    for (;;)
    {
        const auto state = pa_stream_get_state (stream);
        if (state == PA_STREAM_READY)
            return true;
        if (! PA_STREAM_IS_GOOD (state) || timedOut)
        {
            problem = timedOut ? juce::String ("The sound server did not answer.")
                               : "Could not record the output's monitor (" + juce::String (pa_strerror (pa_context_errno (context))) + ").";
            return false;
        }
        pa_threaded_mainloop_wait (loop);
    }
}

// Needs the loop's lock, since it waits. The index goes in as the filter for the callback; a query
// that fails before finding a match just logs nothing and does not stop the start.
void PulseDesktopCapture::logOwnOutput (juce::uint32 sinkIndex, const juce::String& sinkName)
{
    SinkFacts facts;
    facts.loop = loop;
    facts.index = sinkIndex;
    waitFor (pa_context_get_sink_input_info_list (
        context, [] (pa_context*, const pa_sink_input_info* info, int, void* user)
        {
                                                      auto& f = *static_cast<SinkFacts*> (user);
                                                      // Info is null at the end of the list, and a stream
                                                      // that states no process id is passed over.
                                                      if (info != nullptr && info->sink == f.index)
                                                          if (const char* pid = pa_proplist_gets (info->proplist, PA_PROP_APPLICATION_PROCESS_ID))
                                                              f.ownStreamOnSink = f.ownStreamOnSink || juce::String (pid).getIntValue() == (int) ::getpid();
                                                      pa_threaded_mainloop_signal (f.loop, 0); },
        &facts));
    if (facts.ownStreamOnSink)
        TonariumLog::write ("Desktop audio: this application plays through " + sinkName + ", so its own sound is captured too.");
}

// Good states signal too: connect's loop needs the wake-up to see that the context is ready.
void PulseDesktopCapture::contextChanged (pa_context* changed, void* user)
{
    auto& self = *static_cast<PulseDesktopCapture*> (user);
    if (! PA_CONTEXT_IS_GOOD (pa_context_get_state (changed)))
        self.serverLost();
    pa_threaded_mainloop_signal (self.loop, 0);
}

void PulseDesktopCapture::streamChanged (pa_stream* changed, void* user)
{
    auto& self = *static_cast<PulseDesktopCapture*> (user);
    if (! PA_STREAM_IS_GOOD (pa_stream_get_state (changed)))
        self.serverLost();
    pa_threaded_mainloop_signal (self.loop, 0);
}

// On the loop's thread: after a successful start only, and once.
void PulseDesktopCapture::serverLost()
{
    // While connect still runs, running is false, so a failure there is reported by start alone.
    // When context and stream both fail, the second call finds running already cleared.
    if (! running.exchange (false) || lossReported.exchange (true))
        return;
    // Captures copies and not this, so the message may arrive after the capture is destroyed.
    juce::MessageManager::callAsync ([alive = wanted, report = error]
                                     {
                                         // Runs on the message thread, as stop does, so the flag
                                         // cannot change between this test and the report.
                                         if (! alive->load())
                                             return;
                                         TonariumLog::write (juce::String ("Desktop audio: ") + kLostMessage);
                                         if (report)
                                             report (kLostMessage); });
}

void PulseDesktopCapture::readable (pa_stream* ready, size_t, void* user)
{
    auto& self = *static_cast<PulseDesktopCapture*> (user);
    // Held back by a loaded machine past the source's cushion, the loop's thread would leave a gap.
    self.raise.onCallback();
    // Drains what has queued up, since one call may find several fragments waiting.
    for (;;)
    {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek (ready, &data, &bytes) < 0 || bytes == 0)
            return;
        // The peeked block is libpulse's: read only here, before pa_stream_drop gives it back,
        // as ThreadSanitizer's libpulse suppressions take for granted.
        if (data != nullptr) // null with bytes: a hole in the recording, skipped
            self.deliver (static_cast<const float*> (data), bytes);
        // Holes are dropped as well; otherwise the next peek would return the same one again.
        pa_stream_drop (ready);
    }
}

void PulseDesktopCapture::deliver (const float* interleaved, size_t bytes) noexcept
{
    // A frame is 8 bytes, so 3840 bytes give 480 frames and an incomplete last frame is cut off.
    // The limit of 16384 frames, 131072 bytes, keeps the writes below inside the scratch buffers.
    const auto frames = bytes / (sizeof (float) * kChannels);
    if (frames == 0 || frames > (size_t) kScratchFrames || ! audio)
        return;
    for (size_t i = 0; i < frames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    // These point into the scratch buffers, which the next fragment overwrites: the audio callback
    // must use or copy the samples before it returns.
    const float* channels[] { left.data(), right.data() };
    audio (channels, kChannels, (int) frames, sampleRate);
}

// May be called repeatedly and after a partly failed start, as each object is released only if it
// exists. Must not run on the loop's thread, which it waits for.
void PulseDesktopCapture::stop()
{
    // Cancels a loss report that is posted but not yet delivered.
    if (wanted != nullptr)
        wanted->store (false);
    running = false;
    if (loop == nullptr)
        return;

    // Waits for a callback in progress to finish; with the callbacks cleared below, no further
    // fragment reaches the audio callback.
    pa_threaded_mainloop_lock (loop);
    if (stream != nullptr)
    {
        pa_stream_set_read_callback (stream, nullptr, nullptr);
        pa_stream_set_state_callback (stream, nullptr, nullptr);
        pa_stream_disconnect (stream);
        pa_stream_unref (stream);
        stream = nullptr;
    }
    if (context != nullptr)
    {
        pa_context_set_state_callback (context, nullptr, nullptr);
        pa_context_disconnect (context);
        pa_context_unref (context);
        context = nullptr;
    }
    // Released before the loop is stopped: stopping joins the loop's thread, which needs this lock
    // to finish, so holding it would deadlock.
    pa_threaded_mainloop_unlock (loop);
    pa_threaded_mainloop_stop (loop);
    pa_threaded_mainloop_free (loop);
    loop = nullptr;
}
