/*
 * Keeps the list of known plug-ins, stores it as an XML cache and renews it by scanning. startScan
 * sends a thread through the plug-in folders; handleAsyncUpdate joins it and continueScan sorts
 * its candidates into cached, blacklisted and still to load. A timer then either watches the lanes
 * of a PluginScanController or, without a helper, scans one file per tick itself. setUp has to
 * come before the first scan, because it adds the format and settles whether there is a helper.
 * Both kinds of scan save the list as incomplete along the way, and their end is reported through
 * onScanFinished.
 */
#include "engine/plugins/PluginCatalogue.h"

#include "engine/plugins/OutOfProcessScanner.h"

#include "base/AppPaths.h"
#include "base/SafeXml.h"
#include "base/SavedFile.h"
#include "base/SettingText.h"
#include "base/TonariumLog.h"

#include <utility>

namespace
{
constexpr int kLaneTimerMs = 100;
// Here the timer callback does the scanning itself, so it comes back almost at once; the lane
// timer above only watches work done elsewhere.
constexpr int kInProcessTimerMs = 1;
constexpr double kProgressLogIntervalMs = 5000;
constexpr double kCacheSaveIntervalMs = 2000;
constexpr int kInFlightShown = 2;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Lines naming what the look through the folders passed over; the rest is counted. */
constexpr int kSkippedLogLines = 20;

/** Instruments only, by the format's own cheap evidence; a file that says nothing usable stays a
    candidate. */
bool passesInstrumentFilter (const juce::String& formatName, const juce::String& fileOrIdentifier, std::vector<PluginFolderWalk::Skipped>& skipped)
{
    // The identifier's text states the kind, so no file is opened: "AudioUnit:Synths/..." passes,
    // "AudioUnit:Effects/..." does not.
    if (formatName == "AudioUnit")
        return fileOrIdentifier.startsWith ("AudioUnit:Synths/");

    if (formatName == "VST3")
        return PluginFolderWalk::vst3MightBeInstrument (fileOrIdentifier, skipped);

    return true;
}
} // namespace

PluginCatalogue::~PluginCatalogue()
{
    TonariumLog::ScopedTeardownTimer teardown ("pluginCatalogue", 100);
    // Goes first, because the search thread writes into this object and its pending update could
    // still begin a scan.
    stopFolderSearch();
    stopTimer();
    const bool wasScanning = scanInProgress;
    scanController.reset(); // stops and joins the lanes

    // Saved after the lanes are joined, so the file holds the list as they left it, marked
    // incomplete because the scan was cut short.
    if (wasScanning)
        savePluginListCache (false);
}

// Gives 2 to 6 lanes: fewer than 4 cores give 2, 4 cores also 2, 6 cores 4, 7 cores 5, and from 8
// cores on it stays at 6.
int PluginCatalogue::laneCountForCores (int physicalCores)
{
    if (physicalCores < 4)
        return 2;

    return physicalCores < 8 ? physicalCores - 2 : 6;
}

// Lanes without a file are left out and seconds are cut, not rounded. Lanes busy with B.vst3 for
// 12900 ms, A.vst3 for 3000 ms and C.vst3 for 500 ms give "A.vst3 (3 s), B.vst3 (12 s), +1 more".
juce::String PluginCatalogue::describeInFlight (const std::vector<PluginScanController::InFlight>& lanes, double now)
{
    juce::StringArray texts;

    for (const auto& lane : lanes)
        if (lane.file.isNotEmpty())
            texts.add (juce::File (lane.file).getFileName() + " (" + juce::String ((juce::int64) ((now - lane.startMs) / 1000.0))
                       + " s)");

    // Sorted before the cut, so which names are shown does not depend on the order of the lanes.
    texts.sort (false);
    const int count = texts.size();

    if (count > kInFlightShown)
    {
        // The second argument is a number of elements, not an end index; asking for more than are
        // left simply removes the rest.
        texts.removeRange (kInFlightShown, count);
        texts.add ("+" + juce::String (count - kInFlightShown) + " more");
    }

    return texts.joinIntoString (", ");
}

//==================================================================================================
juce::File PluginCatalogue::defaultHelperExecutable()
{
    return AppPaths::executableFolder().getChildFile ("TonariumPluginScanner");
}

