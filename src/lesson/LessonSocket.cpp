#include "lesson/LessonSocket.h"

#include "base/OutsideText.h"
#include "base/TonariumLog.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/container/small_vector.hpp>

#include <juce_events/juce_events.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// Asio's templates default their enable_if parameters to 0; the warning lands on our calls.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace
{
constexpr int kDefaultWsPort = 80;
constexpr int kDefaultWssPort = 443;
constexpr auto kConnectTimeout = std::chrono::seconds (10);
constexpr auto kHandshakeTimeout = std::chrono::seconds (10);
/** Silence after which a keep-alive ping goes out (at half) and the link is given up. */
constexpr auto kIdleTimeout = std::chrono::seconds (30);
/** Received messages are dropped by the reader above 65536 characters; a UTF-8 text of that many
    characters takes at most four times as many bytes. Anything larger ends the connection. */
constexpr std::size_t kMaxMessageBytes = 4 * 65536 + 1024;
/** No compression is configured, so none is ever offered to the server: the web socket's
    compression code would be compiled and never run. */
constexpr bool kCompressionSupported = false;
/** How long the destructor lets a close frame leave before it stops the I/O thread. */
constexpr int kCloseWaitMs = 1000;

std::mutex extraAuthoritiesLock;
std::string extraAuthoritiesFile; // test seam only

std::string extraAuthorities()
{
    const std::lock_guard<std::mutex> guard (extraAuthoritiesLock);
    return extraAuthoritiesFile;
}

bool isIpLiteral (const std::string& host)
{
    boost::system::error_code ec;
    net::ip::make_address (host, ec);
    return ! ec;
}
} // namespace

/** Shared by a connection's posted callbacks and its owner, read and written on the message
    thread only: owner is cleared when the connection is retired, so nothing reaches it after. */
struct LessonSocket::Link
{
    LessonSocket* owner = nullptr;
    bool reportedClosed = false;
};

/** Messages on their way from the I/O thread to the message thread. Their texts stay in slots
    that keep their memory for the next messages, and one pending update carries any number of
    them, so a message read allocates nothing of its own on the I/O thread. */
class LessonSocket::Inbox final : private juce::AsyncUpdater
{
public:
    explicit Inbox (LessonSocket& ownerToUse)
        : owner (ownerToUse)
    {
    }

    ~Inbox() override { cancelPendingUpdate(); }

    /** Called on the I/O thread. */
    void add (const std::shared_ptr<Link>& from, const void* bytes, std::size_t size)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (filling.used == filling.slots.size())
                filling.slots.emplace_back();
            auto& slot = filling.slots[filling.used++];
            slot.link = from;
            slot.text.assign (static_cast<const char*> (bytes), size);
        }
        triggerAsyncUpdate();
    }

private:
    struct Slot
    {
        std::shared_ptr<Link> link;
        std::string text;
    };

    struct Batch
    {
        std::vector<Slot> slots;
        std::size_t used = 0;
    };

    void handleAsyncUpdate() override
    {
        if (busy)
        {
            triggerAsyncUpdate(); // a callback ran the message loop: deliver after it returns
            return;
        }

        {
            const std::lock_guard<std::mutex> guard (lock);
            std::swap (filling, delivering);
        }

        // A callback may close the socket, open another connection or delete the socket.
        const auto alive = aliveToken;
        busy = true;
        for (std::size_t i = 0; i < delivering.used; ++i)
        {
            auto& slot = delivering.slots[i];
            const auto from = std::move (slot.link);
            if (from->owner != nullptr && owner.onMessage != nullptr)
                owner.onMessage (OutsideText::fromUtf8 (slot.text.data(), slot.text.size()));
            if (alive.use_count() == 1)
                return; // this inbox is gone with its socket
        }
        delivering.used = 0;
        busy = false;
    }

    LessonSocket& owner;
    std::mutex lock;
    Batch filling, delivering;
    bool busy = false; // delivering, on the message thread
    std::shared_ptr<int> aliveToken = std::make_shared<int>();
};

