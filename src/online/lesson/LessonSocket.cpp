/*
 * Runs one web socket connection at a time, plain or TLS, for an owner that lives on the message
 * thread. The owner's calls are posted to an I/O thread, where a chain of completion handlers
 * resolves, connects, secures and upgrades the link, then keeps reading and drains a queue of
 * outgoing texts. Events travel back through postToOwner(), which checks a shared Link first.
 * Opening again retires the previous connection: its Link loses the owner at once, while the
 * connection winds down on the I/O thread, which is reused.
 */
#include "online/lesson/LessonSocket.h"

#include "base/OutsideText.h"
#include "base/TonariumLog.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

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
/** How long the destructor lets a close frame leave before it stops the I/O thread. */
constexpr int kCloseWaitMs = 1000;

std::mutex extraAuthoritiesLock;
std::string extraAuthoritiesFile; // test seam only

// Returns a copy made under the lock, so the caller holds no reference to the shared string.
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

/** The I/O side of one connection. All its members are used on the I/O thread only. */
class LessonSocket::Connection : public std::enable_shared_from_this<Connection>
{
public:
    virtual ~Connection() = default;
    // These three are called from the message thread; an implementation must only post its work to
    // the I/O thread and return.
    virtual void start() = 0;
    virtual void send (std::string text) = 0;
    virtual void shutDown() = 0;
};

/** The I/O thread: runs one io_context for every connection of the socket. */
class LessonSocket::IoThread
{
public:
    // The work guard keeps run() from returning while no connection has anything pending, so the
    // thread can wait for the first one and be reused by later ones.
    IoThread()
        : work (net::make_work_guard (context))
        , thread ([this]
                  { run(); })
    {
    }

