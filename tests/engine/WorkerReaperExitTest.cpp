#include "scanmessages/ScanConnection.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct ProbeRun
{
    std::string output;
    int status = -1;
};

ProbeRun runProbe (const juce::StringArray& arguments)
{
    auto command = "'" + TestPaths::buildFolder().getChildFile ("tests/engine/reaper_exit_probe").getFullPathName() + "'";

    for (const auto& argument : arguments)
        command << " '" << argument << "'";

    // popen rather than juce::ChildProcess: JUCE reports a process killed by a signal as exit code 0.
    ProbeRun run;
    auto* probe = ::popen (command.toRawUTF8(), "r");

    if (probe == nullptr)
        return run;

    char buffer[256];

    while (std::fgets (buffer, sizeof (buffer), probe) != nullptr)
        run.output += buffer;

    run.status = ::pclose (probe);
    return run;
}

void expectACleanExit (const ProbeRun& run)
{
    EXPECT_NE (run.output.find ("probe: teardown begun"), std::string::npos) << run.output;
    EXPECT_NE (run.output.find ("probe: exited cleanly"), std::string::npos) << run.output;
    ASSERT_TRUE (WIFEXITED (run.status)) << "ended by signal " << (WIFSIGNALED (run.status) ? WTERMSIG (run.status) : 0);
    EXPECT_EQ (WEXITSTATUS (run.status), 0);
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

    expectACleanExit (runProbe ({ script.getFile().getFullPathName(), juce::String (kConnectionTimeoutMs) }));
}

// A connection's ping thread posts to the message queue when a ping fails, as it does while the
// connection is torn down: every helper the reaper still holds when JUCE ends must be torn down
// before the message manager goes, not after it (or never, with the process).
TEST (WorkerReaper, NoHelperConnectionOutlivesTheMessageManager)
{
    const auto run = runProbe ({ TestPaths::scannerHelper().getFullPathName(), juce::String (ScanConnection::kPingTimeoutMs), "3" });
    expectACleanExit (run);
    EXPECT_NE (run.output.find ("probe: 0 ping threads outlived the message manager"), std::string::npos) << run.output;
}
