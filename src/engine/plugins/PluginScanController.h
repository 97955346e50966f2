#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

/** One file to scan: the format that found it (owned by the format manager, which outlives every
    scan) and the file or identifier as the format returned it. */
struct ScanWorkItem
{
    juce::AudioPluginFormat* format = nullptr;
    juce::String fileOrIdentifier;
};

/** Runs one plug-in scan over a fixed work list on a fixed number of lanes. Each lane is a thread
    that asks its own scanner helper process to scan one file at a time within a budget, adds the
    types found to the known list and keeps the dead-man's pedal file (deadMansPedal.txt) up to
    date, so that a file which brings a helper down is known at the next scan. A helper whose file
    failed goes to the WorkerReaper and the lane starts a fresh one.

    Built, started and destroyed on the message thread; the owner's timer reads the counters.
*/
class PluginScanController
{
public:
    /** Budgets and time-outs; tests shorten them so that hangs take seconds. */
    struct Settings
    {
        int budgetMs = 30000;      // per file, from the moment the lane takes it
        int retryBudgetMs = 90000; // for files that failed before
        int helperExtraMs = 1500;  // added to the budget the helper's own watchdog gets
        int connectionTimeoutMs = 8000;
        int slowAnswerMs = 5000; // answers slower than this are logged
    };

    struct InFlight
    {
        juce::String file; // empty while the lane is idle
        double startMs = 0;
    };

    PluginScanController (juce::KnownPluginList& list, const juce::File& helper, const juce::File& pedal, std::vector<ScanWorkItem> workItems, juce::StringArray filesThatFailedBefore, Settings settings);

    /** Stops the lanes (each leaves within one wait slice) and joins them. Files in flight stay in
        the pedal file; nothing is recorded for them. */
    ~PluginScanController();

    /** Starts max(1, lanes) lane threads. */
    void start (int lanes);

    /** Removes every entry equal to file from the pedal list and rewrites the pedal file. */
    void pedalRemove (const juce::String& file);

    int getDoneCount() const noexcept { return doneCount.load(); }
    bool isFinished() const noexcept { return finished.load(); }
    bool isHelperBroken() const noexcept { return helperBroken.load(); }
    int getLaneCount() const noexcept { return laneCount; }
    std::vector<InFlight> getInFlight() const;

    /** Files whose scan failed in this run; complete once isFinished(). */
    juce::StringArray getFailedFiles() const;

    /** Far more than the paths of every plug-in a machine holds. */
    static constexpr juce::int64 kMaxPedalBytes = 1 << 20;

    /** Pedal file entries: read as UTF-8 or UTF-16 with a byte-order mark, split at any line end,
        blank lines dropped. Anything but a regular file of at most kMaxPedalBytes reads as none. */
    static juce::StringArray readPedalFile (const juce::File& file);

    /** Rewrites the pedal file whole: UTF-16 LE with a byte-order mark, CR LF between entries. */
    static void writePedalFile (const juce::File& file, const juce::StringArray& entries);

private:
    void laneMain (int lane);
    void setLaneRecord (int lane, const juce::String& file, double startMs);
    void rewritePedalLocked();

    juce::KnownPluginList* knownList;
    juce::File helperExecutable;
    juce::File pedalFile;
    std::vector<ScanWorkItem> items;
    int totalItems;
    juce::StringArray retryList;
    Settings settings;

    mutable std::mutex inFlightLock;
    std::vector<InFlight> inFlight;
    std::atomic<size_t> nextItem { 0 };
    std::atomic<int> doneCount { 0 };
    std::atomic<int> lanesFinished { 0 };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> helperBroken { false };
    int laneCount = 0;

    mutable std::mutex pedalLock;
    juce::StringArray pedalEntries;
    juce::StringArray failedFiles;

    std::vector<std::thread> lanes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanController)
};
