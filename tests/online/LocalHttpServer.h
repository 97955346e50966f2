#pragma once

#include <juce_core/juce_core.h>

/** A real HTTP server on 127.0.0.1 for the network tests (local_http_server.py, run with python3),
    bound to a free port. It records method, path, headers and body of every request and answers
    per scenario: "200", "201", "400", "404", "429", "500", "json42" (200 with the body 42), "html"
    (502 with an HTML page), "answer" (the status, body and content type given to answerWith), "redirect" (307 to "/redirected", which answers 42), "stall" (no answer until release(), or 30 s), "close" (the connection
    is closed at once). Stopped (killed) by the destructor.
*/
class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer();

    bool isRunning() const { return port > 0; }
    juce::String baseUrl() const;

    void setScenario (const juce::String& name);

    /** Answers every request with this status, body and content type, and a Location header
        when one is given. */
    void answerWith (int status, const juce::String& body, const juce::String& contentType = "application/json", const juce::String& location = {});
    void release();

    /** Every request recorded so far: objects with "method", "path", "headers" ([name, value]
        pairs) and "body". */
    juce::Array<juce::var> requests() const;

    /** Waits (bounded) until at least count requests were recorded. */
    bool waitForRequests (int count, int timeoutMs = 30000) const;

    /** The value of a recorded request's header, found without regard to case. */
    static juce::String header (const juce::var& request, const juce::String& name);

    /** An address on 127.0.0.1 where nothing listens. */
    static juce::String closedPortUrl();

private:
    juce::var control (const juce::String& pathAndQuery) const;

    juce::ChildProcess process;
    int port = 0;
};
