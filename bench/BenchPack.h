/*
 * Writes sine tones as 16-bit mono WAV files into a new temporary folder, beside an SFZ text that
 * maps them to keys, and returns the folder, which nothing here deletes.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

/** A pack of one looped tone per octave, so held notes sound for as long as the benchmark runs. */
inline juce::File writeBenchPack()
{
    const auto folder = juce::File::createTempFile ("sampler-bench");
    folder.createDirectory();
    juce::String sfz = "<global> ampeg_attack=0.005 ampeg_release=0.3 loop_mode=loop_continuous\n";

    for (int root = 24; root <= 108; root += 12)
    {
        constexpr int kFrames = 48000;
        juce::AudioBuffer<float> tone (1, kFrames);
        const auto hz = juce::MidiMessage::getMidiNoteInHertz (root);
        for (int i = 0; i < kFrames; ++i)
            tone.setSample (0, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0));

        const auto name = "tone" + juce::String (root) + ".wav";
        juce::WavAudioFormat wav;
        /* The writer owns the released stream; its destruction at the end of each pass completes
           the WAV file. */
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (folder.getChildFile (name).createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (tone, 0, kFrames);
        /* Twelve keys a region, so neighbours meet without overlapping: root 24 takes 18 to 29,
           root 36 takes 30 to 41. */
        sfz << "<region> sample=" << name << " lokey=" << (root - 6) << " hikey=" << (root + 5)
            << " pitch_keycenter=" << root << " loop_start=1000 loop_end=" << (kFrames - 1000) << "\n";
    }

    folder.getChildFile ("bench.sfz").replaceWithText (sfz);
    return folder;
}
