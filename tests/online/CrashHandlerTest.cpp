/*
 * Crashes a separate fixture program for real and checks what it leaves behind: how the process
 * died, the .ips report in the crash folder, and what the reader and scanner make of it. The first
 * test follows a segmentation fault from the wait status through the report's JSON to a prompt
 * offered once. The second checks an abort and a stack overflow by handing their reports straight
 * to the reader.
 */
#include "base/AppPaths.h"
#include "online/CrashReports.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
/** Runs the crash fixture (it inherits the test's home folders) and returns its wait status, or
    -1 when it could not be started or did not end within ten seconds. */
int runCrashFixture (const char* how = "segv")
{
    const auto exe = TestPaths::buildFolder().getChildFile ("tests/online/crash_fixture").getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (exe.c_str()), const_cast<char*> (how), nullptr };

    pid_t pid = 0;
    if (posix_spawn (&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;

    for (int waitedMs = 0; waitedMs < 10000; waitedMs += 10)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has
        // ended, which also reaps it.
        if (waitpid (pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // SIGKILL cannot be caught, so the blocking wait below ends and leaves no zombie behind.
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    return -1;
}
} // namespace

TEST (TonariumCrashHandler, RealCrashLeavesAReportTheNextScanOffersOnce)
{
    const int status = runCrashFixture();
    ASSERT_NE (status, -1);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the fixture must die of its signal, status " << status;
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);

    const auto reports = AppPaths::crashReportsFolder().findChildFiles (juce::File::findFiles, false, "*.ips");
    ASSERT_EQ (reports.size(), 1);
    const auto text = reports.getFirst().loadFileAsString();
    // The report holds two JSON documents, the header on the first line and the body after it, so
    // each is parsed on its own.
    const auto header = juce::JSON::parse (text.upToFirstOccurrenceOf ("\n", false, false));
    EXPECT_EQ (header["bug_type"].toString(), "309");
    EXPECT_EQ (header["app_version"].toString(), TONARIUM_VERSION_STRING);

    const auto body = juce::JSON::parse (text.fromFirstOccurrenceOf ("\n", false, false));
    ASSERT_TRUE (body.isObject()) << text;
    const auto& images = *body["usedImages"].getArray();
    ASSERT_FALSE (images.isEmpty());
    EXPECT_EQ (images[0]["name"].toString(), "Tonarium");
    EXPECT_EQ (images[0]["uuid"].toString().length(), 40) << "the GNU build id";

    // The crash's own frame comes first: our image, not the handler's or the C library's frames.
    const auto& frames = *body["threads"][0]["frames"].getArray();
    ASSERT_FALSE (frames.isEmpty());
    EXPECT_EQ ((int) frames[0]["imageIndex"], 0);

    TonariumCrashReports::scanOnce();

    TonariumCrashReports::Crash crash;
    ASSERT_TRUE (TonariumCrashReports::takePendingPrompt (crash));
    EXPECT_EQ (crash.process, "Tonarium");
    EXPECT_FALSE (crash.inHost);
    EXPECT_EQ (crash.exception, "SIGSEGV (Segmentation fault)");
    EXPECT_TRUE (crash.summary.contains ("\n  Tonarium                 +0x")) << crash.summary;
    EXPECT_TRUE (crash.summary.contains ("Tonarium image uuid " + images[0]["uuid"].toString())) << crash.summary;

    EXPECT_FALSE (TonariumCrashReports::takePendingPrompt (crash)) << "offered once per run";
    EXPECT_EQ (TonariumCrashReports::recentCrashes().size(), 1);

    TonariumCrashReports::scanOnce(); // once per process: nothing changes
    EXPECT_FALSE (TonariumCrashReports::takePendingPrompt (crash));
    // The state is a bare time in milliseconds since 1970, which has 13 digits for present-day
    // dates; a line end would make it 14.
    EXPECT_EQ (TonariumCrashReports::stateFile().loadFileAsString().length(), 13);
}

TEST (TonariumCrashHandler, AbortAndStackOverflowLeaveReportsToo)
{
    struct Case
    {
        const char* how;
        int signal;
        const char* exception;
    };
    // An overflow also ends in SIGSEGV. A handler started on the exhausted stack would only fault
    // again.
    const Case cases[] {
        { "abort", SIGABRT, "SIGABRT (Aborted)" },
        { "overflow", SIGSEGV, "SIGSEGV (Segmentation fault)" }, // the handler runs on its spare stack
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        const auto folder = AppPaths::crashReportsFolder();
        // The report of the case before would otherwise be counted too and break the check for
        // exactly one.
        folder.deleteRecursively();

        const int status = runCrashFixture (c.how);
        ASSERT_NE (status, -1);
        ASSERT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (WTERMSIG (status), c.signal);

        const auto reports = AppPaths::crashReportsFolder().findChildFiles (juce::File::findFiles, false, "*.ips");
        ASSERT_EQ (reports.size(), 1);
        // The report is read directly because scanOnce() works only once per process, and the test
        // above may have used it up.
        const auto crash = TonariumCrashReports::readReport (reports[0].loadFileAsString(), reports[0].getFileName(), juce::Time::getCurrentTime());
        ASSERT_TRUE (crash.has_value());
        EXPECT_EQ (crash->exception, juce::String (c.exception));
        EXPECT_TRUE (crash->summary.contains ("\n  Tonarium                 +0x")) << crash->summary.substring (0, 600);
    }
}
