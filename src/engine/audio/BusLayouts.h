#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The bus layouts the processor accepts from a host. */
namespace BusLayouts
{
/** The main output is mono or stereo (none at all is refused); the main input is absent,
    disabled, mono or stereo; the two need not match. */
bool isSupported (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace BusLayouts
