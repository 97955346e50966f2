#pragma once

#include "engine/plugins/PluginScanMode.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class AudioPluginAudioProcessor;

/** The hosted instrument, the plug-in catalogue and its scans. Handed out by the processor, which
    outlives it. [[ message_thread ]]
*/
class PluginsService
{
public:
    explicit PluginsService (AudioPluginAudioProcessor& owner) noexcept
        : processor (owner)
    {
    }

    /** What the window hears of scans and of the hosted plug-in, on the message thread. */
    struct Events
    {
        std::function<void (int done, int total, const juce::String& inFlight)> scanProgress;
        std::function<void()> scanFinished;
        std::function<void()> loaded;
        std::function<void (const juce::String& message)> error;
        /** Before the plug-in goes: its editor must close first. */
        std::function<void()> beforeUnload;
    };

    /** Replaces the listeners; empty events stop them. */
    void setEvents (Events events);

    void startScan (PluginScanMode mode);
    /** A fast scan when the scanner helper exists and no scan has completed yet. */
    void startScanIfNeeded();
    /** Entries of the plug-in folders the last scan passed over; the log names them. */
    int lastScanSkippedCount() const;
    /** The plug-ins the scans know of, instruments or not. */
    int knownPluginCount() const;
    /** The instrument plug-ins that can be loaded. */
    juce::Array<juce::PluginDescription> availableInstruments() const;

    /** Loads a plug-in in the background; the events tell how it went. */
    void load (const juce::PluginDescription& description);
    bool isLoaded() const;
    /** The loaded plug-in's name; empty when none. */
    juce::String loadedName() const;
    /** The loaded plug-in's format ("VST3", ...); empty when none. */
    juce::String loadedFormat() const;
    /** The plug-in's own editor, owned by the caller; null without a plug-in or an editor. */
    juce::AudioProcessorEditor* createEditor();
    /** The "ExternalInstrument" element layouts save: the plug-in's description and state, empty
        without a plug-in. */
    std::unique_ptr<juce::XmlElement> createStateXml() const;

    /** Hands a saved plug-in state to the hosted instrument once the processor is prepared;
        until then it waits, and a later state replaces it. */
    void restoreState (std::unique_ptr<juce::XmlElement> state);

    /** A layout's "ExternalInstrument": restored as `restoreState` does only when a scan knows its
        plug-in (format, file and id), the check the hosted instrument makes on every path. A
        layout is a file users share, and loading a plug-in runs its code. Otherwise the refusal
        comes at once: nothing is loaded, the instrument stays as it is, the error event says
        which plug-in was not loaded and why, and the result is false. An empty element restores
        nothing and is true. */
    bool restoreLayoutState (const juce::XmlElement& state);

    /** The state that waits for the processor to be prepared; null when none. */
    const juce::XmlElement* pendingState() const noexcept;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsService)
};
