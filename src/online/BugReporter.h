#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Sends one bug report the user wrote to the hosted database service, as a call of its remote
    procedure, on the network pool, and hands the outcome back on the message thread as one
    sentence for the user. The report carries the window's facts about the system, trimmed to a
    budget, and on request the tail of the application log with the home folder hidden.

    The reporter keeps no state between reports. [[ message_thread ]] unless marked otherwise.
*/
namespace BugReporter
{
constexpr const char* kProcedure = "submit_bug_report";
constexpr int kRequestTimeoutMs = 15000;
constexpr int kSystemInfoBudgetChars = 14000; // characters of the facts' one-line JSON
constexpr juce::int64 kLogTailBytes = 65536;

enum class Status
{
    sent,
    unreachable,
    rateLimited,
    invalidInput,
    rejected
};

struct Report
{
    juce::String description;  // trimmed, never empty
    juce::String contactEmail; // trimmed, empty when none was given
    juce::var systemInfo;      // the window's facts (an object), or void
    bool includeLog = true;
};

struct Result
{
    Status status = Status::rejected;
    juce::int64 reportId = 0; // the service's id of the new report when sent, else 0
    juce::String message;     // the sentence the user sees
};

/** True while the requester still wants the answer; it stores false when it goes away. */
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

/** Why this build sends no report (its service settings are missing), or empty. */
juce::String unavailableReason();

/** Queues the report on the network pool and returns at once. onDone runs at most once, on the
    message thread, and only while *alive is true; a job that fails on the way still answers.
    Without the service settings of the build nothing is sent and the answer says so. timeoutMs
    bounds the wait for the service. */
void submit (Report report, AliveFlag alive, std::function<void (Result)> onDone, int timeoutMs = kRequestTimeoutMs);

//==============================================================================
// The job's steps. [[ any_thread ]]

/** The last kLogTailBytes of the log as UTF-8 text: a partial first line is dropped (no line
    break at all leaves nothing), and homePath, when longer than "/", becomes "~" in any case. */
juce::String logTail (const juce::File& log, const juce::String& homePath);

/** A deep copy of the facts within kSystemInfoBudgetChars: crash records go first (from the
    end down to one, then the whole list), then MIDI inputs from the end, then both lists; a
    trimmed copy carries "truncated": true. Anything but an object comes back unchanged. */
juce::var trimmedSystemInfo (const juce::var& systemInfo);

/** The procedure's body on one line, keys in the service's order. */
juce::String requestBody (const Report& report, const juce::String& deviceHash, const juce::var& trimmedInfo, const juce::String& tail);

/** What an answer means for the user, and the log line it leaves (empty for none). */
struct Outcome
{
    Result result;
    juce::String logLine;
};

Outcome outcome (bool answered, const juce::var& answer, bool includeLog);
} // namespace BugReporter
