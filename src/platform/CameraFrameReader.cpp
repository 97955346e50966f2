#include "platform/CameraFrameReader.h"

#include "base/TonariumLog.h"
#include "platform/CameraFrameDecoder.h"

CameraFrameReader::CameraFrameReader (juce::String cameraName, Format frameFormat, int agreedWidth, int agreedHeight, int lineBytes)
    : camera (std::move (cameraName))
    , format (frameFormat)
    , width (agreedWidth)
    , height (agreedHeight)
    , bytesPerLine (lineBytes)
{
}

CameraFrameReader::~CameraFrameReader()
{
    if (refusedCount > 0)
        TonariumLog::write ("Camera: " + camera + " sent " + juce::String (refusedCount) + " frame" + (refusedCount == 1 ? "" : "s")
                            + " of another size than the agreed " + agreedText() + ", all refused");
}

juce::String CameraFrameReader::agreedText() const
{
    return juce::String (width) + "x" + juce::String (height);
}

juce::Image CameraFrameReader::read (const juce::uint8* data, size_t bytes)
{
    // A YUYV frame declares no size of its own: it is read at the agreed one.
    if (format == Format::yuyv)
        return CameraFrameDecoder::fromYuyv (data, bytes, width, height, bytesPerLine);

    auto picture = CameraFrameDecoder::fromMjpeg (data, bytes, { width, height });
    if (picture.isValid())
        return picture;

    // Only a frame that gave nothing is looked at again, to tell a refusal from damage.
    const auto declared = CameraFrameDecoder::jpegSize (data, bytes);
    if (declared.has_value() && *declared != juce::Point<int> { width, height })
    {
        if (refusedCount++ == 0)
            TonariumLog::write ("Camera: refused a frame of " + juce::String (declared->x) + "x" + juce::String (declared->y) + " from " + camera
                                + ", which agreed to " + agreedText() + "; frames of another size are dropped undecoded");
    }
    return {};
}