/** The I/O side of one connection, used on the I/O thread but for send, which queues a message
    from the message thread. */
class LessonSocket::Connection : public std::enable_shared_from_this<Connection>
{
public:
    virtual ~Connection() = default;
    virtual void start() = 0;
    /** Called on the message thread. */
    virtual void send (const char* utf8, std::size_t bytes) = 0;
    virtual void shutDown() = 0;
};

/** The I/O thread: runs one io_context for every connection of the socket. */
class LessonSocket::IoThread
{
public:
    IoThread()
        : work (net::make_work_guard (context))
        , thread ([this]
                  { run(); })
    {
    }

    ~IoThread()
    {
        work.reset();
        {
            std::unique_lock<std::mutex> guard (lock);
            cv.wait_for (guard, std::chrono::milliseconds (kCloseWaitMs), [this]
                         { return finished; });
        }
        context.stop();
        thread.join();
    }

    /** Logs a failure unless it repeats the previous one (a reconnect loop would fill the log). */
    void logFailure (const std::string& host, const std::string& reason)
    {
        const auto line = "connection to " + host + " ended: " + reason;
        if (line == lastLogged)
            return;
        lastLogged = line;
        TonariumLog::write ("Lesson: " + juce::String (line));
    }

    void forgetFailure() { lastLogged.clear(); }

    net::io_context context;

private:
    void run()
    {
        for (;;)
        {
            try
            {
                context.run();
                break;
            }
            catch (const std::exception& e)
            {
                TonariumLog::write ("Lesson: I/O error: " + juce::String (e.what()));
            }
            catch (...)
            {
                TonariumLog::write ("Lesson: I/O error");
            }
        }
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
        cv.notify_all();
    }

    net::executor_work_guard<net::io_context::executor_type> work;
    std::string lastLogged;
    std::mutex lock;
    std::condition_variable cv;
    bool finished = false;
    std::thread thread;
};

namespace
{
/** Delivers a callback on the message thread while the connection's owner still wants it. */
template <typename Call>
void postToOwner (const std::shared_ptr<LessonSocket::Link>& link, Call call)
{
    juce::MessageManager::callAsync ([link, call = std::move (call)]() mutable
                                     {
                                         if (link->owner != nullptr)
                                             call (*link->owner, *link); });
}

/** Memory for the socket's operations, kept for the next one when it is given back: a message
    read or sent starts several operations, and each would otherwise take its memory from the
    heap and return it. Shared by every thread, as a send is posted from the message thread and
    finished on the I/O thread. */
class RecycledMemory
{
public:
    static void* allocate (std::size_t bytes)
    {
        const auto sizeClass = classOf (bytes);

        if (sizeClass < kClasses)
        {
            auto& p = pool();
            const std::lock_guard<std::mutex> guard (p.lock);
            for (auto& block : p.free[sizeClass])
                if (block != nullptr)
                    return std::exchange (block, nullptr);
        }

        return ::operator new (sizeClass < kClasses ? bytesOf (sizeClass) : bytes);
    }

    static void deallocate (void* pointer, std::size_t bytes) noexcept
    {
        const auto sizeClass = classOf (bytes);

        if (sizeClass < kClasses)
        {
            auto& p = pool();
            const std::lock_guard<std::mutex> guard (p.lock);
            for (auto& block : p.free[sizeClass])
                if (block == nullptr)
                {
                    block = pointer;
                    return;
                }
        }

        ::operator delete (pointer);
    }

private:
    static constexpr std::size_t kSmallest = 64, kClasses = 8, kKeptPerClass = 8; // 64 B .. 8 KB

    static std::size_t bytesOf (std::size_t sizeClass) { return kSmallest << sizeClass; }

    static std::size_t classOf (std::size_t bytes)
    {
        std::size_t sizeClass = 0;
        while (sizeClass < kClasses && bytesOf (sizeClass) < bytes)
            ++sizeClass;
        return sizeClass;
    }

    struct Pool
    {
        ~Pool()
        {
            for (auto& blocks : free)
                for (auto* block : blocks)
                    ::operator delete (block);
        }

