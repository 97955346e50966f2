/*
 * Receives raw BGRA video from a named PipeWire node and keeps a copy of the newest well-formed
 * frame. connect starts a thread loop, waits until the registry listener has found the source and
 * the stream has a node of its own, then asks the daemon to link the two. From then on callbacks
 * on the loop's thread take the format and copy pictures into State, from which the getters read.
 * The loop's lock guards the PipeWire objects, the mutex in State the received data.
 */
#include "support/PipeWireConsumer.h"

#include "support/TestWait.h"

#include "platform/PipeWireMacros.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cstring>
#include <mutex>

TONARIUM_PIPEWIRE_MACROS_BEGIN

struct PipeWireConsumer::State
{
    juce::String sourceName;
    bool holdBuffers = false;

    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook registryListener {}, streamListener {};
    pw_stream* stream = nullptr;
    pw_proxy* link = nullptr;
    uint32_t sourceId = SPA_ID_INVALID;

    // Guards the fields below: the loop's thread writes them and the test's thread reads them.
    mutable std::mutex lock;
    Frame last;
    // disconnect leaves both as they are, so they run on over a reconnect.
    int frames = 0, malformed = 0;
    juce::Point<int> size;
};

namespace
{
void onGlobal (void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto& s = *static_cast<PipeWireConsumer::State*> (data);
    if (std::strcmp (type, PW_TYPE_INTERFACE_Node) != 0 || props == nullptr)
        return;
    if (const char* name = spa_dict_lookup (props, PW_KEY_NODE_NAME); name != nullptr && s.sourceName == juce::String::fromUTF8 (name))
    {
        s.sourceId = id;
        pw_thread_loop_signal (s.loop, false);
    }
}

void onParam (void* data, uint32_t id, const spa_pod* param)
{
    auto& s = *static_cast<PipeWireConsumer::State*> (data);
    if (id != SPA_PARAM_Format || param == nullptr)
        return;
    spa_video_info_raw info {};
    if (spa_format_video_raw_parse (param, &info) < 0)
        return;
    {
        const std::lock_guard<std::mutex> hold (s.lock);
        s.size = { (int) info.size.width, (int) info.size.height };
    }
    // Answers the format with the buffer kinds this side can read: plain or file-backed memory
    // that the CPU can map, so no DMA-BUF is offered.
    uint8_t storage[512];
    auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
    const spa_pod* params[] { (const spa_pod*) spa_pod_builder_add_object (&b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int ((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))) };
    pw_stream_update_params (s.stream, params, 1);
}

void onProcess (void* data)
{
    auto& s = *static_cast<PipeWireConsumer::State*> (data);
    auto* buffer = pw_stream_dequeue_buffer (s.stream);
    if (buffer == nullptr)
        return;
    const auto& d = buffer->buffer->datas[0];
    {
        const std::lock_guard<std::mutex> hold (s.lock);
        const int w = s.size.x, h = s.size.y;
        const int stride = d.chunk != nullptr ? d.chunk->stride : 0;
        const auto size = d.chunk != nullptr ? (std::size_t) d.chunk->size : 0;
        // The last row may lack its padding: at 320 × 240 with a stride of 1344 the chunk needs
        // 1344 × 239 + 1280 = 322496 bytes. With a width of 1 or more, a missing chunk fails on
        // its stride of 0 before d.chunk is read again.
        if (d.data == nullptr || stride < w * 4 || size < (std::size_t) stride * (std::size_t) (h - 1) + (std::size_t) w * 4 || d.chunk->offset + size > d.maxsize)
        {
            ++s.malformed;
        }
        else
        {
            s.last.width = w;
            s.last.height = h;
            s.last.bytes.resize ((std::size_t) w * (std::size_t) h * 4);
            const auto* from = static_cast<const juce::uint8*> (d.data) + d.chunk->offset;
            // Row by row, as the source's stride may exceed the 4 × w of the stored frame.
            for (int y = 0; y < h; ++y)
                std::memcpy (s.last.bytes.data() + (std::size_t) y * (std::size_t) w * 4, from + (std::size_t) y * (std::size_t) stride, (std::size_t) w * 4);
            ++s.frames;
        }
    }
    // With holdBuffers the buffer stays out of the stream's queue, and frames stop coming once the
    // pool is used up.
    if (! s.holdBuffers)
        pw_stream_queue_buffer (s.stream, buffer);
}

// Listeners keep a pointer to this table, so it has to outlive them; callbacks left null are
// skipped.
const pw_registry_events registryEvents = []
{
    pw_registry_events e {};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    return e;
}();

const pw_stream_events consumerEvents = []
{
    pw_stream_events e {};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.param_changed = onParam;
    e.process = onProcess;
    return e;
}();
} // namespace

