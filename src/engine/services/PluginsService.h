#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class AudioPluginAudioProcessor;
class ExternalInstrument;
class PluginCatalogue;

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

    ExternalInstrument& instrument() noexcept;
    PluginCatalogue& catalogue() noexcept;

    /** Hands a saved plug-in state to the hosted instrument once the processor is prepared;
        until then it waits, and a later state replaces it. */
    void restoreState (std::unique_ptr<juce::XmlElement> state);

    /** The state that waits for the processor to be prepared; null when none. */
    const juce::XmlElement* pendingState() const noexcept;

private:
    AudioPluginAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginsService)
};
