#pragma once

#include <juce_core/juce_core.h>

namespace sfz
{
/** Checks an audio file's container before JUCE's readers open it. JUCE's WAV and AIFF readers
    size allocations and loops from the lengths chunks declare (a 63-byte WAV can ask for
    gigabytes) and take channel counts and masks as they come; its FLAC reader hands metadata
    blocks to libFLAC. So every chunk or block must lie inside the file's real size, the chunks
    whose contents JUCE walks must be well-formed, and format fields must be in range. Files of
    any other kind pass unchanged (JUCE's readers refuse them by their first bytes).
    [[ any_thread ]]
*/
namespace AudioFileVetting
{
    /** Most channels a sample may have (JUCE's readers take counts as 16-bit values). */
    constexpr int kMaxChannels = 64;

    /** Largest embedded XML chunk (axml, iXML) read; JUCE parses those texts. */
    constexpr juce::int64 kMaxXmlChunkBytes = 1 << 20;

    /** OK, or a failure saying in a few words what is wrong with the container. Reads headers
        only, from the stream's current position to its end. */
    [[nodiscard]] juce::Result check (juce::InputStream& in);
} // namespace AudioFileVetting
} // namespace sfz
