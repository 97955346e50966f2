#include "online/TonariumHttp.h"
#include "base/OutsideText.h"

namespace TonariumHttp
{
bool isWebAddress (const juce::String& url)
{
    return url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://");
}

namespace
{
    /** The scheme, host and port of an address: everything before the path. */
    juce::String originOf (const juce::String& url)
    {
        const auto hostStart = url.indexOf ("://") + 3;
        const auto pathStart = url.indexOfAnyOf ("/?#", hostStart);
        return pathStart < 0 ? url : url.substring (0, pathStart);
    }

    /** The origin as compared: scheme and host in lower case, the scheme's default port
        written out. */
    juce::String comparableOrigin (const juce::String& url)
    {
        auto origin = originOf (url).toLowerCase();
        const auto hostStart = origin.indexOf ("://") + 3;
        const auto authority = origin.substring (hostStart);
        const bool hasPort = authority.fromLastOccurrenceOf (":", false, false).containsOnly ("0123456789")
                             && authority.containsChar (':') && ! authority.endsWithChar (']');
        if (! hasPort)
            origin << (origin.startsWith ("https://") ? ":443" : ":80");
        return origin;
    }

    juce::String resolve (const juce::String& base, const juce::String& location)
    {
        if (isWebAddress (location))
            return location;
        if (location.startsWithChar ('/'))
            return originOf (base) + location;
        return base.upToLastOccurrenceOf ("/", true, false) + location;
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
} // namespace

bool isSameOrigin (const juce::String& a, const juce::String& b)
{
    return isWebAddress (a) && isWebAddress (b) && comparableOrigin (a) == comparableOrigin (b);
}

Response post (const juce::String& url, const juce::String& body, const juce::String& headers, int timeoutMs)
{
    // JUCE's libcurl stream cannot send a POST body again after a redirect, so redirects are
    // followed here: 307 and 308 repeat the POST, the others continue with a GET, as browsers do.
    auto address = url;
    bool postBody = true;

    for (int hop = 0; hop <= kMaxRedirects; ++hop)
    {
        if (! isWebAddress (address))
            return {};

        int status = 0;
        juce::StringPairArray responseHeaders;
        const auto handling = postBody ? juce::URL::ParameterHandling::inPostData : juce::URL::ParameterHandling::inAddress;
        const auto options = juce::URL::InputStreamOptions (handling)
                                 .withExtraHeaders (headers)
                                 .withConnectionTimeoutMs (timeoutMs)
                                 .withNumRedirectsToFollow (0)
                                 .withStatusCode (&status)
                                 .withResponseHeaders (&responseHeaders);

        Response response;
        try
        {
            auto target = juce::URL (address);
            if (postBody)
                target = target.withPOSTData (body);

            auto stream = target.createInputStream (options);
            if (stream == nullptr)
                return {};

            juce::MemoryBlock block;
            stream->readIntoMemoryBlock (block, kMaxResponseBytes);

            response.answered = true;
            response.status = status;
            response.body = OutsideText::fromUtf8 (block);
        }
        catch (...)
        {
            return {}; // a failure inside the HTTP stack is no response
        }

        const auto location = responseHeaders["Location"].trim();
        if (! isRedirect (response.status) || location.isEmpty() || hop == kMaxRedirects)
            return response;

        // The headers carry the service's key and the body may carry what the user wrote: both
        // go only where the first request went. A redirect elsewhere, or down to plain http, ends
        // the request with the redirect as its answer.
        const auto next = resolve (address, location);
        if (! isSameOrigin (next, url))
            return response;

        address = next;
        postBody = postBody && (response.status == 307 || response.status == 308);
    }

    return {};
}
} // namespace TonariumHttp
