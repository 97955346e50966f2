/*
 * Scans plug-in files on several lane threads, each handing one file at a time to a helper process
 * and adding the types it answers with to the shared list. After start, the lanes draw items from
 * one shared index until it runs out, a stop is requested or a lane's helper refuses its message.
 * The pedal file names the files being scanned: an answer takes the name out, a failure leaves it
 * in. Pedal entries and failed files share pedalLock, the in-flight records have inFlightLock, and
 * the last lane to end sets finished.
 */
#include "engine/plugins/PluginScanController.h"

#include "base/RegularFile.h"
#include "base/TonariumLog.h"
#include "engine/plugins/ScannerSuperprocess.h"
#include "engine/plugins/WorkerReaper.h"
#include "scanmessages/ScanReply.h"
#include "scanmessages/ScanRequest.h"

namespace
{
// In-flight start times come from this clock, so they compare only with the same counter.
double scanClockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String seconds1 (double ms)
{
    return juce::String (ms / 1000.0, 1);
}
} // namespace

// totalItems is counted from the member, since workItems has already been moved from. The pedal's
// old entries are loaded so that later rewrites keep them.
PluginScanController::PluginScanController (juce::KnownPluginList& list, const juce::File& helper, const juce::File& pedal, std::vector<ScanWorkItem> workItems, juce::StringArray filesThatFailedBefore, Settings scanSettings)
    : knownList (&list)
    , helperExecutable (helper)
    , pedalFile (pedal)
    , items (std::move (workItems))
    , totalItems ((int) items.size())
    , retryList (std::move (filesThatFailedBefore))
    , settings (scanSettings)
    , pedalEntries (readPedalFile (pedal))
{
}

PluginScanController::~PluginScanController()
{
    // The lanes use this object's members, so they are joined before those go. A lane waiting for
    // its helper notices the flag only once that wait returns.
    stopRequested = true;

    for (auto& lane : lanes)
        if (lane.joinable())
            lane.join();
}

void PluginScanController::start (int numLanes)
{
    // Count and records must be in place before the first thread runs: setLaneRecord ignores a
    // lane beyond the records, and laneMain compares with the count to find the last lane. Zero or
    // less gives one lane.
    laneCount = juce::jmax (1, numLanes);
    {
        const std::lock_guard<std::mutex> sl (inFlightLock);
        inFlight.assign ((size_t) laneCount, InFlight {});
    }

    for (int i = 0; i < laneCount; ++i)
        lanes.emplace_back ([this, i]
                            { laneMain (i); });
}

std::vector<PluginScanController::InFlight> PluginScanController::getInFlight() const
{
    const std::lock_guard<std::mutex> sl (inFlightLock);
    return inFlight;
}

juce::StringArray PluginScanController::getFailedFiles() const
{
    const std::lock_guard<std::mutex> sl (pedalLock);
    return failedFiles;
}

// An empty file name marks the lane as idle.
void PluginScanController::setLaneRecord (int lane, const juce::String& file, double startMs)
{
    const std::lock_guard<std::mutex> sl (inFlightLock);

    if (lane < (int) inFlight.size())
        inFlight[(size_t) lane] = { file, startMs };
}

// The caller holds pedalLock. The whole file is written anew from pedalEntries; with no pedal path
// the entries live in memory alone.
void PluginScanController::rewritePedalLocked()
{
    if (pedalFile.getFullPathName().isNotEmpty())
        writePedalFile (pedalFile, pedalEntries);
}

void PluginScanController::pedalRemove (const juce::String& file)
{
    const std::lock_guard<std::mutex> sl (pedalLock);
    pedalEntries.removeString (file, false);
    rewritePedalLocked();
}

juce::StringArray PluginScanController::readPedalFile (const juce::File& file)
{
    // It lies among the application's own files, which are outside input all the same: a FIFO or
    // a device there would hold the scan's start for ever.
    juce::StringArray lines;

    if (const auto text = RegularFile::readText (file, kMaxPedalBytes); text.has_value())
        lines.addLines (*text);

    juce::StringArray entries;

    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            entries.add (line);

    return entries;
}

void PluginScanController::writePedalFile (const juce::File& file, const juce::StringArray& entries)
{
    // Errors are ignored: the pedal is a best-effort record.
    file.replaceWithText (entries.joinIntoString ("\r\n"), true, true, "\r\n");
}

