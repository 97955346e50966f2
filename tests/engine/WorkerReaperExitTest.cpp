#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
juce::File probeExecutable()
{
    return TestPaths::buildFolder().getChildFile ("tests/engine/reaper_exit_probe");
}
} // namespace

// A helper that never opens its end of the connection makes the teardown's kill message wait
// for the whole connection time-out. Quitting meanwhile must neither kill the reaper by force
// (which ends the process in std::terminate) nor tear down the helper on the exiting thread.
TEST (WorkerReaper, QuitsCleanlyWhileATeardownWaitsOnAStuckHelper)
{
    const juce::TemporaryFile script (".sh");
    ASSERT_TRUE (script.getFile().replaceWithText ("#!/bin/sh\nexec sleep 4\n"));
    ASSERT_TRUE (script.getFile().setExecutePermission (true));

    // Longer than the reaper's old one-second stop, far shorter than the real time-out.
    constexpr int kConnectionTimeoutMs = 2500;

    // popen rather than juce::ChildProcess: JUCE reports a process killed by a signal as exit code 0.
    const auto command = "'" + probeExecutable().getFullPathName() + "' '" + script.getFile().getFullPathName() + "' "
                         + juce::String (kConnectionTimeoutMs);
    auto* probe = ::popen (command.toRawUTF8(), "r");
    ASSERT_NE (probe, nullptr);

    std::string output;
    char buffer[256];

    while (std::fgets (buffer, sizeof (buffer), probe) != nullptr)
        output += buffer;

    const int status = ::pclose (probe);

    EXPECT_NE (output.find ("probe: teardown begun"), std::string::npos) << output;
    ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
