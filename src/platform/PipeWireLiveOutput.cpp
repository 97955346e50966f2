#include "platform/PipeWireLiveOutput.h"

#include "base/TonariumLog.h"
#include "platform/LiveOutputGeometry.h"
#include "platform/LiveOutputPixels.h"
#include "platform/video/WindowFrameSource.h"

#include "platform/PipeWireMacros.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

TONARIUM_PIPEWIRE_MACROS_BEGIN

namespace
{
constexpr int kFramesPerSecond = 60;
constexpr int kBuffers = 3; // the most frames one consumer may hold before frames skip
constexpr int kMaxSide = 16384;
constexpr juce::uint64 kFramesPerLogLine = 3600; // a minute at the most frames a second

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once (once, []
                    { pw_init (nullptr, nullptr); });
}

void logLine (const juce::String& text)
{
    TonariumLog::write (LiveOutput::protocolName() + ": " + text);
}

/** The formats a source offers: BGRA at one size, a variable rate of at most 60 a second. */
const spa_pod* buildFormat (spa_pod_builder& b, int width, int height)
{
    spa_rectangle size { (uint32_t) width, (uint32_t) height };
    spa_fraction variable { 0, 1 }, most { kFramesPerSecond, 1 }, least { 1, 1 };
    return (const spa_pod*) spa_pod_builder_add_object (&b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id (SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id (SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id (SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle (&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction (&variable), SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction (&most, &least, &most));
}

const spa_pod* buildBuffers (spa_pod_builder& b, int width, int height)
{
    const int stride = width * 4;
    return (const spa_pod*) spa_pod_builder_add_object (&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int (kBuffers, 1, kBuffers), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int (1), SPA_PARAM_BUFFERS_size, SPA_POD_Int (stride * height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int (stride), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int ((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)));
}
} // namespace

//==============================================================================
/** Round trips to the daemon on one core: an answered one means the daemon has handled everything
    sent on the core before it. It listens from the connection on, so that a daemon that went away
    meanwhile ends a wait at once; a wait is bounded, since a daemon that has gone never answers.
    Made, waited on and destroyed with the loop locked, from a thread other than the loop's own. */
class PipeWireRoundTrip
{
public:
    PipeWireRoundTrip (pw_thread_loop* threadLoop, pw_core* onCore)
        : loop (threadLoop)
        , core (onCore)
    {
        pw_core_add_listener (core, &listener, &events, this);
    }

    ~PipeWireRoundTrip() { spa_hook_remove (&listener); }

    /** Asks for a round trip and waits for its answer, timeoutMs at most; false when none came. */
    bool wait (int timeoutMs)
    {
        answered = false;
        seq = pw_core_sync (core, PW_ID_CORE, 0);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (seq >= 0 && ! answered && ! gone && juce::Time::getMillisecondCounter() < deadline)
            pw_thread_loop_timed_wait (loop, 1);
        return answered;
    }

private:
    static void done (void* data, uint32_t id, int doneSeq)
    {
        auto& self = *static_cast<PipeWireRoundTrip*> (data);
        if (id == PW_ID_CORE && doneSeq == self.seq)
        {
            self.answered = true;
            pw_thread_loop_signal (self.loop, false);
        }
    }

    static void error (void* data, uint32_t id, int, int res, const char*)
    {
        auto& self = *static_cast<PipeWireRoundTrip*> (data);
        if (id == PW_ID_CORE && res == -EPIPE)
        {
            self.gone = true;
            pw_thread_loop_signal (self.loop, false);
        }
    }

    static constexpr pw_core_events events = []
    {
        pw_core_events e {};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = done;
        e.error = error;
        return e;
    }();

    pw_thread_loop* loop;
    pw_core* core;
    spa_hook listener {};
    int seq = -1;
    bool answered = false;
    bool gone = false; // the daemon went away: no round trip will be answered now

    JUCE_DECLARE_NON_COPYABLE (PipeWireRoundTrip)
};

//==============================================================================
/** One published stream. Its fields other than the atomics belong to the loop thread. */
struct PipeWireStream
{
    PipeWireLiveOutput::Session* session = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    juce::String name;
    bool unpremultiply = false;
    int width = 0, height = 0; // negotiated; 0 until a format was accepted
    juce::uint64 lastSerial = 0, triedSerial = 0;
    std::atomic<int> state { PW_STREAM_STATE_UNCONNECTED };
    std::atomic<juce::uint64> published { 0 }, skipped { 0 };
};

struct PipeWireLiveOutput::Session
{
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener {};
    std::optional<PipeWireRoundTrip> roundTrip; // while connected
    spa_source* wake = nullptr;
    std::array<PipeWireStream, 2> streams; // straight, premultiplied; a stream not wanted has none

    // Message thread → loop thread.
    std::atomic<juce::ImagePixelData*> slot { nullptr }; // holds one reference while set
    std::atomic<int> wantWidth { 0 }, wantHeight { 0 };

    // Loop thread.
    juce::Image latest;
    juce::uint64 latestSerial = 0;
    std::atomic<juce::uint64> framesSeen { 0 }; // pictures the streams' thread took, for the log
    int offeredWidth = 0, offeredHeight = 0;

    std::atomic<bool> running { false }, failing { false };
    mutable std::mutex failureLock; // taken once when a session fails and when the message thread reads why
    juce::String failureText;

    ~Session() { dropSlot(); }

    void dropSlot()
    {
        if (auto* raw = slot.exchange (nullptr))
            raw->decReferenceCount();
    }

    void fail (const juce::String& message)
    {
        if (! running.load() || failing.exchange (true))
            return;
        {
            const std::lock_guard<std::mutex> hold (failureLock);
            failureText = message;
        }
        logLine (message);
        running = false; // last: whoever sees the session stopped finds the reason and the log line
    }

    // Loop thread -------------------------------------------------------------
    void woken()
    {
        if (auto* raw = slot.exchange (nullptr))
        {
            latest = juce::Image (juce::ImagePixelData::Ptr (raw));
            raw->decReferenceCount(); // the slot's own reference
            ++latestSerial;
            const auto seen = framesSeen.fetch_add (1, std::memory_order_relaxed) + 1;
            if (seen == 1 || seen % kFramesPerLogLine == 0)
                logFrames (seen);
        }

        renegotiateIfResized();

        for (auto& s : streams)
            if (s.stream != nullptr && s.state.load() == PW_STREAM_STATE_STREAMING && pw_stream_is_driving (s.stream))
                pw_stream_trigger_process (s.stream);
    }

    void logFrames (juce::uint64 seen) const
    {
        int existing = 0;
        for (const auto& s : streams)
            existing += s.stream != nullptr ? 1 : 0;
        logLine ("frame " + juce::String (seen) + " (streams=" + juce::String (existing) + ")");
    }

    void renegotiateIfResized()
    {
        const int w = wantWidth.load(), h = wantHeight.load();
        if ((w == offeredWidth && h == offeredHeight) || w <= 0 || h <= 0)
            return;
        offeredWidth = w;
        offeredHeight = h;
        for (auto& s : streams)
        {
            if (s.stream == nullptr)
                continue;
            uint8_t storage[1024];
            auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
            const spa_pod* params[] { buildFormat (b, w, h) };
            if (pw_stream_update_params (s.stream, params, 1) < 0)
                logLine ("could not resize the published stream.");
        }
    }

    bool pendingFor (const PipeWireStream& s) const
    {
        return latest.isValid() && s.triedSerial != latestSerial && s.state.load() == PW_STREAM_STATE_STREAMING && latest.getWidth() == s.width
               && latest.getHeight() == s.height;
    }

    void process (PipeWireStream& s)
    {
        if (latest.isNull() || s.lastSerial == latestSerial || latest.getWidth() != s.width || latest.getHeight() != s.height)
            return; // nothing new, or a picture of a size the consumer has not agreed to yet

        s.triedSerial = latestSerial; // a skipped picture is not offered again
        auto* buffer = pw_stream_dequeue_buffer (s.stream);
        if (buffer == nullptr)
        {
            s.skipped.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        auto& data = buffer->buffer->datas[0];
        std::size_t bytes = 0;
        const int stride = s.width * 4;
        if (data.data != nullptr && data.chunk != nullptr)
        {
            const juce::Image::BitmapData pixels (latest, juce::Image::BitmapData::readOnly);
            const LiveOutputPixels::Rows rows { pixels.data, pixels.width, pixels.height, pixels.lineStride };
            bytes = LiveOutputPixels::publish (rows, { static_cast<std::uint8_t*> (data.data), data.maxsize, stride }, s.unpremultiply);
        }
        if (data.chunk != nullptr)
        {
            data.chunk->offset = 0;
            data.chunk->stride = stride;
            data.chunk->size = (uint32_t) bytes;
        }
        pw_stream_queue_buffer (s.stream, buffer);
        s.lastSerial = latestSerial;
        s.published.fetch_add (1, std::memory_order_relaxed);
    }

    void formatChanged (PipeWireStream& s, const spa_pod* param)
    {
        if (param == nullptr)
        {
            s.width = s.height = 0;
            return;
        }
        const auto size = PipeWireLiveOutput::acceptFormat (param, s.name);
        if (! size.has_value())
        {
            s.width = s.height = 0;
            return;
        }
        s.width = size->x;
        s.height = size->y;
        s.lastSerial = s.triedSerial = 0; // the first picture of the new size goes out
        uint8_t storage[1024];
        auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
        const spa_pod* params[] { buildBuffers (b, s.width, s.height) };
        pw_stream_update_params (s.stream, params, 1);
    }
};

namespace
{
PipeWireStream& streamOf (void* data) { return *static_cast<PipeWireStream*> (data); }

void onStreamState (void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto& s = streamOf (data);
    s.state.store (state);
    if (state == PW_STREAM_STATE_ERROR)
        s.session->fail ("The stream \"" + s.name + "\" failed (" + juce::String::fromUTF8 (error != nullptr ? error : "no reason given") + ").");
}

void onStreamParam (void* data, uint32_t id, const spa_pod* param)
{
    if (id == SPA_PARAM_Format)
        streamOf (data).session->formatChanged (streamOf (data), param);
}

void onStreamProcess (void* data)
{
    streamOf (data).session->process (streamOf (data));
}

// A picture that came while the graph was still busy with the last one goes out now.
void onTriggerDone (void* data)
{
    auto& s = streamOf (data);
    if (s.session->pendingFor (s))
        pw_stream_trigger_process (s.stream);
}

const pw_stream_events streamEvents = []
{
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStreamState;
    events.param_changed = onStreamParam;
    events.process = onStreamProcess;
    events.trigger_done = onTriggerDone;
    return events;
}();

void onCoreError (void* data, uint32_t id, int, int res, const char*)
{
    if (id != PW_ID_CORE || res != -EPIPE)
        return;
    auto& session = *static_cast<PipeWireLiveOutput::Session*> (data);
    session.fail ("The PipeWire service stopped.");
}

const pw_core_events coreEvents = []
{
    pw_core_events events {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = onCoreError;
    return events;
}();

void onWake (void* data, uint64_t)
{
    static_cast<PipeWireLiveOutput::Session*> (data)->woken();
}

/** Tears a session down, from any thread but the loop's own; the loop thread is stopped first,
    so no callback runs while its objects go. */
void shutDown (PipeWireLiveOutput::Session& session)
{
    if (session.loop == nullptr)
        return;
    session.running = false;
    pw_thread_loop_lock (session.loop);
    for (auto& s : session.streams)
    {
        if (s.stream != nullptr)
        {
            spa_hook_remove (&s.listener);
            pw_stream_destroy (s.stream);
            s.stream = nullptr;
        }
        s.state = PW_STREAM_STATE_UNCONNECTED;
    }
    if (session.wake != nullptr)
        pw_loop_destroy_source (pw_thread_loop_get_loop (session.loop), session.wake);
    session.wake = nullptr;
    if (session.core != nullptr)
    {
        // The daemon takes the streams' nodes down before it answers this round trip, so a
        // consumer looking for a source of the same name after the next start cannot find one of
        // this session's. A daemon that has gone never answers: the wait is bounded.
        session.roundTrip->wait (1000);
        session.roundTrip.reset();
        spa_hook_remove (&session.coreListener);
        pw_core_disconnect (session.core);
        session.core = nullptr;
    }
    pw_thread_loop_unlock (session.loop);
    pw_thread_loop_stop (session.loop);
    if (session.context != nullptr)
        pw_context_destroy (session.context);
    session.context = nullptr;
    pw_thread_loop_destroy (session.loop);
    session.loop = nullptr;
    session.latest = {};
    session.dropSlot();
}
} // namespace

//==============================================================================
PipeWireLiveOutput::PipeWireLiveOutput()
{
    makeFrameSource = [] (void* view) -> std::unique_ptr<VideoFrameSource>
    {
        auto source = std::make_unique<WindowFrameSource> (view);
        source->onlyChanges = true; // a stream keeps showing its last picture
        return source;
    };
}

PipeWireLiveOutput::~PipeWireLiveOutput()
{
    stop();
    finishTeardown();
}

bool PipeWireLiveOutput::daemonAnswers (int timeoutMs)
{
    initialisePipeWire();
    auto* loop = pw_thread_loop_new ("tonarium-pw-probe", nullptr);
    if (loop == nullptr)
        return false;
    auto* context = pw_context_new (pw_thread_loop_get_loop (loop), nullptr, 0);
    bool answered = false;
    if (context != nullptr && pw_thread_loop_start (loop) == 0)
    {
        pw_thread_loop_lock (loop);
        if (auto* core = pw_context_connect (context, nullptr, 0))
        {
            answered = PipeWireRoundTrip (loop, core).wait (timeoutMs);
            pw_core_disconnect (core);
        }
        pw_thread_loop_unlock (loop);
        pw_thread_loop_stop (loop);
    }
    if (context != nullptr)
        pw_context_destroy (context);
    pw_thread_loop_destroy (loop);
    return answered;
}

std::optional<juce::Point<int>> PipeWireLiveOutput::acceptFormat (const spa_pod* format, const juce::String& streamName)
{
    uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info {};
    if (format != nullptr && spa_format_parse (format, &mediaType, &mediaSubtype) >= 0 && mediaType == SPA_MEDIA_TYPE_video
        && mediaSubtype == SPA_MEDIA_SUBTYPE_raw && spa_format_video_raw_parse (format, &info) >= 0 && info.format == SPA_VIDEO_FORMAT_BGRA)
    {
        if (info.size.width > 0 && info.size.height > 0 && info.size.width <= (uint32_t) kMaxSide && info.size.height <= (uint32_t) kMaxSide)
            return juce::Point<int> { (int) info.size.width, (int) info.size.height };
        logLine ("refused a format of " + juce::String (info.size.width) + " x " + juce::String (info.size.height) + " pixels for \"" + streamName + "\".");
        return std::nullopt;
    }
    logLine ("refused a format other than BGRA for \"" + streamName + "\".");
    return std::nullopt;
}

bool PipeWireLiveOutput::start (void* nativeView, int cropTop, const juce::String& name, AlphaMode alphaMode, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isRunning())
        return true;
    stop();
    // The last session's streams go before new ones of the same names appear.
    finishTeardown();

    frames = makeFrameSource != nullptr ? makeFrameSource (nativeView) : nullptr;
    framesView = nativeView;
    VideoFrameSource::Geometry window;
    if (frames == nullptr || ! frames->geometry (window))
    {
        frames.reset();
        error = "No window to publish.";
        return false;
    }

    scale = window.scale;
    publishedSize = { (double) window.widthPoints, (double) window.heightPoints };
    publishedRect = LiveOutputGeometry::captureRect (window.widthPoints, window.heightPoints, {}, cropTop);
    if (LiveOutputGeometry::tooSmallToStart (publishedRect, scale))
    {
        frames.reset();
        error = "Window too small to publish.";
        return false;
    }
    const auto pixels = LiveOutputGeometry::outputPixels (publishedRect, scale);

    initialisePipeWire();
    session = std::make_unique<Session>();
    auto& s = *session;
    s.loop = pw_thread_loop_new ("tonarium-live-output", nullptr);
    s.context = s.loop != nullptr ? pw_context_new (pw_thread_loop_get_loop (s.loop), nullptr, 0) : nullptr;
    if (s.context == nullptr || pw_thread_loop_start (s.loop) != 0)
    {
        stop();
        error = "Could not start " + protocolName() + " output.";
        return false;
    }

    pw_thread_loop_lock (s.loop);
    s.core = pw_context_connect (s.context, nullptr, 0);
    bool published = false;
    if (s.core != nullptr)
    {
        pw_core_add_listener (s.core, &s.coreListener, &coreEvents, &s);
        s.roundTrip.emplace (s.loop, s.core);
        s.wake = pw_loop_add_event (pw_thread_loop_get_loop (s.loop), onWake, &s);
        s.offeredWidth = pixels.x;
        s.offeredHeight = pixels.y;
        s.wantWidth = pixels.x;
        s.wantHeight = pixels.y;

        const std::array<juce::String, 2> names { name, name + " Premultiplied" };
        for (int i = 0; i < 2; ++i)
        {
            const bool wanted = i == 0 ? alphaMode != premultipliedAlpha : alphaMode != straightAlpha;
            if (! wanted)
                continue;
            auto& stream = s.streams[(size_t) i];
            stream.session = &s;
            stream.name = names[(size_t) i];
            stream.unpremultiply = i == 0;
            auto* props = pw_properties_new (PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, stream.name.toRawUTF8(), PW_KEY_NODE_DESCRIPTION, stream.name.toRawUTF8(), nullptr);
            stream.stream = pw_stream_new (s.core, stream.name.toRawUTF8(), props);
            if (stream.stream == nullptr)
            {
                logLine ("could not create the stream \"" + stream.name + "\".");
                continue;
            }
            pw_stream_add_listener (stream.stream, &stream.listener, &streamEvents, &stream);
            uint8_t storage[1024];
            auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
            const spa_pod* params[] { buildFormat (b, pixels.x, pixels.y) };
            const auto flags = (pw_stream_flags) (PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
            if (pw_stream_connect (stream.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
            {
                logLine ("could not create the stream \"" + stream.name + "\".");
                spa_hook_remove (&stream.listener);
                pw_stream_destroy (stream.stream);
                stream.stream = nullptr;
                continue;
            }
            logLine ("stream announced as \"" + stream.name + "\" (" + (stream.unpremultiply ? "straight" : "premultiplied") + " alpha)");
            published = true;
        }
    }
    if (published)
        s.running = true;
    pw_thread_loop_unlock (s.loop);

    if (s.core == nullptr || ! published)
    {
        error = s.core == nullptr ? "Could not connect to the " + protocolName() + " service." : "Could not create the " + protocolName() + " stream.";
        stop();
        return false;
    }

    if (! startFrames (publishedRect, error))
    {
        stop();
        return false;
    }
    return true;
}

bool PipeWireLiveOutput::startFrames (juce::Rectangle<double> rect, juce::String& error)
{
    const auto pixels = LiveOutputGeometry::outputPixels (rect, scale);
    framesRunning = frames->start (
        LiveOutputGeometry::pictureArea (rect, scale), pixels.x, pixels.y, kFramesPerSecond, true, [this] (const juce::Image& picture, double)
        { offer (picture); },
        error);
    return framesRunning;
}

void PipeWireLiveOutput::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (frames != nullptr)
        frames->stop();
    frames.reset();
    framesView = nullptr;
    framesRunning = false;
    if (session == nullptr)
        return;

    // Tearing the streams down waits for the stream thread to leave a frame it is busy with,
    // then for each stream's removal from PipeWire's data thread: tens of milliseconds on a busy
    // machine. That wait happens on a thread of its own; the session is already off here, so
    // nothing reads it again.
    session->running = false;
    finishTeardown();
    const std::shared_ptr<Session> gone (std::move (session));
    try
    {
        teardown = std::thread ([gone]
                                { shutDown (*gone); });
    }
    catch (const std::system_error&)
    {
        shutDown (*gone); // no thread to be had: here, as slow as it is
    }
}

void PipeWireLiveOutput::finishTeardown()
{
    if (teardown.joinable())
        teardown.join();
}

void PipeWireLiveOutput::offer (const juce::Image& picture)
{
    if (session == nullptr || ! session->running.load() || ! picture.isValid())
        return;
    auto* raw = picture.getPixelData();
    raw->incReferenceCount();
    if (auto* old = session->slot.exchange (raw))
        old->decReferenceCount(); // never taken: the newer picture replaces it
    if (session->wake != nullptr)
        pw_loop_signal_event (pw_thread_loop_get_loop (session->loop), session->wake);
}

void PipeWireLiveOutput::updateGeometry (void* nativeView, int cropTop)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isRunning() || frames == nullptr)
        return;

    // A rebuilt window: its pictures come from the new view, through the same streams, so that a
    // consumer stays linked. The size is checked below as for any frame.
    if (nativeView != nullptr && nativeView != framesView && makeFrameSource != nullptr)
    {
        if (auto next = makeFrameSource (nativeView))
        {
            frames->stop();
            frames = std::move (next);
            framesView = nativeView;
            framesRunning = false;
            logLine ("following the rebuilt window.");
        }
    }

    // Painting the window for no one would cost the most of all: pictures only while a consumer
    // is linked. One that links gets its first picture on the next frame.
    const bool wanted = hasClients();
    if (! wanted && framesRunning)
    {
        frames->stop();
        framesRunning = false;
    }

    VideoFrameSource::Geometry window;
    if (! frames->geometry (window))
        return;
    const juce::Point<double> size { (double) window.widthPoints, (double) window.heightPoints };
    const auto rect = LiveOutputGeometry::captureRect (size.x, size.y, {}, cropTop);
    if (LiveOutputGeometry::follow (publishedSize, publishedRect, size, rect) != LiveOutputGeometry::Follow::reconfigure)
    {
        juce::String error;
        if (wanted && ! framesRunning)
            startFrames (publishedRect, error); // tried again on the next frame if it fails
        return;
    }

    publishedSize = size;
    publishedRect = rect;
    scale = window.scale;
    juce::String error;
    if (wanted && ! startFrames (rect, error))
    {
        logLine ("could not resize the published stream.");
        return;
    }
    const auto pixels = LiveOutputGeometry::outputPixels (rect, scale);
    session->wantWidth = pixels.x;
    session->wantHeight = pixels.y;
    pw_loop_signal_event (pw_thread_loop_get_loop (session->loop), session->wake);
}

bool PipeWireLiveOutput::isRunning() const
{
    return session != nullptr && session->running.load();
}

bool PipeWireLiveOutput::isPublished() const
{
    if (session == nullptr)
        return false;
    for (const auto& s : session->streams)
        if (s.state.load() == PW_STREAM_STATE_PAUSED || s.state.load() == PW_STREAM_STATE_STREAMING)
            return true;
    return false;
}

bool PipeWireLiveOutput::hasClients() const
{
    if (session == nullptr)
        return false;
    for (const auto& s : session->streams)
        if (s.state.load() == PW_STREAM_STATE_STREAMING)
            return true;
    return false;
}

juce::String PipeWireLiveOutput::failure() const
{
    if (session == nullptr)
        return {};
    const std::lock_guard<std::mutex> hold (session->failureLock);
    return session->failureText;
}

juce::Point<int> PipeWireLiveOutput::pictureSize() const
{
    return session != nullptr ? juce::Point<int> { session->wantWidth.load(), session->wantHeight.load() } : juce::Point<int>();
}

juce::uint64 PipeWireLiveOutput::framesSeen() const
{
    return session != nullptr ? session->framesSeen.load (std::memory_order_relaxed) : 0;
}

PipeWireLiveOutput::Counts PipeWireLiveOutput::counts (int stream) const
{
    if (session == nullptr || stream < 0 || stream > 1)
        return {};
    const auto& s = session->streams[(size_t) stream];
    return { s.published.load(), s.skipped.load() };
}

TONARIUM_PIPEWIRE_MACROS_END