void PluginCatalogue::setUp (const juce::File& helper)
{
    formatManager.addFormat (new juce::VST3PluginFormat());

    helperExecutable = helper;
    // Settled once here: a helper file that appears or vanishes later does not change how scans
    // run until setUp is called again.
    helperAvailable = helper.existsAsFile();
    knownPluginList.setCustomScanner (std::make_unique<OutOfProcessScanner> (helper, helperAvailable));
    loadPluginListCache();
}

juce::File PluginCatalogue::getPluginListCacheFile() const
{
    return AppPaths::appDataFolder().getChildFile ("pluginList.xml");
}

// Writes the whole list, types and blacklist, together with a mark telling a finished scan from an
// interrupted one. loadPluginListCache reads the mark back into scanCompleted at the next start.
void PluginCatalogue::savePluginListCache (bool completed)
{
    auto root = knownPluginList.createXml(); // types under the list's lock, then the blacklist

    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");

    root->setAttribute ("tonariumScanCompleted", completed ? 1 : 0);
    scanCompleted = completed;
    // The outcome of the write is not acted on: the list in memory and scanCompleted stand as they
    // are even when the file could not be written.
    juce::ignoreUnused (SavedFile::writeText (getPluginListCacheFile(), root->toString(), "Scan"));
}

void PluginCatalogue::loadPluginListCache()
{
    // Set before the early returns, so a missing or unreadable cache counts as no completed scan.
    scanCompleted = false;
    const auto file = getPluginListCacheFile();

    if (! file.existsAsFile())
        return;

    const auto root = SafeXml::parse (file);

    if (root == nullptr)
        return;

    // Cleared only after the file could be parsed; an unreadable cache leaves the list as it was.
    knownPluginList.clear();
    knownPluginList.clearBlacklistedFiles();

    if (root->getTagName().equalsIgnoreCase ("KNOWNPLUGINS"))
    {
        for (const auto* child : root->getChildIterator())
        {
            // Blacklist entries are siblings of the plug-in descriptions under the same root, so
            // they are picked out by tag before the rest is read as descriptions.
            if (child->getTagName().equalsIgnoreCase ("BLACKLISTED"))
            {
                knownPluginList.addToBlacklist (child->getStringAttribute ("id"));
                continue;
            }

            juce::PluginDescription type;

            if (type.loadFromXml (*child))
                knownPluginList.addType (type);
        }
    }

    // A cache without the mark counts as coming from a completed scan.
    scanCompleted = SettingText::readBool (*root, "tonariumScanCompleted", true);
}

// One file can hold several plug-ins, so format and file are not enough and the id has to match
// too. The name is not compared. ExternalInstrument refuses to create whatever this does not find.
bool PluginCatalogue::knows (const juce::PluginDescription& description) const
{
    const auto types = knownPluginList.getTypes();
    return std::any_of (types.begin(), types.end(), [&description] (const juce::PluginDescription& known)
                        { return known.pluginFormatName == description.pluginFormatName
                                 && known.fileOrIdentifier == description.fileOrIdentifier
                                 && known.uniqueId == description.uniqueId; });
}

// Lists each instrument name once. When a name comes up again, a VST3 takes over the place of the
// earlier entry and other formats are dropped: an Audio Unit "Keys" followed by a VST3 "Keys"
// leaves the VST3 at the first one's position.
juce::Array<juce::PluginDescription> PluginCatalogue::getAvailableInstruments() const
{
    const auto types = knownPluginList.getTypes();
    juce::Array<juce::PluginDescription> result;

    for (const auto& type : types)
    {
        if (! type.isInstrument)
            continue;

        int existing = -1;

        for (int i = 0; i < result.size(); ++i)
            if (result.getReference (i).name == type.name)
                existing = i;

        if (existing < 0)
            result.add (type);
        else if (type.pluginFormatName == "VST3")
            result.setUnchecked (existing, type);
    }

    return result;
}

