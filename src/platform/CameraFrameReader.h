#pragma once

#include <juce_graphics/juce_graphics.h>

/** Turns one capture's frames into pictures at the size agreed with the camera when the capture
    started. The frames are outside input (a faulty camera, or any process feeding a loopback
    device): a Motion-JPEG frame whose header declares another size is refused before any
    decoding, and the refusals are told in the log once each capture, the first when it comes and
    their count when the capture ends. Used by one frame thread at a time. [[ any_thread ]]
*/
class CameraFrameReader
{
public:
    enum class Format
    {
        yuyv,
        mjpeg
    };

    /** `camera` names the device in the log. */
    CameraFrameReader (juce::String camera, Format format, int width, int height, int bytesPerLine);

    /** Tells how many frames were refused, when any were. */
    ~CameraFrameReader();

    /** The frame's picture, or a null image for a frame that is damaged or of another size. */
    juce::Image read (const juce::uint8* data, size_t bytes);

    juce::int64 refused() const noexcept { return refusedCount; }

private:
    juce::String agreedText() const;

    const juce::String camera;
    const Format format;
    const int width, height, bytesPerLine;
    juce::int64 refusedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (CameraFrameReader)
};