        std::mutex lock;
        std::array<std::array<void*, kKeptPerClass>, kClasses> free {};
    };

    static Pool& pool()
    {
        static Pool shared;
        return shared;
    }
};

/** Asio and the web socket allocate each operation through the allocator its handler names. */
template <typename T>
struct RecycledAllocator
{
    using value_type = T;

    RecycledAllocator() noexcept = default;
    template <typename U>
    RecycledAllocator (const RecycledAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t n) { return static_cast<T*> (RecycledMemory::allocate (n * sizeof (T))); }
    void deallocate (T* p, std::size_t n) noexcept { RecycledMemory::deallocate (p, n * sizeof (T)); }

    template <typename U>
    bool operator== (const RecycledAllocator<U>&) const noexcept
    {
        return true;
    }
};

/** Texts first in, first out, in slots that keep their memory for later texts. */
class TextRing
{
public:
    void push (const char* utf8, std::size_t bytes)
    {
        if (count == slots.size())
            grow();
        slots[(head + count++) % slots.size()].assign (utf8, bytes);
    }

    /** Copies the oldest text into `out` (keeping out's memory) and drops it; false when empty. */
    bool pop (std::string& out)
    {
        if (count == 0)
            return false;
        out.assign (slots[head]);
        head = (head + 1) % slots.size();
        --count;
        return true;
    }

    void clear() { head = count = 0; }

private:
    void grow()
    {
        std::vector<std::string> larger (juce::jmax<std::size_t> (8, slots.size() * 2));
        for (std::size_t i = 0; i < count; ++i)
            larger[i] = std::move (slots[(head + i) % slots.size()]);
        slots = std::move (larger);
        head = 0;
    }

    std::vector<std::string> slots;
    std::size_t head = 0, count = 0;
};

/** A completion handler of any type behind one type: the streams below the web socket are
    compiled for this one instead of once for each of the web socket's many operations. Its own
    memory, and that of the operations that carry it, is recycled. */
class IoCompletion
{
public:
    using allocator_type = RecycledAllocator<void>;

    template <typename Handler>
    explicit IoCompletion (Handler&& handler)
    {
        using Kept = Held<std::decay_t<Handler>>;
        held.reset (new (RecycledMemory::allocate (sizeof (Kept))) Kept (std::forward<Handler> (handler)));
    }

    allocator_type get_allocator() const noexcept { return {}; }

    void operator() (beast::error_code ec, std::size_t bytes)
    {
        // The handler usually starts the next operation, moving itself on: it lives until it returns.
        const auto call = std::move (held);
        call->invoke (ec, bytes);
    }

private:
    struct Base
    {
        virtual ~Base() = default;
        virtual void invoke (beast::error_code ec, std::size_t bytes) = 0;
        virtual std::size_t bytes() const = 0;
    };

    template <typename Handler>
    struct Held final : Base
    {
        template <typename Arg>
        explicit Held (Arg&& arg)
            : handler (std::forward<Arg> (arg))
        {
        }

        void invoke (beast::error_code ec, std::size_t bytes) override { handler (ec, bytes); }
        std::size_t bytes() const override { return sizeof (Held); }

        Handler handler;
    };

    struct Recycle
    {
        void operator() (Base* base) const noexcept
        {
            const auto bytes = base->bytes();
            base->~Base();
            RecycledMemory::deallocate (base, bytes);
        }
    };

    std::unique_ptr<Base, Recycle> held;
};

/** A stream whose reads and writes take one buffer type and one handler type: templates that
    call it are compiled once per caller, and the stream behind it once. Its kinds are not final:
    Asio's executor traits derive from the stream types they inspect. */
class ErasedStream
{
public:
    using executor_type = net::any_io_executor;

    virtual ~ErasedStream() = default;

    /** The TCP connection at the bottom. */
    virtual beast::tcp_stream& tcp() = 0;

    executor_type get_executor() { return tcp().get_executor(); }

