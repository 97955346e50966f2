/*
 * Sends a bug report in the background and turns the service's answer into a sentence for the
 * user. submit queues a job on the network pool; there sendReport reads the log tail, trims the
 * system facts, builds the JSON body, posts it and has outcome classify the answer. deliver then
 * hands the result to the message thread. The requester and the job share just the alive flag,
 * which is read before the callback is queued and again before it runs.
 */
#include "online/BugReporter.h"

#include "base/OutsideText.h"
#include "base/RegularFile.h"
#include "base/TonariumLog.h"
#include "online/TonariumNet.h"
#include "online/TonariumSupabase.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace BugReporter
{
namespace
{
    constexpr const char* kSent = "Your report has been sent. We'll look into it.";
    constexpr const char* kUnreachable = "Couldn't reach the server. Check your connection and try again.";
    constexpr const char* kRateLimited = "Too many reports have been sent recently. Please try again later.";
    constexpr const char* kBadEmail = "That email address doesn't look right.";
    constexpr const char* kLongDescription = "Please keep the description under 5000 characters.";
    constexpr const char* kRejected = "The server couldn't accept the report. Please try again later.";
    // Shares Status::unreachable with kUnreachable, so the sentence is what tells a job that threw
    // from a service that did not answer.
    constexpr const char* kJobFailed = "The report could not be sent. Please try again later.";

    /** A server's message goes into one log line: no line breaks, and no more than this. */
    constexpr int kMaxLoggedMessageChars = 300;

    // Uses the same one-line form that requestBody writes. Each call serialises the whole object,
    // and dropFromEnd calls it again after each element it removes.
    int measure (const juce::var& info)
    {
        return juce::JSON::toString (info, true).length();
    }

    /** Removes array elements from the end while the measure exceeds the budget, keeping keep. */
    void dropFromEnd (const juce::var& info, const char* key, int keep)
    {
        // getProperty returns a temporary var, but arrays inside a var are reference counted, so
        // this pointer still refers to the list held by info and removeLast changes that list in
        // place.
        auto* list = info.getProperty (key, {}).getArray();
        if (list == nullptr)
            return;
        while (list->size() > keep && measure (info) > kSystemInfoBudgetChars)
            list->removeLast();
    }

    // An absent key gives a void var, which JSON writes as null, so the request keeps the field.
    juce::var orNull (const juce::var& object, const char* key)
    {
        if (auto* o = object.getDynamicObject(); o != nullptr && o->hasProperty (key))
            return o->getProperty (key);
        return {};
    }

    /** The id of a numeric answer, fractions cut off; 0 when it fits no 64-bit integer. */
    juce::int64 idOf (const juce::var& answer)
    {
        if (answer.isInt() || answer.isInt64())
            return (juce::int64) answer;
        const double value = answer;
        constexpr double kLimit = 9.2233720368547758e18; // 2^63
        // Converting a double outside the integer's range is undefined behaviour, so it is ruled
        // out first, along with NaN and infinity. 2^63 itself is one past the largest 64-bit
        // integer, hence >=. An answer of 42.9 gives 42.
        if (! std::isfinite (value) || value <= -kLimit || value >= kLimit)
            return 0;
        return (juce::int64) value;
    }

    /** Every occurrence of home, in any case, becomes "~", in one pass: a log names the home
        folder on most lines, and replacing one occurrence at a time copies the text each time. */
    juce::String hideHome (const juce::String& text, const juce::String& home)
    {
        // home must not be empty: a match of zero characters succeeds at each position and would
        // never move p forward.
        const auto length = home.length();
        juce::String hidden;
        // A match shrinks to one character, so the result never outgrows the input and this one
        // allocation is enough.
        hidden.preallocateBytes (text.getNumBytesAsUTF8());
        auto p = text.getCharPointer(), runStart = p;
        while (! p.isEmpty())
        {
            if (p.compareIgnoreCaseUpTo (home.getCharPointer(), length) != 0)
            {
                ++p;
                continue;
            }
            // Copies the stretch since the last match in one go. With home "/home/x", the text "in
            // /home/x/a" adds "in ", then "~", and leaves "/a" for the append after the loop.
            hidden.appendCharPointer (runStart, p);
            hidden << "~";
            // The pointer advances by characters, not bytes, which matches the unit of
            // home.length().
            p += length;
            runStart = p;
        }
        hidden.appendCharPointer (runStart, p);
        return hidden;
    }

    /** The job's steps from the log's tail to the outcome, on a pool thread. */
    Result sendReport (const Report& report, int timeoutMs)
    {
        // Without the user's consent to the log, the file is not opened and the tail is sent
        // empty.
        const auto tail = report.includeLog ? logTail (TonariumLog::logFile(), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()) : juce::String();
        const auto body = requestBody (report, TonariumSupabase::deviceHash(), trimmedSystemInfo (report.systemInfo), tail);

        bool ok = false;
        const auto answer = TonariumSupabase::postJson (TonariumSupabase::rpcEndpoint (kProcedure), body, TonariumSupabase::apiKey(), ok, timeoutMs);
        const auto [result, logLine] = outcome (ok, answer, report.includeLog);
        if (logLine.isNotEmpty())
            TonariumLog::write (logLine);
        return result;
    }

    // The flag is read twice because the requester may go away while the message waits in the
    // queue. The second read protects the callback if the flag is cleared on the message thread,
    // where the two cannot overlap. Capturing the shared pointer by value keeps the flag itself
    // alive until then.
    void deliver (const Result& result, const AliveFlag& alive, std::function<void (Result)> onDone)
    {
        if (! alive->load())
            return;
        juce::MessageManager::callAsync ([result, alive, onDone = std::move (onDone)]
                                         {
                                             if (alive->load() && onDone != nullptr)
                                                 onDone (result); });
    }
} // namespace

juce::String logTail (const juce::File& log, const juce::String& homePath)
{
    if (log == juce::File() || ! RegularFile::check (log))
        return {};

    juce::FileInputStream in (log);
    if (! in.openedOk())
        return {};

    const auto length = in.getTotalLength();
    const bool partialFirstLine = length > kLogTailBytes;
    // A log of 70000 bytes is read from offset 4464; one of exactly 65536 bytes is read whole and
    // keeps its first line.
    if (partialFirstLine && ! in.setPosition (length - kLogTailBytes))
        return {};

    juce::MemoryBlock bytes;
    // The limit also matters for a short log, which may grow after its length was taken.
    in.readIntoMemoryBlock (bytes, (ssize_t) kLogTailBytes);
    auto tail = OutsideText::fromUtf8 (bytes);

    if (partialFirstLine)
    {
        // The cut can split a UTF-8 character or the home path, and half a path would not match in
        // hideHome. Dropping the first line removes both before the path is replaced.
        const auto lineEnd = tail.indexOfChar ('\n');
        tail = lineEnd < 0 ? juce::String() : tail.substring (lineEnd + 1);
    }

    // A home of "/" would turn each slash into "~", and an empty one would keep hideHome from
    // ending.
    return homePath.length() > 1 ? hideHome (tail, homePath) : tail;
}

juce::var trimmedSystemInfo (const juce::var& systemInfo)
{
    // Cloned deeply because the steps below edit the lists in place and would otherwise change the
    // caller's facts.
    auto copy = systemInfo.clone();
    auto* object = copy.getDynamicObject();
    if (object == nullptr || measure (copy) <= kSystemInfoBudgetChars)
        return copy;

    // The newest-to-oldest order is not checked here: the first record in the list is the one that
    // survives longest.
    dropFromEnd (copy, "recentCrashes", 1);
    if (object->getProperty ("recentCrashes").isArray() && measure (copy) > kSystemInfoBudgetChars)
        object->removeProperty ("recentCrashes");

    dropFromEnd (copy, "midiInputs", 0);
    if (measure (copy) > kSystemInfoBudgetChars)
    {
        // Also removes values under these keys that are not arrays, which the steps above leave
        // alone.
        object->removeProperty ("recentCrashes");
        object->removeProperty ("midiInputs");
    }

    // Set only after the early return above, so facts that fitted the budget do not gain this key.
    object->setProperty ("truncated", true);
    return copy;
}

juce::String requestBody (const Report& report, const juce::String& deviceHash, const juce::var& trimmedInfo, const juce::String& tail)
{
    juce::DynamicObject::Ptr body = new juce::DynamicObject();
    // DynamicObject keeps its properties in the order they were set, so the order of these calls
    // is the order of the keys in the body.
    body->setProperty ("p_device_hash", deviceHash);
    body->setProperty ("p_app_version", orNull (trimmedInfo, "appVersion"));
    body->setProperty ("p_platform", juce::SystemStats::getOperatingSystemName());
    body->setProperty ("p_wrapper", orNull (trimmedInfo, "wrapper"));
    body->setProperty ("p_host", orNull (trimmedInfo, "host"));
    body->setProperty ("p_description", report.description);
    // A missing address is sent as null rather than as an empty string.
    body->setProperty ("p_contact_email", report.contactEmail.isEmpty() ? juce::var() : juce::var (report.contactEmail));
    body->setProperty ("p_system_info", trimmedInfo);
    body->setProperty ("p_log_tail", tail);
    return juce::JSON::toString (juce::var (body.get()), true);
}

Outcome outcome (bool answered, const juce::var& answer, bool includeLog)
{
    if (! answered)
        return { { Status::unreachable, 0, kUnreachable }, {} };

    // A bare number is the new report's id and the sole sign of success; other answers count as
    // refusals.
    if (answer.isInt() || answer.isInt64() || answer.isDouble())
    {
        const auto id = idOf (answer);
        return { { Status::sent, id, kSent }, "Bug report submitted, id=" + juce::String (id) + (includeLog ? " (with log)" : " (no log)") };
    }

    juce::String message;
    if (auto* object = answer.getDynamicObject(); object != nullptr && object->hasProperty ("message"))
        message = object->getProperty ("message").toString();

    Result result { Status::rejected, 0, kRejected };
    // The first match wins, so "Rate limit reached for this email" is a rate limit and not a bad
    // address.
    if (message.startsWithIgnoreCase ("rate limit"))
        result = { Status::rateLimited, 0, kRateLimited };
    else if (message.containsIgnoreCase ("email"))
        result = { Status::invalidInput, 0, kBadEmail };
    else if (message.containsIgnoreCase ("description"))
        result = { Status::invalidInput, 0, kLongDescription };

    // The service's own words go to the log alone; the user sees one of the fixed sentences. Line
    // breaks become spaces before the cut to 300 characters.
    const auto logged = message.isEmpty() ? juce::String ("(no message)") : message.replaceCharacters ("\r\n", "  ").substring (0, kMaxLoggedMessageChars);
    return { result, "Bug report rejected: " + logged };
}

juce::String unavailableReason()
{
    return TonariumSupabase::isConfigured() ? juce::String() : juce::String (TonariumSupabase::kNotConfigured);
}

void submit (Report report, AliveFlag alive, std::function<void (Result)> onDone, int timeoutMs)
{
    // deliver reads the flag without a null check, so callers must pass one.
    jassert (alive != nullptr);
    if (const auto reason = unavailableReason(); reason.isNotEmpty())
    {
        // Nothing leaves the machine; the answer still comes back like any other.
        deliver ({ Status::unreachable, 0, reason }, alive, std::move (onDone));
        return;
    }

    // The job owns all it needs, so submit can return at once. It is mutable so that onDone can be
    // moved out at the end.
    TonariumNet::submit ([report = std::move (report), alive = std::move (alive), onDone = std::move (onDone), timeoutMs]() mutable
                         {
                             // The dialog waits for this answer: whatever fails on the way still gives one.
                             Result result { Status::unreachable, 0, kJobFailed };
                             try
                             {
                                 // If this throws, result keeps the failure set above.
                                 result = sendReport (report, timeoutMs);
                             }
                             catch (const std::exception& e)
                             {
                                 TonariumLog::write ("Bug report failed: " + juce::String (e.what()));
                             }
                             catch (...)
                             {
                                 TonariumLog::write ("Bug report failed");
                             }
                             // Placed after the handlers so that success and failure take the same
                             // way back.
                             deliver (result, alive, std::move (onDone)); });
}
} // namespace BugReporter
