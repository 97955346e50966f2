/*
 * Checks how crash reports are read and how a folder of them is scanned, using reports built in
 * memory instead of real crashes. The helpers make a valid header and body, and tests change one
 * member at a time before passing the text to the reader. ReportFolder writes such texts to disk
 * with chosen ages and runs the scanner against its own clock and state file, so the time window
 * can be tested without waiting. The state file carries the last scan's time from one scan to the
 * next.
 */
#include "online/CrashReports.h"
#include "support/Mutator.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
using TonariumCrashReports::Crash;

// The 64-bit type matters: 30 * 24 * kHourMs is 2,592,000,000, more than a 32-bit int can hold.
constexpr juce::int64 kHourMs = 60 * 60 * 1000;

juce::var parsed (const char* json)
{
    return juce::JSON::parse (juce::String::fromUTF8 (json));
}

/** A report in the two-part form: header line, then body. */
juce::String report (const juce::var& header, const juce::var& body)
{
    // The header must be written on a single line, since the first line break is what separates it
    // from the body. The body may span many lines.
    return juce::JSON::toString (header, true) + "\n" + juce::JSON::toString (body);
}

juce::var appHeader (const char* name = "Tonarium")
{
    auto header = parsed (R"({"bug_type":"309","app_version":"0.1.0"})");
    header.getDynamicObject()->setProperty ("name", name);
    return header;
}

/** A body whose faulting thread 1 has frames in the application image (index 1). */
juce::var appBody (const char* procName = "Tonarium")
{
    // The frames cover the cases of the summary's frame list: a symbol, an offset alone (48879 is
    // 0xbeef), index 7 beyond the three images, no index at all, and an image name wider than its
    // column. A missing index must not be taken for image 0.
    auto body = parsed (R"({
        "exception": { "type": "EXC_BAD_ACCESS", "signal": "SIGSEGV" },
        "termination": { "indicator": "Segmentation fault: 11" },
        "faultingThread": 1,
        "threads": [ { "frames": [] },
                     { "name": "audio", "queue": "render", "frames": [
                         { "imageIndex": 1, "symbol": "Engine::render", "imageOffset": 4096 },
                         { "imageIndex": 0, "imageOffset": 48879 },
                         { "imageIndex": 7, "imageOffset": 16 },
                         { "imageOffset": 1 },
                         { "imageIndex": 2, "imageOffset": 255 } ] } ],
        "usedImages": [ { "name": "libsystem_kernel.dylib" },
                        { "name": "Tonarium", "CFBundleShortVersionString": "0.1.0", "uuid": "ab12cd" },
                        { "name": "AVeryLongImageNameOfThirtyChars" } ]
    })");
    body.getDynamicObject()->setProperty ("procName", procName);
    return body;
}

juce::var withMember (juce::var object, const char* member, const juce::var& value)
{
    // Copies of a juce::var share one underlying object, so even a by-value parameter would change
    // the caller's. The clone keeps a body reused across several cases intact.
    object = object.clone();
    object.getDynamicObject()->setProperty (member, value);
    return object;
}

juce::var withoutMember (juce::var object, const char* member)
{
    object = object.clone();
    object.getDynamicObject()->removeProperty (member);
    return object;
}

// Months count from zero in juce::Time, so this is 14 January 2026, 09:30:05 local time.
const juce::Time kWhen (2026, 0, 14, 9, 30, 5, 0, true);

std::optional<Crash> read (const juce::String& text)
{
    return TonariumCrashReports::readReport (text, "Tonarium-1.ips", kWhen);
}

/** A folder of reports with chosen modification times, and its state file. */
struct ReportFolder
{
    juce::File folder = TestPaths::freshFolder ("reports");
    juce::File state = TestPaths::freshFolder ("app").getChildFile ("crash-scan.dat");
    // The scan's clock, set once and moved by hand. Ages given to add() count back from its value
    // at the time of that call.
    juce::int64 nowMs = juce::Time::currentTimeMillis();

