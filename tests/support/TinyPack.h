#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Writes a playable instrument pack of one short silent sample at `sfzPath` below the user's
    instrument folder `instruments`, so the sampled instrument can load it in a scratch home.
    False when the sample could not be written. */
inline bool installTinyPack (const juce::File& instruments, const juce::String& sfzPath)
{
    const auto sfz = instruments.getChildFile (sfzPath);
    sfz.getParentDirectory().createDirectory();
    const auto wav = sfz.getSiblingFile ("tone.wav");
    wav.deleteFile();

    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    writer.reset();
    return sfz.replaceWithText ("<region> sample=tone.wav key=60\n");
}
