// A session block as a host or the saved settings hand it back.
#include "../FuzzTarget.h"
#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // One processor for the run, with a home folder of its own so that nothing of the user's is read.
    static const bool homeSet = []
    {
        static const juce::TemporaryFile home ("fuzz-home");
        home.getFile().createDirectory();
        return ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0
               && ::setenv ("XDG_CONFIG_HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0;
    }();
    // Kept until the process ends: destroying them among the static destructors is not safe.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new AudioPluginAudioProcessor();
    juce::ignoreUnused (homeSet, juce);

    processor->setStateInformation (data, (int) size);
    return 0;
}
