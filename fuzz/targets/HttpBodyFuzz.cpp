// An HTTP response body as the services' clients read it.
#include "../FuzzTarget.h"
#include "base/OutsideText.h"
#include "base/SafeJson.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto body = OutsideText::fromUtf8 (data, size);
    const auto value = SafeJson::parse (body);
    juce::ignoreUnused (value["error"].toString(), body.length(), body.toLowerCase());
    return 0;
}
