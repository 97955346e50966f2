#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

/** Decodes JPEG bytes from outside (a chosen picture, a camera's Motion-JPEG frames) with the
    system's JPEG library. Its fatal errors jump back here: JUCE's glue lets them return into the
    library, which then runs on with half-built state and crashes on a damaged stream (a second
    start of scan in the picture data is enough). Nothing is read past `size`. [[ any_thread ]]
*/
namespace JpegDecoder
{
/** Where the pixels go: the top line's first byte and the bytes from one line to the next. */
struct Target
{
    juce::uint8* pixels = nullptr;
    int lineStride = 0;
};

/** Decodes into 32-bit opaque pixels in the order blue, green, red, alpha (JUCE's ARGB in memory
    here). `place` is asked once, with the size the header declares and before any pixel is
    decoded, for the memory of that many lines of width × 4 bytes; a Target without pixels refuses
    the size. False when the bytes up to the end marker do not decode or the size was refused;
    the target may then hold part of a picture. */
bool decode (const void* data, size_t size, const std::function<Target (int width, int height)>& place);
} // namespace JpegDecoder
