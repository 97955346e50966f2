#pragma once

#include "support/ProcessorProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Window tests' notes: a block of MIDI input taken by the processor's note state the way the
    audio thread takes it before it renders (sustain on, a 256-sample block), without rendering.
    The window reads it on its next frame. Only for tests with no audio device running. */
namespace HeldNotes
{
inline void block (AudioPluginAudioProcessor& processor, const juce::MidiBuffer& midi)
{
    auto& notes = ProcessorProbe::noteState (processor);
    notes.firstPass (midi);
    notes.afterMerge (midi, true, processor.play().keyboardState(), 256);
}

/** Strikes these notes on channel 1 at velocity 100, and holds them. */
inline void strike (AudioPluginAudioProcessor& processor, const std::vector<int>& notes)
{
    juce::MidiBuffer midi;
    for (auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    block (processor, midi);
}
} // namespace HeldNotes
