#include "online/TonariumHttp.h"

namespace TonariumHttp
{
bool isWebAddress (const juce::String& url)
{
    return url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://");
}

Response post (const juce::String& url, const juce::String& body, const juce::String& headers, int timeoutMs)
{
    Response response;
    if (! isWebAddress (url))
        return response;

    int status = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders (headers)
                             .withConnectionTimeoutMs (timeoutMs)
                             .withNumRedirectsToFollow (kMaxRedirects)
                             .withStatusCode (&status);

    try
    {
        auto stream = juce::URL (url).withPOSTData (body).createInputStream (options);
        if (stream == nullptr)
            return response;

        juce::MemoryBlock block;
        stream->readIntoMemoryBlock (block, kMaxResponseBytes);

        response.answered = true;
        response.status = status;
        response.body = juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }
    catch (...)
    {
        // A failure inside the HTTP stack is no response.
        response = {};
    }

    return response;
}
} // namespace TonariumHttp
