#pragma once

#include "engine/plugins/PluginScanController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The hosted VST3 instrument, and the plug-in catalogue with its out-of-process scan.

    Loading is asynchronous and superseded loads are discarded by generation number. A crash
    guard file (loadingPlugin.txt) names the plug-in being created, so that a plug-in that brought
    the program down while it was created is skipped once at the next attempt.

    The audio callback reaches the instance only through renderBlock, which try-locks instanceLock
    and leaves the plug-in out of a block when the lock is busy. Everything else runs on the
    message thread.
*/
class ExternalInstrument final : private juce::Timer
{
public:
    enum class ScanMode
    {
        Fast = 0,
        Thorough = 1
    };

    ExternalInstrument();
    ~ExternalInstrument() override;

    //==============================================================================================
    // Callbacks, assigned by the main window; each runs on the message thread and only when set.
    std::function<void (int done, int total, const juce::String& inFlight)> onScanProgress;
    std::function<void()> onScanFinished;
    std::function<void()> onPluginLoaded;
    std::function<void (const juce::String& message)> onPluginError;
    std::function<void()> onBeforePluginUnload;

    //==============================================================================================
    // The instance. [[ message_thread ]]

    /** Releases the current plug-in and starts creating the described one; the outcome arrives
        later through onPluginLoaded or onPluginError. */
    void loadPlugin (const juce::PluginDescription& description);

    /** Recreates the plug-in an "ExternalInstrument" element describes and gives it the saved
        state. An element without a usable description changes nothing. */
    void restoreFromStateXml (const juce::XmlElement& state, double newSampleRate, int newBlockSize);

    /** The "ExternalInstrument" element: the plug-in's description and state; empty without one. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Releases the current plug-in, if any. */
    void unload();

    bool isPluginLoaded() const;
    juce::String getPluginName() const;

    /** loadingPlugin.txt in the application folder (created on every call). */
    juce::File getLoadingPedalFile() const;

    /** Asks for stereo in and out, else no input and stereo out, whatever the plug-in answers. */
    void setupPluginBuses (juce::AudioPluginInstance& plugin);

    /** The device's rate and block size: sizes the channel adapter and re-prepares a loaded
        instance. [[ message_thread ]], with audio processing stopped. */
    void prepareToPlay (double newSampleRate, int newBlockSize);
    void releaseResources();

    /** [[ audio_thread ]] Plays the instance into buffer with the block's MIDI, adapting its
        channel count to the buffer's. Returns false, leaving buffer untouched, when the lock is
        busy or nothing is loaded. Never waits and allocates nothing once prepared. */
    bool renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    /** The lock renderBlock try-locks: whoever holds it keeps the plug-in out of the audio. */
    const juce::CriticalSection& getInstanceLock() const noexcept { return instanceLock; }

    //==============================================================================================
    // The catalogue and its scan. [[ message_thread ]] unless noted.

    /** The processor's construction steps for the catalogue: registers the VST3 format (Audio
        Units do not exist on this platform), installs an OutOfProcessScanner as the list's custom
        scanner, notes whether the helper exists as a file and reads the cache. */
    void setUpCatalogue (const juce::File& helper = defaultHelperExecutable());

    /** "TonariumPluginScanner" beside the running executable. */
    static juce::File defaultHelperExecutable();

    /** Starts a scan unless one runs; see ScanMode. */
    void startScan (ScanMode mode);

    /** Writes pluginList.xml with tonariumScanCompleted = completed. */
    void savePluginListCache (bool completed);

    /** Reads pluginList.xml into the list; the processor's constructor calls it once. */
    void loadPluginListCache();

    juce::File getPluginListCacheFile() const;

    /** The instruments the menus offer: one entry per name, VST3 preferred. [[ any_thread ]] */
    juce::Array<juce::PluginDescription> getAvailableInstruments() const;

    bool isScanInProgress() const noexcept { return scanInProgress; }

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
    void timerCallback() override;
    static int adapterChannelsFor (const juce::AudioPluginInstance& plugin);
    bool renderLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n, int channels); // [[ audio_thread ]], lock held
    void tickLaneScan();
    void tickInProcessScan();
    void finishCreation (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error, int token, const juce::String& name, const juce::MemoryBlock* savedState);
    bool crashGuardBlocks (const juce::String& name);
    void writePedal (const juce::String& name, int token);
    void deletePedalIfOwnedBy (const juce::String& name, int token);
    void startCreation (const juce::PluginDescription& description, std::unique_ptr<juce::MemoryBlock> savedState);

    mutable juce::CriticalSection instanceLock;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double sampleRate = 44100.0;
    int blockSize = 512;

    bool scanInProgress = false;
    std::atomic<int> scanTotal { 0 };
    int scanCachedCount = 0;
    int scanSkippedCount = 0;
    double scanStartMs = 0, lastProgressLogMs = 0, lastCacheSaveMs = 0;
    juce::File pedalFile;
    std::unique_ptr<PluginScanController> scanController;
    std::vector<ScanWorkItem> inProcessItems;
    int inProcessIndex = 0;

    std::atomic<int> loadGeneration { 0 };
    int lastPedalToken = -1; // generation this object last wrote into the crash guard
    int pluginOutputChannels = 0;
    int pluginAdapterChannels = 0; // what its processBlock needs: the larger of inputs and outputs
    juce::AudioBuffer<float> adapterBuffer;
    int adapterChannelCapacity = 0;
    int adapterFrameCapacity = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalInstrument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalInstrument)
};
