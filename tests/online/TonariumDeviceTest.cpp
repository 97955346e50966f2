#include "online/TonariumDevice.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
const juce::String kStudioHash = "0aa91af2ec4c1fd761cc39b838088c06ef2190a5f72ab1e4f6fe7e7487bce5b7"; // SHA-256 of "Studio"

struct Files
{
    juce::File folder = TestPaths::freshFolder ("device");
    juce::File machineId = folder.getChildFile ("machine-id");
    juce::File dbusId = folder.getChildFile ("dbus-machine-id");

    TonariumDevice::Sources sources (const juce::String& hostName = "Studio") const
    {
        return { machineId, dbusId, [hostName]
                 { return hostName; } };
    }
};
} // namespace

TEST (TonariumDevice, MachineIdKeepsItsCaseAndLosesItsDashes)
{
    Files files;
    files.machineId.replaceWithText ("ABCDEF01-2345-6789-abcd-ef0123456789\n");
    files.dbusId.replaceWithText ("ffffffffffffffffffffffffffffffff\n");

    EXPECT_EQ (TonariumDevice::computeDeviceId (files.sources()), "ABCDEF0123456789abcdef0123456789");
}

TEST (TonariumDevice, FallsBackFromMachineIdToDbusToHostName)
{
    struct Case
    {
        const char* machineId;
        const char* dbusId;
        const char* expected;
    };
    const Case cases[] {
        { "0123456789abcdef0123456789abcdef\n", nullptr, "0123456789abcdef0123456789abcdef" },
        { nullptr, "fedcba9876543210fedcba9876543210\n", "fedcba9876543210fedcba9876543210" },
        { "", "fedcba9876543210fedcba9876543210", "fedcba9876543210fedcba9876543210" },
        { "uninitialized\n", nullptr, nullptr }, // systemd's first-boot placeholder
        { "\n", "  \n", nullptr },
        { nullptr, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        Files files;
        if (c.machineId != nullptr)
            files.machineId.replaceWithText (c.machineId);
        if (c.dbusId != nullptr)
            files.dbusId.replaceWithText (c.dbusId);

        SCOPED_TRACE (juce::String (c.machineId != nullptr ? c.machineId : "(none)") + " / " + (c.dbusId != nullptr ? c.dbusId : "(none)"));
        EXPECT_EQ (TonariumDevice::computeDeviceId (files.sources()), c.expected != nullptr ? juce::String (c.expected) : kStudioHash);
    }
}

TEST (TonariumDevice, HostNameLosesLocalSuffixInAnyCaseButKeepsItsOwnCase)
{
    Files files;
    for (const auto* name : { "Studio", "Studio.local", "Studio.LOCAL", "Studio.Local" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (TonariumDevice::computeDeviceId (files.sources (name)), kStudioHash);
    }

    const auto lower = TonariumDevice::computeDeviceId (files.sources ("studio"));
    EXPECT_NE (lower, kStudioHash);
    EXPECT_EQ (lower.length(), 64);
    EXPECT_NE (TonariumDevice::computeDeviceId (files.sources ("")), kStudioHash);
}

TEST (TonariumDevice, StableIdComesFromTheSystemAndStaysTheSame)
{
    const auto& first = TonariumDevice::stableDeviceId();
    EXPECT_TRUE (first.isNotEmpty());
    EXPECT_EQ (&first, &TonariumDevice::stableDeviceId());
    // A new run computes it afresh from the same system files and host name.
    EXPECT_EQ (first, TonariumDevice::computeDeviceId ({}));
}
