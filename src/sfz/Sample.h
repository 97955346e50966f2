#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sfz
{
/** One sample file held in memory: one or two channels of float frames. */
struct Sample
{
    juce::AudioBuffer<float> frames;
    double sampleRate = 44100.0;
    juce::int64 loopStart = -1; ///< the file's own loop, inclusive frames; -1 = none
    juce::int64 loopEnd = -1;

    int numFrames() const noexcept { return frames.getNumSamples(); }
};
} // namespace sfz
