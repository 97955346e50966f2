/*
 * Copies the tap's newest frames into two channel vectors and averages them into a third; n is
 * clamped first because it sizes the buffers written through raw pointers.
 */
#include "widgets/analysis/ReadMono.h"

#include "engine/audio/AudioTap.h"

#include <juce_audio_basics/juce_audio_basics.h>

void readMono (const AudioTap& tap, std::vector<float>& left, std::vector<float>& right, std::vector<float>& mid, int n)
{
    n = juce::jlimit (1, AudioTap::kNumFrames, n);
    left.resize ((size_t) n);
    right.resize ((size_t) n);
    mid.resize ((size_t) n);
    tap.readLatest (left.data(), right.data(), n);

    juce::FloatVectorOperations::add (mid.data(), left.data(), right.data(), n);
    juce::FloatVectorOperations::multiply (mid.data(), 0.5f, n);
}
