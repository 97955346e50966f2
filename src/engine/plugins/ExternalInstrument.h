#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/plugins/PluginCatalogue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The hosted VST3 instrument. Instances come from the plug-in catalogue's format manager,
    which outlives this object.

    Creating a plug-in runs code from its file, and the descriptions asked for come from files
    users share (layouts, settings): only a plug-in the catalogue's scans found is ever created.
    Every load and restore passes that one check before anything else happens; a refused one
    leaves the current plug-in as it is and says which plug-in was not loaded and why.

    Loading is asynchronous and superseded loads are discarded by generation number. A crash
    guard file (loadingPlugin.txt) names the plug-in being created, so that a plug-in that brought
    the program down while it was created is skipped once at the next attempt.

    The audio callback reaches the instance only through renderBlock, which try-locks instanceLock
    and leaves the plug-in out of a block when the lock is busy. Everything else runs on the
    message thread.
*/
class ExternalInstrument final
{
public:
    explicit ExternalInstrument (PluginCatalogue& scanned);
    ~ExternalInstrument();

    //==============================================================================================
    // Callbacks, assigned by the main window; each runs on the message thread and only when set.
    std::function<void()> onPluginLoaded;
    std::function<void (const juce::String& message)> onPluginError;
    std::function<void()> onBeforePluginUnload;

    //==============================================================================================
    // The instance. [[ message_thread ]]

    /** Releases the current plug-in and starts creating the described one; the outcome arrives
        later through onPluginLoaded or onPluginError. A plug-in no scan found is refused at once
        and the current one stays. */
    void loadPlugin (const juce::PluginDescription& description);

    /** Recreates the plug-in an "ExternalInstrument" element describes and gives it the saved
        state. An element without a usable description, or naming a plug-in no scan found,
        changes nothing. */
    void restoreFromStateXml (const juce::XmlElement& state, double newSampleRate, int newBlockSize);

    /** Whether a plug-in may be created: a scan found it (the same format, file and id). */
    bool isScanned (const juce::PluginDescription& description) const;

    /** The "ExternalInstrument" element: the plug-in's description and state; empty without one. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Releases the current plug-in, if any. */
    void unload();

    bool isPluginLoaded() const;
    juce::String getPluginName() const;

    /** The loaded plug-in's description; an empty one while nothing is loaded. */
    juce::PluginDescription getLoadedDescription() const;

    /** The loaded plug-in's own editor, made active; null without a plug-in or an editor. The
        caller owns it and must delete it before the plug-in is unloaded. */
    juce::AudioProcessorEditor* createEditor();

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

private:
    static int adapterChannelsFor (const juce::AudioPluginInstance& plugin);
    bool renderLocked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int n, int channels); // [[ audio_thread ]], lock held
    void finishCreation (std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error, int token, const juce::String& name, const juce::MemoryBlock* savedState);
    bool crashGuardBlocks (const juce::String& name);
    void writePedal (const juce::String& name, int token);
    void deletePedalIfOwnedBy (const juce::String& name, int token);
    void create (const juce::PluginDescription& description, std::unique_ptr<juce::MemoryBlock> savedState);

    PluginCatalogue& catalogue;
    mutable juce::CriticalSection instanceLock;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double sampleRate = 44100.0;
    int blockSize = 512;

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
