#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Reads a picture named by outside input (the image chooser, a shared layout) without trusting
    it. JUCE's decoders allocate the whole image from the size the header declares before they
    read a pixel, so a few bytes claiming 60000 x 60000 would ask for gigabytes: the declared size
    is read here first, the way each decoder reads it, and a picture over the limits, of an
    unknown format or with an unreadable header is refused. Only PNG, JPEG and GIF are read.
    Never throws. [[ any_thread ]]
*/
struct PictureFile
{
    static constexpr int kMaxSide = 16384;
    static constexpr juce::int64 kMaxPixels = 40'000'000;
    static constexpr juce::int64 kMaxFileBytes = 100 * 1024 * 1024;

    enum class Format
    {
        unknown,
        png,
        jpeg,
        gif
    };

    /** The format the leading bytes name. */
    static Format formatOf (const void* data, size_t size);

    /** The width and height the format's decoder will allocate for these bytes; nothing when the
        header cannot be read as the decoder reads it. For a JPEG, the largest size any frame
        header in the data declares, so an embedded preview cannot slip past. */
    static std::optional<juce::Point<int>> declaredSize (const void* data, size_t size);

    /** Whether a declared size may be decoded: both sides positive and within the limits. */
    static bool sizeAllowed (juce::Point<int> size);

    /** The decoded picture, or a null image when the bytes are refused or do not decode. */
    static juce::Image decode (const void* data, size_t size);

    /** The picture in a regular file of at most kMaxFileBytes, or a null image. */
    static juce::Image load (const juce::File& file);
};
