#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>

/** Turns the frames a camera driver hands over into ARGB pictures. The driver's buffers are outside
    input: a frame that is short, corrupt or larger than `kMaxSide` gives a null image, and nothing
    is read past `bytes`. [[ any_thread ]]
*/
namespace CameraFrameDecoder
{
/** No side of a camera picture is longer (8K video is 7680 wide). */
constexpr int kMaxSide = 8192;

/** Packed 4:2:2 (Y0 U Y1 V per pixel pair, BT.601 limited range); the width is even and a line
    holds `bytesPerLine` bytes, at least width × 2. */
juce::Image fromYuyv (const juce::uint8* data, size_t bytes, int width, int height, int bytesPerLine);

/** One Motion-JPEG frame of the size agreed with the camera, decoded by the system's JPEG library
    (which stops at any fatal error in the stream) once its markers checked out. A frame that
    declares another size is refused before any decoding: its header alone may ask for 8192 × 8192
    pixels, a quarter of a gigabyte and seconds of work, in a frame of a few hundred bytes. */
juce::Image fromMjpeg (const juce::uint8* data, size_t bytes, juce::Point<int> agreedSize);

/** The picture size a JPEG declares, when its markers up to the scan are whole and the decoder
    can take without failing (8-bit sequential Huffman, 1 or 3 components in one interleaved scan,
    common subsampling, the tables it uses defined before, an end marker after the scan); nothing
    otherwise. A frame may still fail to decode: the picture data is not checked here. */
std::optional<juce::Point<int>> jpegSize (const juce::uint8* data, size_t bytes);
} // namespace CameraFrameDecoder
