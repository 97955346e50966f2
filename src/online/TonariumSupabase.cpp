/*
 * Builds the address, key headers and device hash of a remote procedure call from the build
 * settings and sends the call through TonariumHttp::post(). A caller takes an address from
 * rpcEndpoint() and the key from apiKey(), then hands both to postJson(), which parses the answer.
 * No state is kept here: the settings are asked again at each use.
 */
#include "online/TonariumSupabase.h"

#include "base/SafeJson.h"
#include "online/BuildSettings.h"
#include "online/TonariumDevice.h"
#include "online/TonariumHttp.h"

#include <juce_cryptography/juce_cryptography.h>

namespace TonariumSupabase
{
namespace
{
    /** Keeps the hash of one machine the same across runs; not a secret. */
    constexpr const char* kDeviceHashSalt = "tonarium-device-1";

    juce::String baseUrl()
    {
        return BuildSettings::supabaseUrl().trim().trimCharactersAtEnd ("/");
    }
} // namespace

bool isConfigured()
{
    return baseUrl().isNotEmpty() && apiKey().isNotEmpty();
}

juce::String apiKey()
{
    return BuildSettings::supabaseKey().trim();
}

juce::String rpcEndpoint (const juce::String& functionName)
{
    const auto base = baseUrl();
    if (base.isEmpty())
        return {};

    return base + "/rest/v1/rpc/" + functionName;
}

juce::String deviceHashOf (const juce::String& deviceId)
{
    // Changing the salt, the separator or their order gives the same machine a different hash.
    const auto text = deviceId + "|" + kDeviceHashSalt;
    return juce::SHA256 (text.toUTF8()).toHexString();
}

juce::String deviceHash()
{
    return deviceHashOf (juce::String (TonariumDevice::stableDeviceId()));
}

juce::var postJson (const juce::String& url, const juce::String& jsonBody, const juce::String& key, bool& ok, int timeoutMs)
{
    // Cleared before the early returns, so a caller's earlier true cannot survive a refused call.
    ok = false;
    if (url.isEmpty() || key.isEmpty())
        return {};

    // Header lines may not carry line breaks of their own.
    const auto safeKey = key.removeCharacters ("\r\n");
    const auto headers = "apikey: " + safeKey + "\r\n"
                         + "Authorization: Bearer " + safeKey + "\r\n"
                         + "Content-Type: application/json\r\n"
                         + "Accept: application/json";

    const auto response = TonariumHttp::post (url, jsonBody, headers, timeoutMs);
    if (! response.answered)
        return {};

    ok = true;
    return SafeJson::parse (response.body);
}
} // namespace TonariumSupabase
