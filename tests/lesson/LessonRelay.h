#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The realtime relay of the lesson tests (lesson_relay.py, run with the system's python3 and its
    web-socket package) on 127.0.0.1, ports chosen by the system. It speaks the realtime service's
    channel protocol as far as lessons use it, records every frame with a time stamp and takes
    control commands over a plain HTTP port of its own. Killed by the destructor.
*/
class LessonRelay
{
public:
    /** A certificate and its private key (PEM files) for a wss:// relay. */
    struct Tls
    {
        juce::File certificate, privateKey;
    };

    explicit LessonRelay (const juce::String& keyToUse = "relay-test-key", std::optional<Tls> tls = {});
    ~LessonRelay();

    bool isRunning() const { return socketPort > 0 && controlPort > 0; }
    int port() const { return socketPort; }
    const juce::String& key() const { return apiKey; }

    /** "http[s]://host:port", the service address a client is configured with. */
    juce::String serviceUrl (const juce::String& host = "127.0.0.1") const;
    /** The web-socket address with the relay's key. */
    juce::String socketUrl (const juce::String& host = "127.0.0.1") const;

    /** How later joins are answered: "ok", "refuse" or "ignore". */
    void setJoinMode (const juce::String& mode);
    void setDelayMs (int ms);
    /** Sends presence frames (lists of those present and their changes) this late. */
    void setPresenceDelayMs (int ms);
    /** Lists `count` more sockets as present in the lesson of a code that have no connection,
        each tracked with `trackedBytes` characters more. */
    void addPhantoms (const juce::String& code, int count, int trackedBytes = 0);
    /** `perSecond` times a second one of those leaves and joins again (0 stops). */
    void churnPhantoms (const juce::String& code, double perSecond);
    void pause();
    void resume();
    /** Stops reading from every connection, so that what clients send backs up in them. */
    void stall();
    /** Drops every connection without a close frame. */
    void dropAll();
    /** Closes every connection with a close code. */
    void closeAll (int code = 1000);
    /** Sends a text (or its bytes as a binary message) to every connection. */
    void inject (const juce::String& text);
    void injectBinary (const juce::MemoryBlock& bytes);

    /** Every frame so far: objects with "t" (ms), "conn", "dir" ("in" or "out") and "text"
        (or "binary", the size). */
    juce::Array<juce::var> frames() const;
    /** The close codes of the connections that ended, in order (1006: ended without one). */
    juce::Array<int> closeCodes() const;
    /** The texts the relay received, in order. */
    juce::StringArray textsReceived() const;
    int openConnections() const;
    int joinedConnections() const;
    /** The server names clients sent in their TLS hellos. */
    juce::StringArray serverNames() const;

private:
    juce::var control (const juce::String& pathAndQuery) const;
    juce::var injectFile (const juce::MemoryBlock& bytes, bool binary);

    juce::ChildProcess process;
    juce::String apiKey;
    bool secure = false;
    int socketPort = 0, controlPort = 0;
    juce::File folder;
    int injected = 0;
};
