#pragma once

#include <juce_core/juce_core.h>

/** The VST3 bundles of the test instrument, as the build lays them out. */
namespace FixturePaths
{
juce::File testSynth();       // stereo, plays a sine per note
juce::File testSynthMono();   // one output channel
juce::File testSynthCrash();  // crashes while it is created or scanned
juce::File testSynthHang();   // never finishes being created or scanned
juce::File testSynthEmpty();  // a module that offers no plug-in
} // namespace FixturePaths