    template <typename MutableBuffers, typename Handler>
    void async_read_some (const MutableBuffers& buffers, Handler&& handler)
    {
        readSome (copyOf<net::mutable_buffer> (buffers), IoCompletion (std::forward<Handler> (handler)));
    }

    template <typename ConstBuffers, typename Handler>
    void async_write_some (const ConstBuffers& buffers, Handler&& handler)
    {
        writeSome (copyOf<net::const_buffer> (buffers), IoCompletion (std::forward<Handler> (handler)));
    }

    /** A stream's buffer list; the web socket passes a handful at most, kept inline. */
    template <typename Buffer>
    using Buffers = boost::container::small_vector<Buffer, 8>;

    /** The erased calls the two above come down to. */
    virtual void readSome (Buffers<net::mutable_buffer> buffers, IoCompletion done) = 0;
    virtual void writeSome (Buffers<net::const_buffer> buffers, IoCompletion done) = 0;

private:
    /** All the buffers, in order: the stream behind takes from them what it would have taken from
        the caller's sequence. */
    template <typename Buffer, typename Sequence>
    static Buffers<Buffer> copyOf (const Sequence& buffers)
    {
        return Buffers<Buffer> (net::buffer_sequence_begin (buffers), net::buffer_sequence_end (buffers));
    }
};

/** The TCP connection with its connect and handshake timeouts (beast::tcp_stream); the TLS layer's
    own reads and writes reach it through the erased calls. */
class TcpLayer : public ErasedStream
{
public:
    using lowest_layer_type = tcp::socket;

    explicit TcpLayer (net::io_context& context)
        : stream (context)
    {
    }

    beast::tcp_stream& tcp() override { return stream; }
    lowest_layer_type& lowest_layer() { return stream.socket(); }

    void readSome (Buffers<net::mutable_buffer> buffers, IoCompletion done) override
    {
        stream.async_read_some (buffers, std::move (done));
    }

    void writeSome (Buffers<net::const_buffer> buffers, IoCompletion done) override
    {
        stream.async_write_some (buffers, std::move (done));
    }

private:
    beast::tcp_stream stream;
};

/** The byte stream under the web socket: TCP, or TLS over TCP, chosen per connection. The web
    socket above is compiled once for both. */
class ByteStream : public ErasedStream
{
public:
    using TlsStream = beast::ssl_stream<TcpLayer>;

    /** TLS when a context is given, which must outlive the stream. */
    ByteStream (net::io_context& context, ssl::context* tlsContext)
    {
        if (tlsContext != nullptr)
            tlsStream.emplace (context, *tlsContext);
        else
            plainStream.emplace (context);
    }

    beast::tcp_stream& tcp() override { return tlsStream ? tlsStream->next_layer().tcp() : plainStream->tcp(); }

    /** The TLS layer; nullptr on a plain connection. */
    TlsStream* tls() { return tlsStream ? &*tlsStream : nullptr; }

    /** The web socket's last step after the close handshake: TLS close_notify, or the TCP
        shutdown that waits for the peer's end. */
    template <typename Handler>
    friend void async_teardown (beast::role_type role, ByteStream& stream, Handler&& handler)
    {
        stream.teardown (role, IoCompletion ([done = std::forward<Handler> (handler)] (beast::error_code ec, std::size_t) mutable
                                             { done (ec); }));
    }

    /** Used by the web socket when its own timer gives up on the peer. */
    friend void beast_close_socket (ByteStream& stream) { beast::close_socket (stream.tcp()); }

    void readSome (Buffers<net::mutable_buffer> buffers, IoCompletion done) override
    {
        if (tlsStream)
            tlsStream->async_read_some (buffers, std::move (done));
        else
            plainStream->readSome (std::move (buffers), std::move (done));
    }

    void writeSome (Buffers<net::const_buffer> buffers, IoCompletion done) override
    {
        if (tlsStream)
            tlsStream->async_write_some (buffers, std::move (done));
        else
            plainStream->writeSome (std::move (buffers), std::move (done));
    }

private:
    void teardown (beast::role_type role, IoCompletion done)
    {
        using beast::websocket::async_teardown;
        auto finish = [done = std::move (done)] (beast::error_code ec) mutable
        { done (ec, 0); };
        if (tlsStream)
            async_teardown (role, *tlsStream, std::move (finish));
        else
            async_teardown (role, plainStream->tcp(), std::move (finish));
    }

