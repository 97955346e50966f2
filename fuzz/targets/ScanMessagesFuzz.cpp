// Both directions of the scanner connection: a request as the helper reads it, and a reply as
// the application reads it.
#include "../FuzzTarget.h"
#include "base/OutsideText.h"
#include "base/SafeXml.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock message (data, size);
    const auto request = ScanRequest::fromMessage (message);
    juce::ignoreUnused (request.formatName.length() + request.fileOrIdentifier.length());

    if (const auto reply = SafeXml::parse (OutsideText::fromUtf8 (message)))
    {
        juce::OwnedArray<juce::PluginDescription> types;
        ScanReply::readTypes (*reply, types);
    }

    return 0;
}
