// A camera's frames as its driver hands them over, or anything posing as a camera: the bytes as a
// Motion-JPEG frame from cameras that agreed to each of a few small sizes, and again as a packed
// 4:2:2 frame of a size its first bytes choose. A frame that decodes is opaque and has the agreed
// size, which its header declares; a frame declaring another is never decoded.
#include "../FuzzTarget.h"
#include "platform/CameraFrameDecoder.h"

#include <cstdlib>

namespace
{
void expectOpaqueOfSize (const juce::Image& picture, int width, int height)
{
    if (picture.getFormat() != juce::Image::ARGB || picture.getWidth() != width || picture.getHeight() != height)
        std::abort();
    for (const auto& corner : { juce::Point<int> { 0, 0 }, { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 } })
        if (picture.getPixelAt (corner.x, corner.y).getAlpha() != 255)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The seeds' sizes, and one no seed has.
    for (const auto agreed : { juce::Point<int> { 1, 1 }, { 8, 8 }, { 16, 16 }, { 64, 48 } })
    {
        const auto picture = CameraFrameDecoder::fromMjpeg (data, size, agreed);
        if (picture.isValid())
        {
            if (CameraFrameDecoder::jpegSize (data, size) != std::optional { agreed })
                std::abort();
            expectOpaqueOfSize (picture, agreed.x, agreed.y);
        }
    }

    if (size >= 3)
    {
        // Small sizes, so that most inputs hold a whole frame; odd widths and short lines are
        // the driver's to get wrong too.
        const int width = 1 + data[0] % 64, height = 1 + data[1] % 32, bytesPerLine = width * 2 - 2 + data[2] % 8;
        const auto frame = CameraFrameDecoder::fromYuyv (data + 3, size - 3, width, height, bytesPerLine);
        if (frame.isValid())
            expectOpaqueOfSize (frame, width, height);
    }
    return 0;
}