    std::optional<TcpLayer> plainStream;
    std::optional<TlsStream> tlsStream;
};

class WebSocketConnection final : public LessonSocket::Connection
{
public:
    WebSocketConnection (LessonSocket::IoThread& ioToUse,
                         net::io_context& context,
                         LessonSocket::Address addressToUse,
                         std::shared_ptr<LessonSocket::Link> linkToUse,
                         LessonSocket::Inbox& inboxToUse)
        : io (ioToUse)
        , inbox (inboxToUse)
        , ioContext (context)
        , address (std::move (addressToUse))
        , host (address.host.toStdString())
        , link (std::move (linkToUse))
        , tls (makeTlsContext (address.secure, tlsSetupError))
        , resolver (context)
        , ws (context, address.secure ? &tls : nullptr)
    {
    }

    void start() override
    {
        net::post (resolver.get_executor(), [self = shared()]
                   { self->resolve(); });
    }

    void send (const char* utf8, std::size_t bytes) override
    {
        const std::lock_guard<std::mutex> guard (outboxLock);
        outbox.push (utf8, bytes);

        if (! flushPosted)
        {
            flushPosted = true;
            // The context's own executor honours the handler's allocator; a type-erased one
            // would wrap the handler in memory of its own.
            net::post (ioContext.get_executor(), FlushSoon { shared() });
        }
    }

    void shutDown() override
    {
        net::post (resolver.get_executor(), [self = shared()]
                   { self->stop(); });
    }

private:
    /** Configured before any stream exists: a TLS session copies the verify mode and options of
        its context when it is made. */
    static ssl::context makeTlsContext (bool secure, boost::system::error_code& ec)
    {
        ssl::context context (ssl::context::tls_client);
        if (secure)
        {
            context.set_options (ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                                     | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                                 ec);
            if (! ec)
                context.set_default_verify_paths (ec);
            if (const auto extra = extraAuthorities(); ! ec && ! extra.empty())
                context.load_verify_file (extra, ec);
            if (! ec)
                context.set_verify_mode (ssl::verify_peer, ec);
        }
        return context;
    }

    std::shared_ptr<WebSocketConnection> shared()
    {
        return std::static_pointer_cast<WebSocketConnection> (shared_from_this());
    }

    beast::tcp_stream& tcpLayer() { return ws.next_layer().tcp(); }

    void resolve()
    {
        if (stopping)
            return;

        if (tlsSetupError)
            return fail ("certificate setup", tlsSetupError);

        resolver.async_resolve (host, std::to_string (address.port), [self = shared()] (auto ec, auto results)
                                { self->connect (ec, results); });
    }

    void connect (boost::system::error_code ec, const tcp::resolver::results_type& results)
    {
        if (stopping)
            return;
        if (ec)
            return fail ("resolve", ec);

        tcpLayer().expires_after (kConnectTimeout);
        tcpLayer().async_connect (results, [self = shared()] (auto connectError, auto)
                                  { self->secureChannel (connectError); });
    }

    void secureChannel (boost::system::error_code ec)
    {
        if (stopping)
            return;
        if (ec)
            return fail ("connect", ec);

        if (auto* tlsLayer = ws.next_layer().tls())
        {
            // SNI carries names only, never address literals.
            if (! isIpLiteral (host) && ! SSL_set_tlsext_host_name (tlsLayer->native_handle(), host.c_str()))
                return fail ("server name", beast::error_code (static_cast<int> (::ERR_get_error()), net::error::get_ssl_category()));

            tlsLayer->set_verify_callback (ssl::host_name_verification (host));
            tcpLayer().expires_after (kHandshakeTimeout);
            tlsLayer->async_handshake (ssl::stream_base::client, [self = shared()] (auto tlsError)
                                       { self->upgrade (tlsError); });
        }
        else
        {
            upgrade ({});
        }
    }

