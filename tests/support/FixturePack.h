/*
 * Builds sample files for a test and measures the pitch of frames handed back to it. The static
 * generators make plain vectors of frames, which wav encodes to disk, while sfz writes the text
 * beside them. Both resolve their path against the one folder set at construction, the only state
 * an object holds, so they can be called in any order. frequencyOf works on any vector of frames
 * and needs no object.
 */
#pragma once

#include "support/TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

/** A small instrument pack written by a test: WAV files made with JUCE and an .sfz text, in a
    fresh folder below the temporary home. */
class FixturePack
{
public:
    explicit FixturePack (const juce::String& name)
        : folder (TestPaths::freshFolder (name))
    {
    }

    /** Writes a mono (or stereo) 16- or 24-bit WAV; loopStart/loopEnd >= 0 add a smpl loop. */
    juce::File wav (const juce::String& relativePath, const std::vector<float>& frames, double sampleRate = 48000.0, int loopStart = -1, int loopEnd = -1, int bitsPerSample = 24, int numChannels = 1) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        /* A JUCE file output stream appends to a file that exists, so an earlier one has to go
           first. */
        file.deleteFile();

        juce::StringPairArray metadata;
        /* Only loopStart decides whether a loop is written; loopEnd is then stored as given. */
        if (loopStart >= 0)
        {
            metadata.set ("NumSampleLoops", "1");
            metadata.set ("Loop0Identifier", "0");
            metadata.set ("Loop0Type", "0");
            metadata.set ("Loop0Start", juce::String (loopStart));
            metadata.set ("Loop0End", juce::String (loopEnd));
            metadata.set ("Loop0Fraction", "0");
            metadata.set ("Loop0PlayCount", "0");
        }

        juce::WavAudioFormat format;
        auto stream = file.createOutputStream();
        /* The writer takes over the stream and completes the file when it is destroyed, on return,
           before the caller can open it. */
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.release(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, metadata, 0));
        juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (frames.size()));
        /* Every channel gets the same frames, so a stereo file has two identical sides. */
        for (int c = 0; c < numChannels; ++c)
            for (size_t i = 0; i < frames.size(); ++i)
                buffer.setSample (c, static_cast<int> (i), frames[i]);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    juce::File sfz (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    static std::vector<float> constant (float value, int numFrames) { return std::vector<float> ((size_t) numFrames, value); }

    /* Starts at phase zero: 480 Hz at 48000 has a period of 100 frames and first peaks at frame
       25. */
    static std::vector<float> sine (double frequencyHz, int numFrames, double sampleRate = 48000.0, float amplitude = 0.5f)
    {
        std::vector<float> frames ((size_t) numFrames);
        for (int i = 0; i < numFrames; ++i)
            frames[(size_t) i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
        return frames;
    }

    /** Frequency from rising zero crossings between the first and the last one in the range. */
    static double frequencyOf (const std::vector<float>& frames, int from, int to, double sampleRate)
    {
        int first = -1, last = -1, crossings = 0;
        /* Starts at 1 at the earliest, since each step reads the frame before. */
        for (int i = juce::jmax (1, from); i < juce::jmin (to, (int) frames.size()); ++i)
        {
            if (frames[(size_t) i - 1] <= 0.0f && frames[(size_t) i] > 0.0f)
            {
                if (first < 0)
                    first = i;
                else
                    ++crossings;
                last = i;
            }
        }
        /* The first crossing only opens the span, so crossings counts whole periods: rises at 100,
           200 and 300 give 2 * 48000 / 200 = 480 Hz. Fewer than two rises give 0. */
        return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
    }

    const juce::File folder;
};
