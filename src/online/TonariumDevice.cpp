#include "online/TonariumDevice.h"

#include <juce_cryptography/juce_cryptography.h>

#include <unistd.h>

namespace TonariumDevice
{
namespace
{
    /** A machine-id is 32 hex digits and a line feed; anything much longer is not one. */
    constexpr int kMaxIdFileBytes = 256;

    juce::String idFromFile (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() > kMaxIdFileBytes)
            return {};

        // systemd writes "uninitialized" there during a first boot: only hex digits are an id.
        const auto id = juce::StringArray::fromLines (file.loadFileAsString())[0].removeCharacters ("-").trim();
        return id.containsOnly ("0123456789abcdefABCDEF") ? id : juce::String();
    }

    juce::String systemHostName()
    {
        char buffer[256] {};
        if (gethostname (buffer, sizeof (buffer) - 1) != 0)
            return {};

        return juce::String::fromUTF8 (buffer);
    }

    juce::String hostNameId (juce::String name)
    {
        const auto cut = name.toLowerCase().lastIndexOf (".local");
        if (cut >= 0)
            name = name.substring (0, cut);

        return juce::SHA256 (name.toUTF8()).toHexString();
    }
} // namespace

juce::String computeDeviceId (const Sources& sources)
{
    for (const auto& file : { sources.machineIdFile, sources.dbusMachineIdFile })
        if (auto id = idFromFile (file); id.isNotEmpty())
            return id;

    return hostNameId (sources.hostName != nullptr ? sources.hostName() : systemHostName());
}

const juce::String& stableDeviceId()
{
    static const juce::String cached = computeDeviceId (Sources {});
    return cached;
}
} // namespace TonariumDevice
