/*
 * Answers a host's layout query by checking the main output first, then the main input, without
 * comparing the two.
 */
#include "engine/audio/BusLayouts.h"

namespace BusLayouts
{
bool isSupported (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (layouts.outputBuses.isEmpty() || ! monoOrStereo (layouts.getMainOutputChannelSet()))
        return false;

    // With no input bus this yields a disabled set, so an absent input passes too.
    const auto input = layouts.getMainInputChannelSet();
    return input.isDisabled() || monoOrStereo (input);
}
} // namespace BusLayouts