    void upgrade (boost::system::error_code ec)
    {
        if (stopping)
            return;
        if (ec)
            return fail ("TLS handshake", ec);

        tcpLayer().expires_never(); // the web socket's own timeouts take over
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = kHandshakeTimeout;
        timeouts.idle_timeout = kIdleTimeout;
        timeouts.keep_alive_pings = true;
        ws.set_option (timeouts);
        ws.set_option (websocket::stream_base::decorator ([] (websocket::request_type& request)
                                                          { request.set (beast::http::field::user_agent, "Tonarium"); }));
        ws.read_message_max (kMaxMessageBytes);

        const auto defaultPort = address.secure ? kDefaultWssPort : kDefaultWsPort;
        auto hostHeader = host.find (':') != std::string::npos ? "[" + host + "]" : host;
        if (address.port != defaultPort)
            hostHeader += ":" + std::to_string (address.port);

        ws.async_handshake (hostHeader, address.target.toStdString(), [self = shared()] (auto handshakeError)
                            { self->opened (handshakeError); });
    }

    void opened (boost::system::error_code ec)
    {
        if (stopping)
            return;
        if (ec)
            return fail ("upgrade", ec);

        isOpen = true;
        io.forgetFailure();
        postToOwner (link, [] (LessonSocket& owner, LessonSocket::Link&)
                     {
                         if (owner.onOpen != nullptr)
                             owner.onOpen(); });
        read();
        flush();
    }

    void read()
    {
        ws.async_read (buffer, [self = shared()] (auto ec, auto)
                       { self->received (ec); });
    }

    void received (boost::system::error_code ec)
    {
        if (stopping)
            return;
        if (ec)
            return fail (ec == websocket::error::closed ? "closed by the server" : "read", ec);

        if (ws.got_text())
        {
            inbox.add (link, buffer.cdata().data(), buffer.size());
        }
        buffer.consume (buffer.size());
        read();
    }

    /** Posted by send: one at a time, whatever number of messages waits. */
    struct FlushSoon
    {
        using allocator_type = RecycledAllocator<void>;
        allocator_type get_allocator() const noexcept { return {}; }

        void operator()() const
        {
            {
                const std::lock_guard<std::mutex> guard (self->outboxLock);
                self->flushPosted = false;
            }
            self->flush();
        }

        std::shared_ptr<WebSocketConnection> self;
    };

    void flush()
    {
        if (! isOpen || writing || stopping)
            return;

        {
            // Written from a buffer of the I/O thread's own: the outbox may grow while it goes.
            const std::lock_guard<std::mutex> guard (outboxLock);
            if (! outbox.pop (sending))
                return;
        }

        writing = true;
        ws.text (true);
        ws.async_write (net::buffer (sending), [self = shared()] (auto ec, auto)
                        {
                            self->writing = false;
                            if (self->stopping)
                                return;
                            if (ec)
                                return self->fail ("send", ec);
                            self->flush(); });
    }

    void stop()
    {
        if (stopping)
            return;
        stopping = true;
        {
            const std::lock_guard<std::mutex> guard (outboxLock);
            outbox.clear();
        }
        resolver.cancel();

        if (isOpen)
        {
            ws.async_close (websocket::close_code::normal, [self = shared()] (auto)
                            {
                                boost::system::error_code ignored;
                                self->tcpLayer().socket().close (ignored); });
        }
        else
        {
            boost::system::error_code ignored;
            tcpLayer().socket().close (ignored); // ends a connect or handshake in progress
        }
    }

    void fail (const char* step, boost::system::error_code ec)
    {
        if (failed)
            return;
        failed = true;
        isOpen = false;
        io.logFailure (host, std::string (step) + ": " + ec.message());

        postToOwner (link, [] (LessonSocket& owner, LessonSocket::Link& closedLink)
                     {
                         if (closedLink.reportedClosed)
                             return;
                         closedLink.reportedClosed = true;
                         if (owner.onClosed != nullptr)
                             owner.onClosed(); });

        boost::system::error_code ignored;
        tcpLayer().socket().close (ignored);
    }