//==================================================================================================
void PluginCatalogue::startScan (ScanMode mode)
{
    if (isScanInProgress())
        return;

    pedalFile = AppPaths::appDataFolder().getChildFile ("deadMansPedal.txt");

    // Collected before the branches below, because a thorough scan empties both sources. The
    // controller later gives the files named here a longer budget.
    retryList = knownPluginList.getBlacklistedFiles();
    for (const auto& entry : PluginScanController::readPedalFile (pedalFile))
        retryList.addIfNotAlreadyThere (entry);

    if (mode == ScanMode::Thorough)
    {
        knownPluginList.clearBlacklistedFiles();
        pedalFile.deleteFile();
    }
    else
    {
        // A name still in the pedal file belongs to a scan that did not come to its end. On the
        // blacklist, it is left out by continueScan.
        for (const auto& entry : PluginScanController::readPedalFile (pedalFile))
            knownPluginList.addToBlacklist (entry);
    }

    scanCachedCount = 0;
    scanSkippedCount = 0;
    // Kept in a member because continueScan runs from a later message, long after this call's
    // argument is gone.
    searchMode = mode;

    std::vector<std::pair<juce::AudioPluginFormat*, juce::FileSearchPath>> searches;
    // An override with at least one path replaces the default folders of every format.
    for (auto* format : formatManager.getFormats())
        searches.emplace_back (format, searchPathOverride.getNumPaths() > 0 ? searchPathOverride : format->getDefaultLocationsToSearch());

    // A folder may hold anything (FIFOs, devices, links back to itself): the message thread never
    // waits on it. The thread ends once it has posted its candidates; the destructor cancels it.
    searchCancelled = false;
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // search must have been joined by now, in handleAsyncUpdate or stopFolderSearch.
    folderSearch = std::thread ([this, searches = std::move (searches), mode]
                                {
                                    juce::Thread::setCurrentThreadName ("Tonarium Walk"); // 15 bytes is all Linux keeps
                                    // Stored before the update is posted. handleAsyncUpdate joins
                                    // this thread before it reads the result, which is why no lock
                                    // guards it.
                                    searchResult = findCandidates (searches, mode, searchCancelled);
                                    triggerAsyncUpdate(); });
}

// Runs on the search thread and works from its arguments alone, so it shares nothing with the
// message thread but the formats and the cancel flag. Files are kept grouped by format, because
// the later steps need the format to check or load them.
PluginCatalogue::Candidates PluginCatalogue::findCandidates (const std::vector<std::pair<juce::AudioPluginFormat*, juce::FileSearchPath>>& searches,
                                                             ScanMode mode,
                                                             const std::atomic<bool>& cancelled)
{
    Candidates result;

    for (const auto& [format, paths] : searches)
    {
        juce::StringArray files;

        if (format->getName() == "VST3")
        {
            auto found = PluginFolderWalk::findFiles (*format, paths, cancelled);
            files = std::move (found.files);
            result.skipped.insert (result.skipped.end(), found.skipped.begin(), found.skipped.end());
        }
        else
        {
            // The flags ask for subfolders to be searched and for plug-ins that need asynchronous
            // creation to be left out.
            files = format->searchPathsForPlugins (paths, true, false);
        }

        juce::StringArray kept;

        for (const auto& file : files)
        {
            // The result is incomplete here, but it goes no further: stopFolderSearch drops the
            // pending update after setting the flag.
            if (cancelled.load())
                return result;

            // The filter runs in fast mode only; a thorough scan keeps all files found, effects
            // included.
            if (mode == ScanMode::Fast && ! passesInstrumentFilter (format->getName(), file, result.skipped))
                ++result.skippedAsNonInstruments;
            else
                kept.add (file);
        }

        result.files.emplace_back (format, std::move (kept));
    }

    return result;
}

void PluginCatalogue::stopFolderSearch()
{
    searchCancelled = true;

    if (folderSearch.joinable())
        folderSearch.join();

    // Has to follow the join: the thread may post its update right up to its end, and one posted
    // after an earlier cancel would still be delivered.
    cancelPendingUpdate();
}

void PluginCatalogue::handleAsyncUpdate()
{
    // Without a thread to join there is no new result, and joining would throw.
    if (! folderSearch.joinable())
        return;

    folderSearch.join(); // it has posted its last word
    continueScan (std::move (searchResult));
}

