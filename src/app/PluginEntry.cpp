#include "app/PlaceholderEditor.h"
#include "engine/PluginProcessor.h"

namespace
{
// Fills the processor's upward hooks before the shell builds anything.
const bool hooksInstalled = [] {
    AudioPluginAudioProcessor::editorFactory = [] (AudioPluginAudioProcessor& processor) -> juce::AudioProcessorEditor* {
        return new PlaceholderEditor (processor);
    };
    return true;
}();
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioPluginAudioProcessor();
}