    // A negative age dates the file in the future. The time has to be set after the text, because
    // writing the file would reset it.
    juce::File add (const juce::String& name, const juce::String& text, juce::int64 ageMs)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        file.setLastModificationTime (juce::Time (nowMs - ageMs));
        return file;
    }

    juce::File addCrash (const juce::String& name, juce::int64 ageMs)
    {
        return add (name, report (appHeader(), appBody()), ageMs);
    }

    // Runs one scan, which also moves the state file on, and returns the file names in the order
    // offered. The name is cut from the summary's second line: from "thread 1 "audio" [render]
    // (new.ips)" it takes what follows the two spaces and bracket, giving "new.ips".
    juce::StringArray scan()
    {
        juce::StringArray names;
        for (const auto& crash : TonariumCrashReports::scanFolder (folder, state, nowMs))
            names.add (crash.summary.fromFirstOccurrenceOf ("\n", false, false).fromFirstOccurrenceOf ("  (", false, false).upToFirstOccurrenceOf (")", false, false));
        return names;
    }
};
} // namespace

TEST (TonariumCrashReports, SummarisesTheApplicationsOwnCrash)
{
    const auto crash = read (report (appHeader(), appBody()));
    ASSERT_TRUE (crash.has_value());

    EXPECT_EQ (crash->when, kWhen);
    EXPECT_EQ (crash->process, "Tonarium");
    EXPECT_EQ (crash->version, "0.1.0");
    EXPECT_EQ (crash->exception, "EXC_BAD_ACCESS (SIGSEGV)");
    EXPECT_FALSE (crash->inHost);

    // Image names are padded to 24 characters plus a space. A longer name is kept whole and pushes
    // its offset to the right.
    const auto expected = "Tonarium 0.1.0 (Standalone) crashed " + kWhen.toString (true, true)
                          + ": EXC_BAD_ACCESS (SIGSEGV) -- Segmentation fault: 11\n"
                            "  thread 1 \"audio\" [render]  (Tonarium-1.ips)\n"
                            "  Tonarium                 Engine::render\n"
                            "  libsystem_kernel.dylib   +0xbeef\n"
                            "  ???                      +0x10\n"
                            "  ???                      +0x1\n"
                            "  AVeryLongImageNameOfThirtyChars +0xff\n"
                            "  Tonarium image uuid ab12cd";
    EXPECT_EQ (crash->summary, expected);
}

TEST (TonariumCrashReports, HostCrashCountsOnlyWithAFrameInOurImage)
{
    const auto host = read (report (appHeader ("DAW"), appBody ("DAW")));
    ASSERT_TRUE (host.has_value());
    EXPECT_TRUE (host->inHost);
    EXPECT_EQ (host->process, "DAW");
    EXPECT_EQ (host->version, "0.1.0");
    EXPECT_TRUE (host->summary.startsWith ("Tonarium 0.1.0 (plugin in DAW) crashed ")) << host->summary;

    // Another program that only mentions Tonarium: its faulting thread never enters our image.
    auto elsewhere = appBody ("Other");
    // Thread 0 has no frames. The image list still names Tonarium, so this shows that being loaded
    // in the process is not enough.
    elsewhere.getDynamicObject()->setProperty ("faultingThread", 0);
    EXPECT_FALSE (read (report (appHeader ("Other"), elsewhere)).has_value());

    // Without "procName" the header's name decides.
    EXPECT_TRUE (read (report (appHeader ("Tonarium Dev"), withoutMember (appBody ("x"), "procName")))->summary.contains ("(Standalone)"));
    EXPECT_FALSE (read (report (appHeader ("Tonarium Dev"), appBody ("Tonarium Dev")))->inHost);
}