void PluginCatalogue::continueScan (Candidates found)
{
    const int skippedShown = juce::jmin ((int) found.skipped.size(), kSkippedLogLines);

    for (int i = 0; i < skippedShown; ++i)
        TonariumLog::write ("Scan: skipped " + found.skipped[(size_t) i].path + " -- " + found.skipped[(size_t) i].reason);

    if ((int) found.skipped.size() > skippedShown)
        TonariumLog::write ("Scan: skipped " + juce::String ((int) found.skipped.size() - skippedShown) + " more entries of the plug-in folders");

    // Two different counts: this one is for entries passed over with a reason, the next for files
    // the fast mode's filter turned down as no instruments.
    lastScanSkippedCount = (int) found.skipped.size();
    scanSkippedCount = found.skippedAsNonInstruments;
    const auto mode = searchMode;
    std::vector<ScanWorkItem> work;

    for (const auto& [format, files] : found.files)
    {
        for (const auto& file : files)
        {
            bool known = false, needsRescan = false;

            for (const auto& type : knownPluginList.getTypes()) // a copy taken under the list's lock
            {
                if (type.fileOrIdentifier == file)
                {
                    known = true;
                    // A file can stand for several types, so the loop goes on after a match: if
                    // one of three is out of date, the whole file is loaded again.
                    needsRescan = needsRescan || format->pluginNeedsRescanning (type);
                }
            }

            if (known && ! needsRescan)
            {
                ++scanCachedCount;
                continue;
            }

            // A thorough scan has emptied the blacklist in startScan, so only the fast one needs
            // to look. Files left out here are in none of the logged counts.
            if (mode == ScanMode::Fast && knownPluginList.getBlacklistedFiles().contains (file))
                continue;

            work.push_back ({ format, file });
        }
    }

    scanTotal = (int) work.size();

    // With nothing to load, neither timer nor controller is started, so the scan has to be saved
    // as complete and reported as finished right here.
    if (work.empty())
    {
        savePluginListCache (true);

        if (onScanFinished)
            onScanFinished();

        return;
    }

    scanInProgress = true;
    // All three clocks start together, so the first interim save is due after 2 seconds and the
    // first progress line after 5, not on the first tick.
    scanStartMs = lastProgressLogMs = lastCacheSaveMs = nowMs();
    const auto counts = juce::String (scanTotal.load()) + " to load, " + juce::String (scanCachedCount) + " cached, "
                        + juce::String (scanSkippedCount) + " skipped as non-instruments";

    if (helperAvailable)
    {
        const int lanes = laneCountOverride > 0 ? laneCountOverride
                                                : laneCountForCores (juce::SystemStats::getNumPhysicalCpus());
        TonariumLog::write (juce::String ("Scan started (") + (mode == ScanMode::Thorough ? "thorough" : "fast") + "): "
                            + counts + ", " + juce::String (lanes) + " lanes");

        int retries = 0;
        // Counted for the log, and before the list is moved into the controller below.
        for (const auto& item : work)
            if (retryList.contains (item.fileOrIdentifier))
                ++retries;

        if (retries > 0)
            TonariumLog::write ("Scan: " + juce::String (retries) + " of these failed before -- giving them a longer "
                                + juce::String (scanSettings.retryBudgetMs / 1000)
                                + " s budget, since a previous timeout usually means a big sample instrument was starved rather than broken.");

        auto controller = std::make_unique<PluginScanController> (knownPluginList, helperExecutable, pedalFile, std::move (work), std::exchange (retryList, {}), scanSettings);
        std::swap (scanController, controller);
        controller.reset(); // one left from an earlier scan goes after its replacement
        scanController->start (lanes);
        startTimer (kLaneTimerMs);
    }
    else
    {
        TonariumLog::write ("Scan started (in-process fallback, no helper): " + counts);
        inProcessItems = std::move (work);
        inProcessIndex = 0;
        startTimer (kInProcessTimerMs);
    }
}

void PluginCatalogue::timerCallback()
{
    // A tick that comes when no scan is running only switches the timer off.
    if (! scanInProgress)
    {
        stopTimer();
        return;
    }

    // The controller's presence tells the two kinds of scan apart, so it must be null during an
    // in-process scan; tickLaneScan resets it when its scan ends.
    if (scanController != nullptr)
        tickLaneScan();
    else
        tickInProcessScan();
}

