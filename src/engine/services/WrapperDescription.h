#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The wrapper's name as the start banner and bug reports show it ("Standalone", "VST3", ...). */
juce::String wrapperDescription (juce::AudioProcessor::WrapperType type);