TEST (TonariumCrashReports, PassesOverWhatIsNotACrashOfOurs)
{
    const auto body = appBody();
    struct Case
    {
        const char* name;
        juce::String text;
    };
    // Apart from "no mention" and "empty", these texts still contain the word Tonarium, so a plain
    // search for the name could not turn them down.
    const Case cases[] {
        { "not a crash", report (withMember (appHeader(), "bug_type", "288"), body) },
        { "no mention", report (appHeader(), body).replace ("Tonarium", "Tonaritum") },
        { "header not JSON", "{bug_type: 309 Tonarium\n" + juce::JSON::toString (body) },
        { "body not JSON", juce::JSON::toString (appHeader(), true) + "\n{ \"procName\": \"Tonarium\", " },
        { "body not an object", juce::JSON::toString (appHeader(), true) + "\n[\"Tonarium\"]" },
        { "one line only", juce::JSON::toString (appHeader(), true) },
        { "empty", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (read (c.text).has_value());
    }

    EXPECT_TRUE (read (report (withMember (appHeader(), "bug_type", 309), body)).has_value()) << "a numeric bug type reads as text";
}

TEST (TonariumCrashReports, MissingMembersReadAsEmptyWithoutFailing)
{
    // The body has only threads 0 and 1. The report is still kept because the process is ours, but
    // its thread line has no name or queue and no frames follow.
    const auto outside = read (report (appHeader(), withMember (appBody(), "faultingThread", 9)));
    ASSERT_TRUE (outside.has_value());
    EXPECT_TRUE (outside->summary.contains ("\n  thread 9  (Tonarium-1.ips)\n  Tonarium image uuid ab12cd")) << outside->summary;

    // Here "threads" and "usedImages" have the wrong types and the exception is absent. The thread
    // number falls back to 0 and the image line is left out.
    const auto bare = read (report (appHeader(), parsed (R"({"procName":"Tonarium","threads":5,"usedImages":{}})")));
    ASSERT_TRUE (bare.has_value());
    EXPECT_EQ (bare->exception, "unknown");
    EXPECT_TRUE (bare->summary.endsWith (": unknown\n  thread 0  (Tonarium-1.ips)")) << bare->summary;

    // A negative number, one far beyond the int range and a text in place of an index must neither
    // reach outside an array nor cost us the report.
    for (const auto* hostile : { R"({"procName":"Tonarium","faultingThread":-3})", R"({"procName":"Tonarium","faultingThread":1e300})", R"({"procName":"Tonarium","faultingThread":0,"threads":[{"frames":[{"imageIndex":1e300},{"imageIndex":"x"}]}]})" })
    {
        SCOPED_TRACE (hostile);
        EXPECT_TRUE (read (report (appHeader(), parsed (hostile))).has_value());
    }
}

TEST (TonariumCrashReports, SurvivesMutatedReports)
{
    // With a host's name in "procName" the reader has to search the frames for our image, so the
    // mutations exercise that path as well.
    const auto seed = report (appHeader(), appBody ("DAW"));
    int kept = 0;
    fuzzRounds (5000, [&] (juce::Random& random)
                {
        if (read (mutated (seed, random)).has_value())
            ++kept; });
    // If every mutated text were rejected early, the rounds would prove little about the code
    // behind those checks.
    EXPECT_GT (kept, 0);
}

TEST (TonariumCrashReports, FirstScanLooksBackSevenDaysThenFromItsOwnStart)
{
    ReportFolder reports;
    reports.addCrash ("recent.ips", 2 * kHourMs);
    reports.addCrash ("last-week.ips", 6 * 24 * kHourMs);
    reports.addCrash ("old.ips", 8 * 24 * kHourMs);
    reports.addCrash ("future.ips", -3 * kHourMs);
    reports.addCrash ("not-a-report.txt", kHourMs);
    reports.folder.getChildFile ("sub").createDirectory();
    reports.add ("sub/nested.ips", report (appHeader(), appBody()), kHourMs);

    // With no state file the window is seven days, so six days old is in and eight is out. The
    // .txt file holds a valid report and is left out for its extension alone; the nested one shows
    // that subfolders are not searched.
    EXPECT_EQ (reports.scan(), juce::StringArray ({ "recent.ips", "last-week.ips" }));
    EXPECT_EQ (reports.state.loadFileAsString(), juce::String (reports.nowMs)) << "plain digits, no line end";

    reports.nowMs += kHourMs;
    EXPECT_TRUE (reports.scan().isEmpty()) << "the same reports are not reported again";

    reports.nowMs += kHourMs;
    // Counted from the first scan, this file is dated 1.5 hours later, between the second scan at
    // 1 hour and this one at 2. "future.ips" lies at 3 hours and is still ahead of the clock.
    reports.addCrash ("new.ips", kHourMs / 2);
    EXPECT_EQ (reports.scan(), juce::StringArray ({ "new.ips" }));
}

// A report counts when it is newer than the last scan and not newer than now: one written in the
// very millisecond of the last scan was already offered then.
TEST (TonariumCrashReports, ScanWindowExcludesTheLastScanAndIncludesNow)
{
    ReportFolder reports;
    reports.nowMs = reports.nowMs / 1000 * 1000; // whole seconds, which every file system keeps
    const auto lastScanAge = 10 * kHourMs;
    reports.state.replaceWithText (juce::String (reports.nowMs - lastScanAge));

    reports.addCrash ("at-last-scan.ips", lastScanAge);
    reports.addCrash ("after-last-scan.ips", lastScanAge - 1000);
    reports.addCrash ("before-last-scan.ips", lastScanAge + 1000);
    reports.addCrash ("at-now.ips", 0);
    reports.addCrash ("after-now.ips", -1000);

    auto found = reports.scan();
    // Scans list the newest first, which would put "at-now.ips" in front. Sorting leaves only the
    // question of which files were found.
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "after-last-scan.ips", "at-now.ips" }));
}