// Reports on the lanes from the message thread and, once they are finished, turns their failures
// into blacklist entries and closes the scan. The files themselves are not loaded here.
void PluginCatalogue::tickLaneScan()
{
    const int done = scanController->getDoneCount();
    const double now = nowMs();
    const auto inFlight = describeInFlight (scanController->getInFlight(), now);
    const int total = scanTotal.load();

    if (onScanProgress)
        onScanProgress (done, total, inFlight);

    if (now - lastProgressLogMs > kProgressLogIntervalMs)
    {
        lastProgressLogMs = now;
        TonariumLog::write ("Scan: still running -- " + juce::String (done) + "/" + juce::String (total)
                            + " done; in flight: " + (inFlight.isEmpty() ? juce::String ("(nothing)") : inFlight));
    }

    if (scanController->isFinished())
    {
        const auto failed = scanController->getFailedFiles();
        const bool broken = scanController->isHelperBroken();

        // A helper that cannot be launched says nothing about the files, so none is blacklisted,
        // and the list is saved as incomplete further down.
        if (broken)
            TonariumLog::write ("Scan: scanner helper failed to launch -- aborting scan without blacklisting anything. "
                                "Check that TonariumPluginScanner is present next to the app executable and is signed.");
        else
            for (const auto& file : failed)
                knownPluginList.addToBlacklist (file);

        // The scan's state is cleared before the callbacks below run, so they already find it
        // ended.
        scanController.reset();
        scanInProgress = false;
        stopTimer();

        TonariumLog::write ("Scan finished in " + juce::String ((now - scanStartMs) / 1000.0, 1) + " s: " + juce::String (done)
                            + "/" + juce::String (total) + " processed, " + juce::String (failed.size()) + " failed, "
                            + juce::String (getAvailableInstruments().size()) + " instruments available");
        savePluginListCache (! broken);

        // Reports the full total whatever the count was, so a progress display reaches its end
        // after an aborted scan too.
        if (onScanProgress)
            onScanProgress (total, total, {});

        if (onScanFinished)
            onScanFinished();

        return;
    }

    if (now - lastCacheSaveMs > kCacheSaveIntervalMs)
    {
        lastCacheSaveMs = now;
        // Marked incomplete while lanes still run: if the program ends now, the file keeps the
        // results so far but does not pass for a finished scan.
        savePluginListCache (false);
    }
}

// Loads one file per tick on the message thread, so other messages get their turn between two
// files but not during one.
void PluginCatalogue::tickInProcessScan()
{
    if (inProcessIndex >= (int) inProcessItems.size())
    {
        inProcessItems.clear();
        scanInProgress = false;
        stopTimer();
        TonariumLog::write ("Scan finished in " + juce::String ((nowMs() - scanStartMs) / 1000.0, 1) + " s (in-process): "
                            + juce::String (getAvailableInstruments().size()) + " instruments available");
        savePluginListCache (true);

        if (onScanFinished)
            onScanFinished();

        return;
    }

    // The index moves on at once, so from here it equals the number of files taken, which is what
    // the progress call at the end reports.
    const auto item = inProcessItems[(size_t) inProcessIndex++];
    const auto& file = item.fileOrIdentifier;

    // Named in the pedal while it is scanned: if it takes the program down, the next scan skips it.
    auto entries = PluginScanController::readPedalFile (pedalFile);
    // Taken out before it is added, so a file left over from an earlier run stands in the pedal
    // once.
    entries.removeString (file, false);
    entries.add (file);
    PluginScanController::writePedalFile (pedalFile, entries);

    juce::OwnedArray<juce::PluginDescription> found;

    try
    {
        if (item.format != nullptr)
            item.format->findAllTypesForFile (found, file);
    }
    catch (...)
    {
        // An exception counts as a file without plug-ins: what was found before it is thrown away,
        // the file is not blacklisted, and the scan goes on with the next one.
        found.clear();
    }

    for (const auto* type : found)
        knownPluginList.addType (*type);

    // Reached only when the program survived the file. Otherwise the name stays behind, and the
    // next startScan blacklists it in fast mode or clears it for another try in thorough mode.
    entries.removeString (file, false);
    PluginScanController::writePedalFile (pedalFile, entries);

    const double now = nowMs();

    if (now - lastCacheSaveMs > kCacheSaveIntervalMs)
    {
        lastCacheSaveMs = now;
        savePluginListCache (false);
    }

    if (onScanProgress)
        onScanProgress (inProcessIndex, scanTotal.load(), {});
}
