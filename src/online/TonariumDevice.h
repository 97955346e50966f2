#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** A stable, anonymous identifier of this machine, the same for every run. Only its salted hash
    (TonariumSupabase::deviceHash) ever leaves the process. [[ any_thread ]]
*/
namespace TonariumDevice
{
/** Where the identifier comes from, in order of preference. */
struct Sources
{
    juce::File machineIdFile { "/etc/machine-id" };
    juce::File dbusMachineIdFile { "/var/lib/dbus/machine-id" };
    std::function<juce::String()> hostName; // empty: the system's host name
};

/** Computed once per run from the default sources. */
const juce::String& stableDeviceId();

/** The first machine-id file holding an identifier (dashes removed, letter case kept), else the
    SHA-256 (64 lower-case hex digits) of the host name cut before its last ".local" (any case). */
juce::String computeDeviceId (const Sources& sources);
} // namespace TonariumDevice
