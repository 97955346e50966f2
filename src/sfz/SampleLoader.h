#pragma once

#include "sfz/Sample.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace sfz
{
/** Finds and reads the sample files of a pack through JUCE's audio formats (WAV, AIFF, FLAC,
    Ogg Vorbis). A path resolves only inside the pack's own folder; a file whose header promises
    more data than it holds, or more than kMaxFramesPerSample, is refused rather than read.
    Reading checks the cancel function between blocks of frames. [[ any_thread ]]
*/
class SampleLoader
{
public:
    /** Samples longer than this (about 23 minutes at 48 kHz) are refused. */
    static constexpr juce::int64 kMaxFramesPerSample = juce::int64 { 1 } << 26;

    SampleLoader();

    /** The file a region's path names: packFolder / defaultPath / path, with '\' taken as '/'.
        Fails when the result is absolute, lies outside packFolder (also through a symbolic
        link), is missing or is not a regular file. */
    [[nodiscard]] static juce::Result resolve (const juce::File& packFolder, const juce::String& defaultPath, const juce::String& path, juce::File& resolved);

    /** Reads the whole file. Returns a failure naming the file on any fault, or "cancelled". */
    [[nodiscard]] juce::Result read (const juce::File& file, Sample& sample, const std::function<bool()>& shouldCancel);

private:
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoader)
};
} // namespace sfz