TEST (TonariumCrashReports, StateFileThatIsNotANumberLetsEveryReportQualify)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> makeState;
        juce::StringArray expected;
    };
    // Text without digits acts like a last scan in the distant past, so even the month-old report
    // qualifies. A directory is not a state file, and the seven-day window of a first scan
    // applies. The padded number is still read as three hours ago, which lets in only the report
    // of one hour.
    const Case cases[] {
        { "garbage", [] (const juce::File& f)
          { f.replaceWithText ("yesterday"); },
          { "recent.ips", "month-old.ips" } },
        { "directory", [] (const juce::File& f)
          { f.createDirectory(); },
          { "recent.ips" } },
        { "padded number", [] (const juce::File& f)
          { f.replaceWithText ("  " + juce::String (juce::Time::currentTimeMillis() - 3 * kHourMs) + "\n"); },
          { "recent.ips" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReportFolder reports;
        reports.addCrash ("recent.ips", kHourMs);
        reports.addCrash ("month-old.ips", 30 * 24 * kHourMs);
        c.makeState (reports.state);
        EXPECT_EQ (reports.scan(), c.expected);
    }
}

TEST (TonariumCrashReports, KeepsTheThreeNewestAndReadsAtMostFortyFiles)
{
    {
        ReportFolder reports;
        for (int i = 1; i <= 4; ++i)
            reports.addCrash ("crash" + juce::String (i) + ".ips", i * kHourMs);
        EXPECT_EQ (reports.scan(), juce::StringArray ({ "crash1.ips", "crash2.ips", "crash3.ips" }));
    }

    const auto otherProgram = report (appHeader ("Other"), withMember (appBody ("Other"), "faultingThread", 0));
    // The limit counts files read, not crashes found. The others are at most 49 seconds over an
    // hour old, so all come before ours at two hours: after 39 of them ours is the 40th file and
    // is read, after 40 it is the 41st and is not.
    for (const int newerOthers : { 39, 40, 50 })
    {
        SCOPED_TRACE (newerOthers);
        ReportFolder reports;
        for (int i = 0; i < newerOthers; ++i)
            reports.add ("other" + juce::String (i) + ".ips", otherProgram, kHourMs + i * 1000);
        reports.addCrash ("ours.ips", 2 * kHourMs);

        EXPECT_EQ (reports.scan().size(), newerOthers < TonariumCrashReports::kMaxFilesRead ? 1 : 0);
    }
}

TEST (TonariumCrashReports, RunawayReportIsPassedOverButLargeOnesAreRead)
{
    ReportFolder reports;
    const auto padding = juce::String::repeatedString ("x", 1024 * 1024);
    auto large = appBody();
    large.getDynamicObject()->setProperty ("padding", padding);
    reports.add ("large.ips", report (appHeader(), large), kHourMs);

    auto huge = appBody();
    // Seventeen times 1 MiB of padding, against one in the large report, so the size limit lies
    // between the two. The report is otherwise valid and the newer one, so it would be listed
    // first if it were read.
    huge.getDynamicObject()->setProperty ("padding", juce::String::repeatedString (padding, 17));
    reports.add ("huge.ips", report (appHeader(), huge), kHourMs / 2);

    EXPECT_EQ (reports.scan(), juce::StringArray ({ "large.ips" }));
}

TEST (TonariumCrashReports, MissingFolderEndsTheScanWithoutAStateFile)
{
    ReportFolder reports;
    reports.folder.deleteRecursively();
    EXPECT_TRUE (reports.scan().isEmpty());
    // Without a state file, a scan made once the folder exists still counts as the first and looks
    // back seven days.
    EXPECT_FALSE (reports.state.exists());
}
