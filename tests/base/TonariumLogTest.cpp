/*
 * Checks the log's line format, its trimming at opening, its teardown lines and its use from
 * several threads, and also where the notices and the application's folders are found. The
 * trimming tests open a logger on a file of their own, while others write to the process-wide log
 * under the test home. The current logger and the environment belong to the whole process, so a
 * test that changes them puts the old value back.
 */
#include "base/TonariumLog.h"
#include "base/AppPaths.h"
#include "base/ThirdPartyNotices.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A line is 50 bytes long: 5 for "line ", 6 digits and 39 for the rest with its CR LF. A request
// for 300 * 1024 bytes therefore gives exactly 6144 lines.
juce::String repeatedLines (int approxBytes)
{
    juce::MemoryOutputStream text;
    for (int i = 0; (int) text.getDataSize() < approxBytes; ++i)
        text << "line " << juce::String (i).paddedLeft ('0', 6) << " of an old log with some padding text\r\n";
    return text.toString();
}

/** Makes the log file's content, then opens a file logger on it the way start-up does. */
juce::String contentAfterOpening (const juce::String& existing)
{
    const auto file = TestPaths::freshFolder ("log").getChildFile ("Tonarium.log");
    // Null as the line ending writes the text as it stands, so the file holds the same CR LF pairs
    // as the string it is compared with.
    file.replaceWithText (existing, false, false, nullptr);
    {
        auto logger = TonariumLog::openFileLogger (file);
    }
    return file.loadFileAsString();
}
} // namespace