juce::uint32 PipeWireConsumer::Frame::pixel (int x, int y) const
{
    // The index is not checked, so x and y must lie inside the frame. Bytes 10 20 30 FF in hex,
    // lowest address first, give 0xFF302010.
    const auto* p = bytes.data() + ((std::size_t) y * (std::size_t) width + (std::size_t) x) * 4;
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

PipeWireConsumer::PipeWireConsumer (const juce::String& sourceName, bool holdBuffers)
    : state (std::make_unique<State>())
{
    pw_init (nullptr, nullptr);
    state->sourceName = sourceName;
    state->holdBuffers = holdBuffers;
}

PipeWireConsumer::~PipeWireConsumer()
{
    disconnect();
}

bool PipeWireConsumer::connect (juce::String& error, int timeoutMs)
{
    disconnect();
    auto& s = *state;
    s.loop = pw_thread_loop_new ("test-consumer", nullptr);
    s.context = pw_context_new (pw_thread_loop_get_loop (s.loop), nullptr, 0);
    pw_thread_loop_start (s.loop);
    // The loop's thread is running, so from here on PipeWire calls need its lock.
    pw_thread_loop_lock (s.loop);

    s.core = pw_context_connect (s.context, nullptr, 0);
    if (s.core == nullptr)
    {
        pw_thread_loop_unlock (s.loop);
        error = "The consumer could not connect to the daemon.";
        return false;
    }
    s.registry = pw_core_get_registry (s.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener (s.registry, &s.registryListener, &registryEvents, &s);

    s.stream = pw_stream_new (s.core, "Tonarium Test Consumer", pw_properties_new (PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME, "tonarium-test-consumer", nullptr));
    pw_stream_add_listener (s.stream, &s.streamListener, &consumerEvents, &s);
    uint8_t storage[1024];
    auto b = SPA_POD_BUILDER_INIT (storage, sizeof (storage));
    spa_rectangle least { 1, 1 }, most { 16384, 16384 }, preferred { 320, 240 };
    spa_fraction rate0 { 0, 1 }, rateMost { 240, 1 };
    const spa_pod* params[] { (const spa_pod*) spa_pod_builder_add_object (&b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id (SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id (SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id (SPA_VIDEO_FORMAT_BGRA), SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle (&preferred, &least, &most), SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction (&rate0, &rate0, &rateMost)) };
    // Without the autoconnect flag the stream asks for no link by itself;
    // PW_STREAM_FLAG_MAP_BUFFERS is what fills in d.data for file-backed memory in onProcess.
    pw_stream_connect (s.stream, PW_DIRECTION_INPUT, PW_ID_ANY, (pw_stream_flags) PW_STREAM_FLAG_MAP_BUFFERS, params, 1);

    // Both nodes must exist before the link: the source found in the registry, ours paused.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // Each wait gives up the lock so that onGlobal can run, and ends on its signal or after a
    // second. The time limit is checked between waits, so it may be overrun by about a second.
    while ((s.sourceId == SPA_ID_INVALID || pw_stream_get_node_id (s.stream) == SPA_ID_INVALID) && juce::Time::getMillisecondCounter() < deadline)
        pw_thread_loop_timed_wait (s.loop, 1);
    if (s.sourceId == SPA_ID_INVALID || pw_stream_get_node_id (s.stream) == SPA_ID_INVALID)
    {
        // Released first, since disconnect stops the loop's thread and must not hold the lock
        // then.
        pw_thread_loop_unlock (s.loop);
        error = "The source \"" + s.sourceName + "\" was not found.";
        disconnect();
        return false;
    }

    auto* props = pw_properties_new (PW_KEY_OBJECT_LINGER, "false", nullptr);
    pw_properties_setf (props, PW_KEY_LINK_OUTPUT_NODE, "%u", s.sourceId);
    pw_properties_setf (props, PW_KEY_LINK_INPUT_NODE, "%u", pw_stream_get_node_id (s.stream));
    // A non-null proxy means that the request was made, not that frames flow; waitForFrames shows
    // that.
    s.link = static_cast<pw_proxy*> (pw_core_create_object (s.core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free (props);
    pw_thread_loop_unlock (s.loop);
    if (s.link == nullptr)
    {
        error = "The consumer could not link to \"" + s.sourceName + "\".";
        disconnect();
        return false;
    }
    return true;
}

void PipeWireConsumer::disconnect()
{
    auto& s = *state;
    if (s.loop == nullptr)
        return;
    pw_thread_loop_lock (s.loop);
    if (s.link != nullptr)
        pw_proxy_destroy (s.link);
    s.link = nullptr;
    if (s.stream != nullptr)
    {
        // Taken off first, so that destroying the stream calls nothing back into State.
        spa_hook_remove (&s.streamListener);
        pw_stream_destroy (s.stream);
    }
    s.stream = nullptr;
    if (s.registry != nullptr)
    {
        spa_hook_remove (&s.registryListener);
        pw_proxy_destroy ((pw_proxy*) s.registry);
    }
    s.registry = nullptr;
    if (s.core != nullptr)
        pw_core_disconnect (s.core);
    s.core = nullptr;
    pw_thread_loop_unlock (s.loop);
    // Stopping joins the thread, which could hang if this one still held the lock.
    pw_thread_loop_stop (s.loop);
    pw_context_destroy (s.context);
    pw_thread_loop_destroy (s.loop);
    s.context = nullptr;
    s.loop = nullptr;
    // A stale id would let the next connect stop waiting for the source and link to a node that
    // may be gone.
    s.sourceId = SPA_ID_INVALID;
}

// Counts from the moment of the call: with 7 frames received and a count of 3, it waits for 10.
bool PipeWireConsumer::waitForFrames (int count, int timeoutMs)
{
    // The pictures come from the message thread: it runs while this waits.
    const int target = framesReceived() + count;
    return pumpMessagesUntil ([this, target]
                              { return framesReceived() >= target; },
                              timeoutMs);
}

int PipeWireConsumer::framesReceived() const
{
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->frames;
}

PipeWireConsumer::Frame PipeWireConsumer::lastFrame() const
{
    // Copies the bytes under the lock, so later frames don't change the caller's.
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->last;
}

juce::Point<int> PipeWireConsumer::formatSize() const
{
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->size;
}

int PipeWireConsumer::malformedFrames() const
{
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->malformed;
}

TONARIUM_PIPEWIRE_MACROS_END
