#include "support/PrivateJackServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr const char* kChildSwitch = "TONARIUM_TEST_JACK_ORPHAN";

/** Whether the process is gone, or is a zombie that nothing has reaped yet. */
bool gone (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}
} // namespace

// The other half of the test below, run by it as a process of its own.
TEST (PrivateJackServerChild, StartsAServerAndDiesWithoutStoppingIt)
{
    if (std::getenv (kChildSwitch) == nullptr)
        GTEST_SKIP() << "run by PrivateJackServer.EndsWithATestProcessThatDiesWithoutStoppingIt";
    PrivateJackServer server ("tonarium-orphan-test");
    std::printf ("private server pid %d\n", server.started ? (int) server.processId() : 0);
    std::fflush (stdout);
    // As a sanitizer's report or a crash ends a test: no destructor runs.
    std::raise (SIGKILL);
}

// A test process that dies leaves no server behind to hold a place in JACK's registry, which
// has eight.
TEST (PrivateJackServer, EndsWithATestProcessThatDiesWithoutStoppingIt)
{
    ::setenv (kChildSwitch, "1", 1);
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const bool started = child.start (juce::StringArray { self, "--gtest_filter=PrivateJackServerChild.*" });
    ::unsetenv (kChildSwitch);
    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    const int server = output.fromFirstOccurrenceOf ("private server pid ", false, false).getIntValue();
    ASSERT_GT (server, 0) << output;

    bool ended = false;
    for (int i = 0; i < 100 && ! ended; ++i)
    {
        ended = gone (server);
        if (! ended)
            juce::Thread::sleep (100);
    }
    if (! ended)
        ::kill (server, SIGTERM); // not to leave it running for the next run
    EXPECT_TRUE (ended) << "the server outlived its test process";
}

// ctest runs each test of a program in a process of its own, side by side: two servers under
// one name would take each other's clients, so each test has its own, the same in every run.
TEST (PrivateJackServer, EveryTestHasAServerNameOfItsOwn)
{
    const auto name = [] (const char* test)
    { return PrivateJackServer::nameFor ("tonarium-input-take-test", test); };
    EXPECT_NE (name ("Periods/InputTakeOnJack.TheTakeHoldsTheClientsSamplesBitForBit/0"),
               name ("Periods/InputTakeOnJack.TheTakeHoldsTheClientsSamplesBitForBit/1"));
    EXPECT_NE (name ("JackDeviceType.A"), name ("JackDeviceType.B"));
    EXPECT_EQ (name ("JackDeviceType.A"), name ("JackDeviceType.A"));
    EXPECT_EQ (PrivateJackServer::runningTest(), "PrivateJackServer.EveryTestHasAServerNameOfItsOwn");
}
