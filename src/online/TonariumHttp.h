#pragma once

#include <juce_core/juce_core.h>

/** One blocking HTTP POST over JUCE's URL (libcurl): the common carrier of the hosted-database
    client and the analytics batches. Meant for network pool threads. [[ any_thread ]]
*/
namespace TonariumHttp
{
/** Bodies beyond this are cut: no answer of our services comes near it. */
constexpr int kMaxResponseBytes = 1024 * 1024;

/** Redirects followed, only within the first address's origin (scheme, host and port): 307 and
    308 repeat the POST, 301, 302 and 303 continue with a GET. A redirect to another origin,
    https to http included, is not followed: it is the answer. */
constexpr int kMaxRedirects = 5;

struct Response
{
    bool answered = false; // a response arrived (whatever its status)
    int status = 0;        // the HTTP status code, 0 without a response
    juce::String body;     // the response body, also of error responses
};

/** Only http and https addresses are used; anything else gives no response. */
bool isWebAddress (const juce::String& url);

/** Whether two web addresses share scheme, host and port (a default port counts as written). */
bool isSameOrigin (const juce::String& a, const juce::String& b);

/** Posts body with the extra header lines (joined by CR LF). The connection timeout also ends a
    transfer that stalls for as long (libcurl's low-speed limit). */
Response post (const juce::String& url, const juce::String& body, const juce::String& headers, int timeoutMs);
} // namespace TonariumHttp
