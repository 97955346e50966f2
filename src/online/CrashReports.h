#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Finds crashes of this application in the crash reports written since the previous scan, logs
    them and keeps them for the main window's one-time prompt and for bug reports.

    Reports are files "*.ips" directly inside the crash-reports folder (our crash handler writes
    them): a first line holding a JSON header object, then a JSON body object. [[ message_thread ]]
*/
namespace TonariumCrashReports
{
/** One crash found in the reports. */
struct Crash
{
    juce::Time when;        // modification time of the report file
    juce::String process;   // name of the process that crashed
    juce::String version;   // version of this application in that process
    juce::String exception; // exception type, with the signal in parentheses when present
    juce::String summary;   // several lines: headline, faulting thread, frames, image uuid
    bool inHost = false;    // another process (a plug-in host) crashed in this application's code
};

constexpr int kMaxFilesRead = 40;
constexpr int kMaxCrashes = 3;
constexpr int kMaxFrames = 16;
constexpr juce::int64 kFirstScanWindowMs = 7 * 24 * 60 * 60 * 1000LL;

/** A report bigger than this is counted as read but not parsed: ours are a few kilobytes, and
    start-up must not read a runaway file. */
constexpr juce::int64 kMaxReportBytes = 16 * 1024 * 1024;

/** Scans once per process, synchronously; later calls do nothing. */
void scanOnce();

/** The newest crash of the scan, once per run: true (and the record) the first time after a scan
    that found crashes, false afterwards. */
bool takePendingPrompt (Crash& out);

/** A copy of the crashes found, newest first. */
juce::Array<Crash> recentCrashes();

/** "crash-scan.dat" in the application data folder: when the last scan began, in milliseconds
    since 1970, as plain digits without a line end. */
juce::File stateFile();

/** The scan itself: reads the reports of a folder newer than the state file's time and not newer
    than nowMs, logs and returns up to kMaxCrashes crashes (newest first) and writes nowMs into the
    state file. A missing folder returns nothing and leaves the state file alone. */
juce::Array<Crash> scanFolder (const juce::File& reports, const juce::File& stateFile, juce::int64 nowMs);

/** One report's crash, or nothing when the text is not a crash of this application or of a host
    running its code. Never throws. */
std::optional<Crash> readReport (const juce::String& text, const juce::String& fileName, juce::Time when);
} // namespace TonariumCrashReports