void PluginScanController::laneMain (int lane)
{
    juce::Thread::setCurrentThreadName ("Tonarium Scan " + juce::String (lane)); // 15 bytes is all Linux keeps
    const auto laneTag = "Scan[" + juce::String (lane) + "]";
    std::unique_ptr<ScannerSuperprocess> helper;

    auto startHelper = [this]
    { return std::make_unique<ScannerSuperprocess> (helperExecutable, settings.connectionTimeoutMs); };

    while (! stopRequested)
    {
        // Taking and advancing the index in one step gives each item to one lane only.
        const auto index = nextItem.fetch_add (1);

        if (index >= items.size())
            break;

        const auto& item = items[index];
        const auto formatName = item.format != nullptr ? item.format->getName() : juce::String();
        const auto& file = item.fileOrIdentifier;
        const bool isRetry = retryList.contains (file);
        const int budgetMs = isRetry ? settings.retryBudgetMs : settings.budgetMs;
        const double startMs = scanClockMs();

        // The pedal names the file before the file shows as in flight, and keeps naming it until
        // it no longer does: whoever sees it in flight finds it in the pedal too.
        {
            const std::lock_guard<std::mutex> sl (pedalLock);
            // Removing first keeps a name left from an earlier scan from standing in the pedal
            // twice.
            pedalEntries.removeString (file, false);
            pedalEntries.add (file);
            rewritePedalLocked();
        }

        setLaneRecord (lane, file, startMs);
        TonariumLog::write (laneTag + " start (" + juce::String ((int) index + 1) + "/" + juce::String (totalItems)
                            + ", budget " + juce::String (budgetMs / 1000) + " s"
                            + (isRetry ? ", RETRY of a previously-failed plugin" : "") + "): " + file);

        // The budget runs from startMs, starting or replacing the helper included: a start at 1000
        // with a budget of 5000 ends at 6000, however late the message went out.
        const double deadlineMs = startMs + budgetMs;
        const bool fresh = helper == nullptr;

        if (fresh)
            helper = startHelper();

        // The helper's own budget is the lane's plus helperExtraMs, so with a positive extra the
        // lane's deadline comes first.
        ScanRequest request { formatName, file, budgetMs + settings.helperExtraMs };
        const auto message = request.toMessage (ScanRequest::Budget::include);
        double sendMs = scanClockMs();
        bool sent = helper->send (message);

        if (! sent && ! fresh && scanClockMs() < deadlineMs)
        {
            // A kept helper that stopped listening: replace it in place and try once more.
            helper = startHelper();
            sendMs = scanClockMs();
            sent = helper->send (message);
        }

        if (! sent)
        {
            // The refusal is not the plug-in's doing, so its name leaves the pedal and does not
            // join failedFiles, though the item counts as done. Only this lane ends; the others go
            // on drawing items.
            setLaneRecord (lane, {}, scanClockMs());
            pedalRemove (file);
            helperBroken = true;
            TonariumLog::write (laneTag + ": a freshly-spawned worker refused the message -- the scanner helper is broken, "
                                          "not the plugin. Stopping this lane; nothing will be blacklisted. Last file: "
                                + file);
            ++doneCount;
            break;
        }

        bool answered = false;
        juce::String reason ("timed out");

        while (! stopRequested)
        {
            auto response = helper->waitForResponse();

            if (response.state == ScannerSuperprocess::ResponseState::gotReply)
            {
                // A reply without types, or without any XML, is still an answer and no failure.
                answered = true;

                if (response.xml != nullptr)
                {
                    juce::OwnedArray<juce::PluginDescription> found;
                    ScanReply::readTypes (*response.xml, found);

                    for (const auto* type : found)
                        knownList->addType (*type);
                }
                break;
            }

            if (response.state == ScannerSuperprocess::ResponseState::connectionLost)
            {
                reason = "worker died (the plugin crashed it)";
                break;
            }

            // Reached only after a wait that brought neither a reply nor a loss, so a reply
            // returned after the deadline still counts.
            if (scanClockMs() >= deadlineMs)
                break;
        }

        const double elapsedMs = scanClockMs() - sendMs;
        std::unique_ptr<ScannerSuperprocess> givenUp;
        setLaneRecord (lane, {}, scanClockMs());

        if (answered)
        {
            pedalRemove (file);

            if (elapsedMs > settings.slowAnswerMs)
                TonariumLog::write ("Scan: slow plugin (" + seconds1 (elapsedMs) + " s): " + file);
        }
        else if (! stopRequested)
        {
            TonariumLog::write ("Scan: failed after " + seconds1 (elapsedMs) + " s (" + reason + "): " + file);

            if (isRetry)
                TonariumLog::write ("Scan: RETRY failed again -- re-blacklisting: " + file);

            {
                // There is no pedalRemove on this path: the name stays in the pedal file, where a
                // later read finds it.
                const std::lock_guard<std::mutex> sl (pedalLock);
                failedFiles.addIfNotAlreadyThere (file);
            }

            // This leaves helper null, so the lane's next item starts a fresh process.
            givenUp = std::move (helper);
        }

        ++doneCount;
        // givenUp is null when the helper is kept for the next item, so retire has to accept null.
        WorkerReaper::retire (std::move (givenUp));
    }

    WorkerReaper::retire (std::move (helper));
    setLaneRecord (lane, {}, scanClockMs());

    // Each increment yields a different value, so exactly one lane, the last, sets the flag, and
    // by then every lane has cleared its record.
    if (++lanesFinished == laneCount)
        finished = true;
}