TEST (TonariumLog, LineFormatIsLocalTimeWithMillisecondsAndBar)
{
    struct Case
    {
        int ms;
        const char* text;
        const char* expected;
    };
    // Milliseconds are padded to three digits. An empty message keeps the bar and the blank, and a
    // bar inside a message is not escaped, so only the first one divides the line.
    const Case cases[] {
        { 45, "hello", "2024-03-05 09:03:07.045 | hello" },
        { 0, "", "2024-03-05 09:03:07.000 | " },
        { 999, "a | b", "2024-03-05 09:03:07.999 | a | b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // The last argument makes this a local time, which is also what formatLine prints, so the
        // result does not depend on the machine's time zone.
        const juce::Time t (2024, 2, 5, 9, 3, 7, c.ms, true); // month is zero-based
        EXPECT_EQ (TonariumLog::formatLine (t, c.text), juce::String (c.expected));
    }
}

TEST (TonariumLog, OpeningTrimsALargeLogToItsTailAtALineStart)
{
    const auto old = repeatedLines (300 * 1024);
    const auto content = contentAfterOpening (old);

    // The logger writes its header, with a row of stars, behind what it kept of the file, so the
    // text in front of the stars is the kept tail.
    const auto header = content.indexOf ("**********");
    ASSERT_GT (header, 0);
    // JUCE keeps the line break it cut at, then whole lines.
    const auto kept = content.substring (0, header).trimCharactersAtStart ("\r\n").trimEnd();

    EXPECT_LE (kept.getNumBytesAsUTF8(), (size_t) TonariumLog::kMaxInitialFileBytes);
    // A lower bound as well, so that trimming cannot drop far more than the limit asks.
    EXPECT_GT (kept.getNumBytesAsUTF8(), (size_t) 200 * 1024);
    EXPECT_TRUE (kept.startsWith ("line ")) << kept.substring (0, 40);
    // trimEnd removed the last CR LF, so it is put back here. The match at the end of old means
    // that the newest lines are the ones kept.
    EXPECT_TRUE (old.endsWith (kept + "\r\n"));
}

TEST (TonariumLog, OpeningKeepsASmallLogWhole)
{
    const auto old = repeatedLines (200 * 1024);
    const auto content = contentAfterOpening (old);

    EXPECT_TRUE (content.startsWith (old));
    EXPECT_TRUE (content.contains ("Log started: "));
    EXPECT_TRUE (content.contains ("Tonarium "));
}

TEST (TonariumLog, TeardownLineRespectsThreshold)
{
    struct Case
    {
        double elapsedMs;
        int thresholdMs;
        const char* expected;
    };
    // The threshold is compared before rounding, and reaching it is enough: 99.999 gives nothing,
    // though it would print as 0.10, while 100.0 gives a line. 2006 ms are 2.006 s, rounded to
    // 2.01.
    const Case cases[] {
        { 99.0, 100, "" },
        { 99.999, 100, "" },
        { 100.0, 100, "shutdown: recorder took 0.10 s" },
        { 1234.0, 100, "shutdown: recorder took 1.23 s" },
        { 2006.0, 0, "shutdown: recorder took 2.01 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elapsedMs);
        EXPECT_EQ (TonariumLog::teardownLine ("recorder", c.elapsedMs, c.thresholdMs), juce::String (c.expected));
    }
}

TEST (TonariumLog, WritesToStandardErrorWithoutALogger)
{
    auto* previous = juce::Logger::getCurrentLogger();
    juce::Logger::setCurrentLogger (nullptr);

    ::testing::internal::CaptureStderr();
    TonariumLog::write ("no logger here");
    const auto err = ::testing::internal::GetCapturedStderr();

    // Comes before the check, so the logger is back whatever the result.
    juce::Logger::setCurrentLogger (previous);

    EXPECT_NE (err.find (" | no logger here\n"), std::string::npos) << err;
}

TEST (TonariumLog, InitialiseOpensTheLogOnceInTheStateFolder)
{
    TonariumLog::initialise();
    TonariumLog::initialise();

    const auto file = TonariumLog::logFile();
    EXPECT_EQ (file, AppPaths::stateFolder().getChildFile ("Tonarium.log"));
    EXPECT_TRUE (file.isAChildOf (TestPaths::homeFolder()));

    TonariumLog::write ("first marker");
    {
        // A timer writes when it is destroyed, so the block must end before the file is read. The
        // threshold 0 lets every duration through, while 1000000 ms is over 16 minutes, far longer
        // than this block runs.
        TonariumLog::ScopedTeardownTimer always ("alwaysLogged", 0);
        TonariumLog::ScopedTeardownTimer never ("neverLogged", 1000000);
    }

    const auto content = file.loadFileAsString();
    // The first and the last header are at the same place, so the second initialise added none.
    EXPECT_EQ (content.indexOf ("Log started: "), content.lastIndexOf ("Log started: "));
    EXPECT_TRUE (content.contains (" | first marker\r\n"));
    EXPECT_TRUE (content.contains (" | shutdown: alwaysLogged took 0.00 s\r\n"));
    EXPECT_FALSE (content.contains ("neverLogged"));
}

TEST (TonariumLog, ConcurrentWritersNeverInterleaveWithinALine)
{
    TonariumLog::initialise();
    constexpr int kThreads = 4, kLines = 200;

    std::vector<std::unique_ptr<std::thread>> threads;
    // The thread captures t by value, because the loop goes on changing it while the thread runs.
    for (int t = 0; t < kThreads; ++t)
        threads.push_back (std::make_unique<std::thread> ([t]
                                                          {
            for (int i = 0; i < kLines; ++i)
                TonariumLog::write ("writer " + juce::String (t) + " line " + juce::String (i) + " end"); }));
    for (auto& t : threads)
        t->join();

    juce::StringArray lines;
    lines.addLines (TonariumLog::logFile().loadFileAsString());
    int ours = 0;
    for (const auto& line : lines)
        if (line.contains ("| writer "))
        {
            ++ours;
            EXPECT_TRUE (line.endsWith (" end")) << line;
            // Two messages run together would still end in " end" but name the writer twice. The
            // count of 4 * 200 = 800 below catches lines that got lost.
            EXPECT_EQ (line.indexOf ("writer"), line.lastIndexOf ("writer")) << line;
        }
    EXPECT_EQ (ours, kThreads * kLines);
}

TEST (ThirdPartyNotices, LooksInResourcesFirstAndSkipsFolders)
{
    const auto root = TestPaths::freshFolder ("notices");
    const auto exeDir = root.getChildFile ("bin");
    const auto inResources = exeDir.getChildFile ("Resources").getChildFile (ThirdPartyNotices::kFileName);
    const auto besideExe = exeDir.getChildFile (ThirdPartyNotices::kFileName);
    const auto inShare = root.getChildFile ("share/doc/tonarium").getChildFile (ThirdPartyNotices::kFileName);

    // The places are filled from the last choice to the first, so each step shows the new file
    // winning over those already there. While none exists, the result is an empty File.
    exeDir.createDirectory();
    EXPECT_EQ (ThirdPartyNotices::findFrom (exeDir), juce::File());

    inShare.create();
    EXPECT_EQ (ThirdPartyNotices::findFrom (exeDir), inShare);

    besideExe.create();
    EXPECT_EQ (ThirdPartyNotices::findFrom (exeDir), besideExe);

    inResources.createDirectory(); // a folder of that name is not the notices
    EXPECT_EQ (ThirdPartyNotices::findFrom (exeDir), besideExe);

    inResources.deleteRecursively();
    inResources.create();
    EXPECT_EQ (ThirdPartyNotices::findFrom (exeDir), inResources);
}

TEST (AppPaths, FoldersFollowXdgVariablesAndAreCreated)
{
    const auto home = TestPaths::homeFolder();
    EXPECT_EQ (AppPaths::appDataFolder(), home.getChildFile (".config/Tonarium"));
    EXPECT_TRUE (AppPaths::appDataFolder().isDirectory());
    EXPECT_EQ (AppPaths::crashReportsFolder(), home.getChildFile (".local/state/Tonarium/CrashReports"));
    EXPECT_TRUE (AppPaths::crashReportsFolder().isDirectory());

    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Without the variable the folder falls back to .config under the home folder, the same path
    // as before.
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (AppPaths::appDataFolder(), home.getChildFile (".config/Tonarium"));
    setenv ("XDG_CONFIG_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ (AppPaths::appDataFolder(), home.getChildFile (".config/Tonarium"));
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}