    ~IoThread()
    {
        // Without the guard, run() returns as soon as no operation is left, so a close that
        // completes quickly ends the wait below before its limit.
        work.reset();
        {
            std::unique_lock<std::mutex> guard (lock);
            cv.wait_for (guard, std::chrono::milliseconds (kCloseWaitMs), [this]
                         { return finished; });
        }
        // Makes run() return even with operations still pending, such as a close the server has
        // not answered; otherwise join() would wait for them too.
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

    // Called once a connection has opened, so that a failure after it is logged even if it reads
    // the same as the last one before it.
    void forgetFailure() { lastLogged.clear(); }

    net::io_context context;

private:
    void run()
    {
        // An exception thrown by a handler leaves context.run() with other work still queued. Asio
        // allows run() to be called again without a restart, so the loop resumes; only a normal
        // return ends it.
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
    // Touched by handlers on the I/O thread only, hence outside the lock.
    std::string lastLogged;
    std::mutex lock;
    std::condition_variable cv;
    // Guarded by lock. The destructor's wait tests it first, so a thread that finished before the
    // wait began is not missed.
    bool finished = false;
    // Declared last: members are initialised in declaration order, and run() may use the context,
    // the lock and the flag immediately.
    std::thread thread;
};

namespace
{
/** Delivers a callback on the message thread while the connection's owner still wants it. */
template <typename Call>
void postToOwner (const std::shared_ptr<LessonSocket::Link>& link, Call call)
{
    // The owner is tested when the callback is delivered, not when it is posted, on the same
    // thread that clears it, so no lock is needed. The captured link also keeps the Link alive if
    // the callback itself calls close().
    juce::MessageManager::callAsync ([link, call = std::move (call)]() mutable
                                     {
                                         if (link->owner != nullptr)
                                             call (*link->owner, *link); });
}

// One connection as a chain of handlers, each starting the next step. A pending operation holds
// the pointer from shared(), so the object outlives the owner's reference until its last handler
// has run. Steps test stopping first, because the handler of a cancelled operation is still
// called. The parameter picks the layer under the web socket at compile time.
template <bool secure>
class WebSocketConnection final : public LessonSocket::Connection
{
    using Layer = std::conditional_t<secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    WebSocketConnection (LessonSocket::IoThread& ioToUse,
                         net::io_context& context,
                         LessonSocket::Address addressToUse,
                         std::shared_ptr<LessonSocket::Link> linkToUse)
        : io (ioToUse)
        , address (std::move (addressToUse))
        , host (address.host.toStdString())
        , link (std::move (linkToUse))
        , tls (makeTlsContext (tlsSetupError))
        , resolver (context)
        , ws (makeStream (context, tls))
    {
    }

    // Separate from the constructor because shared() works only once a shared_ptr owns the object.
    void start() override
    {
        net::post (resolver.get_executor(), [self = shared()]
                   { self->resolve(); });
    }

    void send (std::string text) override
    {
        // Posted work runs in order on the single I/O thread, so texts keep the order of the
        // send() calls. Those sent before the link is up wait in the outbox until opened() flushes
        // it.
        net::post (resolver.get_executor(), [self = shared(), text = std::move (text)]() mutable
                   {
                       self->outbox.push_back (std::move (text));
                       self->flush(); });
    }

    void shutDown() override
    {
        net::post (resolver.get_executor(), [self = shared()]
                   { self->stop(); });
    }

private:
    /** Configured before any stream exists: a TLS session copies the verify mode and options of
        its context when it is made. */
    static ssl::context makeTlsContext (boost::system::error_code& ec)
    {
        ssl::context context (ssl::context::tls_client);
        if constexpr (secure)
        {
            context.set_options (ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                                     | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                                 ec);
            // A call that succeeds resets ec, so later steps run only while it is clear; otherwise
            // they would hide the first error.
            if (! ec)
                context.set_default_verify_paths (ec);
            // Adds to the system's authorities rather than replacing them.
            if (const auto extra = extraAuthorities(); ! ec && ! extra.empty())
                context.load_verify_file (extra, ec);
            // The client's default is to accept a certificate without checking it; this makes the
            // handshake fail when the chain cannot be verified.
            if (! ec)
                context.set_verify_mode (ssl::verify_peer, ec);
        }
        return context;
    }

    static websocket::stream<Layer> makeStream (net::io_context& context, ssl::context& tlsContext)
    {
        if constexpr (secure)
            return websocket::stream<Layer> (context, tlsContext);
        else
            return websocket::stream<Layer> (context);
    }

    std::shared_ptr<WebSocketConnection> shared()
    {
        // The base class supplies a pointer to Connection; the cast restores the full type and
        // shares the same reference count.
        return std::static_pointer_cast<WebSocketConnection> (shared_from_this());
    }

    beast::tcp_stream& tcpLayer() { return beast::get_lowest_layer (ws); }

    void resolve()
    {
        if (stopping)
            return;

        // An error from the constructor is reported here, since fail() belongs on the I/O thread
        // and the owner expects a callback rather than an exception.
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

        // One deadline for the whole attempt, however many endpoints the name resolved to. When it
        // passes, the connect handler receives a timeout error.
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

        if constexpr (secure)
        {
            // SNI carries names only, never address literals.
            if (! isIpLiteral (host) && ! SSL_set_tlsext_host_name (ws.next_layer().native_handle(), host.c_str()))
                return fail ("server name", beast::error_code (static_cast<int> (::ERR_get_error()), net::error::get_ssl_category()));

            // Verifying the chain proves only that a known authority signed the certificate; this
            // also requires the certificate to be issued for this host.
            ws.next_layer().set_verify_callback (ssl::host_name_verification (host));
            tcpLayer().expires_after (kHandshakeTimeout);
            ws.next_layer().async_handshake (ssl::stream_base::client, [self = shared()] (auto tlsError)
                                             { self->upgrade (tlsError); });
        }
        else
        {
            // A plain connection goes on as if a TLS handshake had just succeeded.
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
        // The limit comes to 263168 bytes. A longer message makes the pending read fail, and
        // received() then ends the connection.
        ws.read_message_max (kMaxMessageBytes);

        // parseAddress() removed the brackets of an IPv6 host, so they are put back here, and the
        // port is named only when it is not the scheme's default. Host "::1" with port 9000 gives
        // "[::1]:9000"; "example.org" with port 443 over TLS stays "example.org".
        const auto defaultPort = secure ? kDefaultWssPort : kDefaultWsPort;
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

        // Must be set before flush(), which does nothing while it is false. Posting onOpen ahead
        // of the first read means the owner hears of the opening before any message.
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
        // Completes with one whole message, even if it came in fragments. Beast handles pings,
        // pongs and the peer's close frame while reading, so a read has to stay pending for as
        // long as the link is open.
        ws.async_read (buffer, [self = shared()] (auto ec, auto)
                       { self->received (ec); });
    }

    void received (boost::system::error_code ec)
    {
        if (stopping)
            return;
        if (ec)
            return fail (ec == websocket::error::closed ? "closed by the server" : "read", ec);

        // Binary messages are dropped without a callback, but still consumed below.
        if (ws.got_text())
        {
            auto text = OutsideText::fromUtf8 (buffer.cdata().data(), buffer.size());
            postToOwner (link, [text = std::move (text)] (LessonSocket& owner, LessonSocket::Link&)
                         {
                             if (owner.onMessage != nullptr)
                                 owner.onMessage (text); });
        }
        // The next read appends to the buffer, so without this each message would arrive with the
        // earlier ones in front of it.
        buffer.consume (buffer.size());
        read();
    }

    void flush()
    {
        // Beast permits one write at a time, and send(), opened() and the end of a write all come
        // through here; writing keeps them from overlapping. fail() clears isOpen, so nothing is
        // written to a dead link.
        if (! isOpen || writing || stopping || outbox.empty())
            return;

        writing = true;
        ws.text (true);
        // The buffer only points at the text's bytes. Adding to the back of a deque leaves its
        // existing elements in place, so further sends do not disturb the one being written.
        ws.async_write (net::buffer (outbox.front()), [self = shared()] (auto ec, auto)
                        {
                            self->writing = false;
                            // stop() has emptied the outbox by now, so there is no front element
                            // to pop.
                            if (self->stopping)
                                return;
                            if (ec)
                                return self->fail ("send", ec);
                            self->outbox.pop_front();
                            self->flush(); });
    }

    void stop()
    {
        if (stopping)
            return;
        // Set before anything is cancelled, so the handlers woken by it return early and a
        // deliberate close is neither logged nor reported as a failure.
        stopping = true;
        outbox.clear();
        resolver.cancel();

        if (isOpen)
        {
            // Sends a close frame and waits for the server's; the socket is then closed whatever
            // the outcome. The handshake timeout set in upgrade() limits this wait as well.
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
        // A broken link can fail both the pending read and the pending write, and closing the
        // socket below wakes whichever is left. Only the first gets past this test.
        if (failed)
            return;
        failed = true;
        isOpen = false;
        io.logFailure (host, std::string (step) + ": " + ec.message());

        postToOwner (link, [] (LessonSocket& owner, LessonSocket::Link& closedLink)
                     {
                         if (closedLink.reportedClosed)
                             return;
                         // Set before the callback, which may itself open a new connection or
                         // close this one.
                         closedLink.reportedClosed = true;
                         if (owner.onClosed != nullptr)
                             owner.onClosed(); });

        boost::system::error_code ignored;
        tcpLayer().socket().close (ignored);
    }

    LessonSocket::IoThread& io;
    const LessonSocket::Address address;
    const std::string host;
    const std::shared_ptr<LessonSocket::Link> link;
    // Declared before tls, because makeTlsContext() writes to it while tls is being initialised.
    boost::system::error_code tlsSetupError;
    ssl::context tls; // used by the stream below: declared first
    tcp::resolver resolver;
    websocket::stream<Layer> ws;
    // A member because an asynchronous read writes into it after read() has returned.
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    // Read and changed on the I/O thread only, so plain bools are enough.
    bool isOpen = false, writing = false, stopping = false, failed = false;
};
} // namespace

LessonSocket::LessonSocket() = default;

// Closing first detaches the callbacks and queues the close frame; destroying the I/O thread then
// gives that frame up to 1000 ms to leave. The message thread can be held up for that long.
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
    // The previous connection is already closed at this point. A refused address leaves the socket
    // without a connection, and no callback is made.
    if (! address)
        return;

    if (io == nullptr)
        io = std::make_unique<IoThread>();

    // A fresh Link per connection: callbacks still queued for the old one find its owner null
    // instead of reaching this socket as if they were new.
    link = std::make_shared<Link>();
    link->owner = this;

    if (address->secure)
        current = std::make_shared<WebSocketConnection<true>> (*io, io->context, *address, link);
    else
        current = std::make_shared<WebSocketConnection<false>> (*io, io->context, *address, link);
    current->start();
}

// Without a connection the text is dropped; with one still being set up it is queued.
void LessonSocket::send (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (current != nullptr)
        current->send (text.toStdString());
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

    // The text ends up in the HTTP request, where a space or line break would split a line. Web
    // socket addresses have no fragment, so "#" is refused too.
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
        // "[::1]:9000" gives host "::1" and port text "9000"; "[::1]" leaves the port text empty
        // and takes the default, while "[::1]:" is refused below.
        address.host = authority.substring (1, close);
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty() && ! after.startsWithChar (':'))
            return std::nullopt;
        portText = after.substring (1);
        // The address parser alone would also take a zone, as in "fe80::1%eth0"; the character
        // test rules that out.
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
        // At most five digits keeps the conversion within an int; "70000" passes here and fails
        // the range test below, while "00080" is read as 80.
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
    // An empty File removes the extra authorities. The path is read when a connection is created,
    // so existing connections keep what they were made with.
    extraAuthoritiesFile = pemFile == juce::File() ? std::string() : pemFile.getFullPathName().toStdString();
}