    LessonSocket::IoThread& io;
    LessonSocket::Inbox& inbox; // outlives the I/O thread
    net::io_context& ioContext;
    const LessonSocket::Address address;
    const std::string host;
    const std::shared_ptr<LessonSocket::Link> link;
    boost::system::error_code tlsSetupError;
    ssl::context tls; // used by the stream below: declared first
    tcp::resolver resolver;
    websocket::stream<ByteStream, kCompressionSupported> ws;
    beast::flat_buffer buffer;
    std::mutex outboxLock;
    TextRing outbox;          // guarded by outboxLock
    bool flushPosted = false; // guarded by outboxLock
    std::string sending;      // the message being written
    bool isOpen = false, writing = false, stopping = false, failed = false;
};
} // namespace

LessonSocket::LessonSocket()
    : inbox (std::make_unique<Inbox> (*this))
{
}

LessonSocket::~LessonSocket()
{
    close();
    io.reset();
}

void LessonSocket::open (const juce::String& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    close();

    const auto address = parseAddress (url);
    if (! address)
        return;

    if (io == nullptr)
        io = std::make_unique<IoThread>();

    link = std::make_shared<Link>();
    link->owner = this;

    current = std::make_shared<WebSocketConnection> (*io, io->context, *address, link, *inbox);
    current->start();
}

void LessonSocket::send (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (current != nullptr)
        current->send (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void LessonSocket::close()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (link != nullptr)
        link->owner = nullptr; // first, so nothing more of this connection reaches us
    link.reset();

    if (current != nullptr)
        current->shutDown();
    current.reset();
}

std::optional<LessonSocket::Address> LessonSocket::parseAddress (const juce::String& url)
{
    Address address;
    juce::String rest;
    if (url.startsWithIgnoreCase ("wss://"))
    {
        address.secure = true;
        rest = url.substring (6);
    }
    else if (url.startsWithIgnoreCase ("ws://"))
    {
        rest = url.substring (5);
    }
    else
    {
        return std::nullopt;
    }

    for (auto p = rest.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7F || *p == '#')
            return std::nullopt;

    const auto targetStart = rest.indexOfAnyOf ("/?");
    auto authority = targetStart < 0 ? rest : rest.substring (0, targetStart);
    address.target = targetStart < 0 ? juce::String ("/") : rest.substring (targetStart);
    if (address.target.startsWithChar ('?'))
        address.target = "/" + address.target;

    if (authority.containsChar ('@'))
        return std::nullopt; // no user information: nothing of ours sends any

    juce::String portText;
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 0)
            return std::nullopt;
        address.host = authority.substring (1, close);
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return std::nullopt;
        portText = after.substring (1);
        if (! address.host.containsOnly ("0123456789abcdefABCDEF:.") || ! isIpLiteral (address.host.toStdString()))
            return std::nullopt;
        if (after.isNotEmpty() && portText.isEmpty())
            return std::nullopt;
    }
    else
    {
        const auto colon = authority.indexOfChar (':');
        address.host = colon < 0 ? authority : authority.substring (0, colon);
        if (colon >= 0)
        {
            portText = authority.substring (colon + 1);
            if (portText.isEmpty())
                return std::nullopt;
        }
        if (! address.host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_"))
            return std::nullopt;
    }

    if (address.host.isEmpty())
        return std::nullopt;

    if (portText.isEmpty())
    {
        address.port = address.secure ? kDefaultWssPort : kDefaultWsPort;
    }
    else
    {
        if (portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return std::nullopt;
        address.port = portText.getIntValue();
        if (address.port < 1 || address.port > 65535)
            return std::nullopt;
    }

    return address;
}

void LessonSocket::trustExtraAuthoritiesForTesting (const juce::File& pemFile)
{
    const std::lock_guard<std::mutex> guard (extraAuthoritiesLock);
    extraAuthoritiesFile = pemFile == juce::File() ? std::string() : pemFile.getFullPathName().toStdString();
}
