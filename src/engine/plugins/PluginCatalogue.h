#pragma once

#include "engine/plugins/PluginFolderWalk.h"
#include "engine/plugins/PluginScanController.h"
#include "engine/plugins/PluginScanMode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** The plug-in catalogue: the formats the host knows, the list of known plug-ins with its cache
    (pluginList.xml) and the scan that fills it, run in helper processes by lanes (or in this
    process when the helper is missing). A plug-in that takes a scan down is named in the crash
    guard file (deadMansPedal.txt) and skipped by the next fast scan.

    Everything runs on the message thread, except getAvailableInstruments and the look through
    the plug-in folders that starts a scan: that runs on a thread of its own, since a folder may
    hold anything, and hands its candidates back to the message thread.
*/
class PluginCatalogue final : private juce::Timer,
                              private juce::AsyncUpdater
{
public:
    using ScanMode = PluginScanMode;

    PluginCatalogue() = default;

    /** Stops a running scan (joining its lanes, or cancelling and joining the look through the
        folders) and keeps what it found, marked incomplete. */
    ~PluginCatalogue() override;

    //==============================================================================================
    // Callbacks, assigned by the main window; each runs on the message thread and only when set.
    std::function<void (int done, int total, const juce::String& inFlight)> onScanProgress;
    std::function<void()> onScanFinished;

    //==============================================================================================
    // The catalogue and its scan. [[ message_thread ]] unless noted.

    /** The processor's construction steps: registers the VST3 format (Audio
        Units do not exist on this platform), installs an OutOfProcessScanner as the list's custom
        scanner, notes whether the helper exists as a file and reads the cache. */
    void setUp (const juce::File& helper = defaultHelperExecutable());

    /** "TonariumPluginScanner" beside the running executable. */
    static juce::File defaultHelperExecutable();

    /** Starts a scan unless one runs; see ScanMode. Returns at once: the folders are looked
        through on a thread of their own, and the scan goes on from there on the message thread. */
    void startScan (ScanMode mode);

    /** Writes pluginList.xml with tonariumScanCompleted = completed. */
    void savePluginListCache (bool completed);

    /** Reads pluginList.xml into the list; the processor's constructor calls it once. */
    void loadPluginListCache();

    juce::File getPluginListCacheFile() const;

    /** The instruments the menus offer: one entry per name, VST3 preferred. [[ any_thread ]] */
    juce::Array<juce::PluginDescription> getAvailableInstruments() const;

    /** Whether a scan found this plug-in: the same format, file and id. [[ any_thread ]] */
    bool knows (const juce::PluginDescription& description) const;

    /** True from startScan until the scan ends, the look through the folders included. */
    bool isScanInProgress() const noexcept { return scanInProgress || folderSearch.joinable(); }

    /** Entries of the plug-in folders the last scan passed over and logged: folders reached
        twice or too deep, module information it would not read. */
    int getLastScanSkippedCount() const noexcept { return lastScanSkippedCount; }

    /** The in-flight text of the progress report for lanes (file, start ms) at `nowMs`. */
    static juce::String describeInFlight (const std::vector<PluginScanController::InFlight>& lanes, double nowMs);

    /** Lanes for a number of physical cores: 2 below 4, P - 2 up to 7, 6 from 8. */
    static int laneCountForCores (int physicalCores);

    //==============================================================================================
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;

    /** Whether the helper program exists; the processor sets it with helperExecutable. */
    bool helperAvailable = false;
    juce::File helperExecutable;

    /** Budgets and time-outs of lane scans; tests shorten them. */
    PluginScanController::Settings scanSettings;

    /** Where scans look; empty means each format's default locations. */
    juce::FileSearchPath searchPathOverride;

    /** Lanes of a scan; 0 means from the number of physical cores. */
    int laneCountOverride = 0;

    bool scanCompleted = false;

private:
    /** What the look through the folders hands back: each format's candidates, pre-filtered. */
    struct Candidates
    {
        std::vector<std::pair<juce::AudioPluginFormat*, juce::StringArray>> files;
        int skippedAsNonInstruments = 0;
        std::vector<PluginFolderWalk::Skipped> skipped;
    };

    static Candidates findCandidates (const std::vector<std::pair<juce::AudioPluginFormat*, juce::FileSearchPath>>& searches,
                                      ScanMode mode,
                                      const std::atomic<bool>& cancelled);
    void handleAsyncUpdate() override;
    void continueScan (Candidates found);
    void stopFolderSearch();

    void timerCallback() override;
    void tickLaneScan();
    void tickInProcessScan();

    bool scanInProgress = false;
    std::atomic<int> scanTotal { 0 };
    int scanCachedCount = 0;
    int scanSkippedCount = 0;
    double scanStartMs = 0, lastProgressLogMs = 0, lastCacheSaveMs = 0;
    juce::File pedalFile;
    std::unique_ptr<PluginScanController> scanController;
    std::vector<ScanWorkItem> inProcessItems;
    int inProcessIndex = 0;

    // The look through the folders: the mode and retry list wait with the message thread, the
    // candidates are written by the search thread before it posts, and read after it is joined.
    ScanMode searchMode = ScanMode::Fast;
    juce::StringArray retryList;
    Candidates searchResult;
    std::atomic<bool> searchCancelled { false };
    std::thread folderSearch;
    int lastScanSkippedCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCatalogue)
};
