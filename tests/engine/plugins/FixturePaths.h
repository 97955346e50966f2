#pragma once

#include <juce_core/juce_core.h>

/** The VST3 bundles of the test instrument, as the build lays them out. */
namespace FixturePaths
{
juce::File testSynth();          // stereo, plays a sine per note
juce::File testSynthMono();      // one output channel
juce::File testSynthCrash();     // crashes when a host prepares it to play
juce::File testSynthHang();      // never returns when a host prepares it to play
juce::File testSynthScanCrash(); // crashes when constructed, so also while scanned
juce::File testSynthScanHang();  // never finishes being constructed, nor scanned
juce::File testSynthEmpty();     // a module that offers no plug-in
} // namespace FixturePaths
