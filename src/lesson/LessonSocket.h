#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

/** The web-socket connection of a lesson: text messages over ws:// or wss://, on an I/O thread
    of its own, with every callback delivered on the message thread.

    Each open() starts a fresh connection object and retires the previous one; callbacks of a
    retired connection never arrive. TLS connections verify the peer against the system's
    certificate authorities, send the host name (SNI) and check that the certificate names it.

    Connection failures, refused upgrades, server closes, network loss and send errors all end in
    one onClosed per connection; no error text is passed on (the log gets the host and reason,
    never the address, which carries the service key). [[ message_thread ]]
*/
class LessonSocket
{
public:
    LessonSocket();
    /** Closes the connection and waits a bounded time for its close frame to leave. */
    ~LessonSocket();

    /** The connection is open. */
    std::function<void()> onOpen;
    /** One text message arrived; binary messages are skipped. */
    std::function<void (const juce::String&)> onMessage;
    /** The connection closed or failed: at most once per connection. */
    std::function<void()> onClosed;

    /** Retires the current connection, if any, and opens one to a "ws://" or "wss://" address.
        An address that does not parse opens nothing and calls nothing back. */
    void open (const juce::String& url);

    /** Sends one text message (queued until the connection is open); dropped when there is no
        connection. */
    void send (const juce::String& text);

    /** Closes the connection with code 1000 (normal closure) and calls nothing back for it. */
    void close();

    /** True while a connection object exists (from open() until close()). */
    bool hasConnection() const { return current != nullptr; }

    /** The parts of a socket address. */
    struct Address
    {
        bool secure = false;
        juce::String host;
        int port = 0;
        juce::String target; // path and query, at least "/"
    };

    /** Splits "ws[s]://host[:port][/path][?query]"; nothing for anything else. */
    static std::optional<Address> parseAddress (const juce::String& url);

    /** Test seam: a PEM file of certificate authorities trusted besides the system's (an empty
        file restores the system's alone). Applies to connections opened afterwards. */
    static void trustExtraAuthoritiesForTesting (const juce::File& pemFile);

    // Implementation details, named here so the connection code can reach them.
    class Connection;
    class IoThread;
    class Inbox;
    struct Link;

private:
    std::unique_ptr<Inbox> inbox; // declared first: the I/O thread, stopped before it, feeds it
    std::unique_ptr<IoThread> io;
    std::shared_ptr<Connection> current;
    std::shared_ptr<Link> link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonSocket)
};
