#pragma once

#include <juce_core/juce_core.h>

/** Client of the hosted database service: remote procedure addresses, the hashed device
    identifier the service sees, and one blocking JSON POST. The base address and key are build
    settings; without them every call is refused and nothing is sent. Never log the key or an
    address that carries it. [[ any_thread ]]
*/
namespace TonariumSupabase
{
/** The sentence a caller shows when the build has no service address or key. */
constexpr const char* kNotConfigured = "Online services are not configured in this build.";

/** True when the build (or a test override) gives both the base address and the key. */
bool isConfigured();

/** The service key of the build, sent with every call. */
juce::String apiKey();

/** The base address without trailing "/", then "/rest/v1/rpc/" and the function's name; empty
    when the service is not configured. */
juce::String rpcEndpoint (const juce::String& functionName);

/** 64 lower-case hex digits: SHA-256 of the device identifier, "|" and a fixed salt. */
juce::String deviceHash();

/** The hash deviceHash() gives for a given identifier. */
juce::String deviceHashOf (const juce::String& deviceId);

/** Sends one POST with the service's headers and returns the parsed JSON answer (void when the
    body is not JSON). ok is true whenever a response arrived, error statuses included, because
    callers read the service's error object from the body; false (with a void result) when nothing
    answered in time, or when the address or key is empty (then nothing is sent). */
juce::var postJson (const juce::String& url, const juce::String& jsonBody, const juce::String& apiKey, bool& ok, int timeoutMs);
} // namespace TonariumSupabase
