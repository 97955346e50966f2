#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

/** A dense piano-like file: a conductor track of tempo changes and eight tracks of chords, runs
    and pedalling, about as many channel events as asked for. The same seed gives the same bytes. */
inline juce::MemoryBlock denseMidiFile (int numEvents)
{
    constexpr int kTicksPerQuarter = 480;
    constexpr int kTracks = 8;
    std::mt19937 rng (42);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (kTicksPerQuarter);

    juce::MidiMessageSequence conductor;
    for (int bar = 0; bar < numEvents / 2000; ++bar)
        conductor.addEvent (juce::MidiMessage::tempoMetaEvent (400000 + (int) (rng() % 400000)), bar * 4.0 * kTicksPerQuarter);
    midi.addTrack (conductor);

    for (int t = 0; t < kTracks; ++t)
    {
        juce::MidiMessageSequence seq;
        const auto channel = 1 + t;
        double tick = 0.0;

        for (int i = 0; i < numEvents / kTracks / 2; ++i)
        {
            const auto note = 36 + (int) (rng() % 60);
            const auto length = 30.0 + rng() % 900;

            if (i % 16 == 0)
            {
                seq.addEvent (juce::MidiMessage::controllerEvent (channel, 64, (int) (rng() % 2) * 127), tick);
                seq.addEvent (juce::MidiMessage::controllerEvent (channel, 1, (int) (rng() % 128)), tick);
            }
            else
            {
                seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + rng() % 127)), tick);
                seq.addEvent (juce::MidiMessage::noteOff (channel, note), tick + length);
            }

            tick += rng() % 40;
        }

        seq.sort();
        midi.addTrack (seq);
    }

    juce::MemoryOutputStream out;
    midi.writeTo (out, 1);
    return out.getMemoryBlock();
}
