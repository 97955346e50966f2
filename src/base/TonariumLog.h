#pragma once

#include <juce_core/juce_core.h>

/** The application's one diagnostic log: a text file every subsystem appends timestamped lines to.

    Lines are "YYYY-MM-DD HH:MM:SS.mmm | text" in local time, with no levels. Before the log is
    opened (and if it cannot be) lines go to standard error instead. [[ any_thread ]]
*/
namespace TonariumLog
{
/** At start-up the existing log keeps at most its last 256 KiB, cut at a line start. */
constexpr juce::int64 kMaxInitialFileBytes = 256 * 1024;

/** Opens the log once per process; later calls do nothing, concurrent first calls wait. */
void initialise();

/** Appends one line. Never fails towards the caller. Not for the audio thread. */
void write (const juce::String& text);

/** The open log's file, or an empty juce::File when the log is not open. */
juce::File logFile();

/** The line write() produces for a text at a given local time. */
juce::String formatLine (juce::Time time, const juce::String& text);

/** Opens (and trims) a file logger on any file: the work initialise() does on the real log. */
std::unique_ptr<juce::FileLogger> openFileLogger (const juce::File& file);

/** The line a teardown step logs, or an empty string when it was faster than its threshold. */
juce::String teardownLine (const char* name, double elapsedMs, int thresholdMs);

/** Logs "shutdown: <name> took <s> s" when the scope lasted at least thresholdMs. */
class ScopedTeardownTimer
{
public:
    ScopedTeardownTimer (const char* stepName, int thresholdMilliseconds);
    ~ScopedTeardownTimer();

private:
    const char* name;
    int thresholdMs;
    double startMs;

    JUCE_DECLARE_NON_COPYABLE (ScopedTeardownTimer)
};
} // namespace TonariumLog
