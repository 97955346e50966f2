#include "platform/CameraFrameReader.h"
#include "platform/CameraFrameDecoder.h"
#include "support/AllocationCounter.h"
#include "support/CapturedLog.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::uint8> jpegOfSize (int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics (picture).fillAll (juce::Colours::teal);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, out));
    const auto* bytes = static_cast<const juce::uint8*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}

juce::Image readFrame (CameraFrameReader& reader, const std::vector<juce::uint8>& frame)
{
    return reader.read (frame.data(), frame.size());
}
} // namespace

// The fuzz finding: 165 bytes whose header declares 8192 × 8192, a quarter of a gigabyte to
// decode every frame, sent to a camera that agreed to 1280 × 720.
TEST (CameraFrameReader, AFrameDeclaringAnotherSizeIsRefusedBeforeDecodingAndToldOnce)
{
    juce::MemoryBlock finding;
    ASSERT_TRUE (TestPaths::sourceFolder().getChildFile ("fuzz/regressions/camera_frame/declares-8192").loadFileAsData (finding));
    const std::vector<juce::uint8> oversized (static_cast<const juce::uint8*> (finding.getData()),
                                              static_cast<const juce::uint8*> (finding.getData()) + finding.getSize());
    ASSERT_EQ (oversized.size(), 165u);
    ASSERT_EQ (CameraFrameDecoder::jpegSize (oversized.data(), oversized.size()), std::optional (juce::Point<int> { 8192, 8192 }));

    const auto agreed = jpegOfSize (1280, 720), smaller = jpegOfSize (640, 360);
    auto cut = agreed;
    cut.resize (cut.size() / 2);

    CapturedLog log;
    {
        CameraFrameReader reader ("Test Camera", CameraFrameReader::Format::mjpeg, 1280, 720, 2560);
        EXPECT_EQ (readFrame (reader, agreed).getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));

        EXPECT_FALSE (readFrame (reader, oversized).isValid());
        {
            // Decoding would allocate the picture and the library's state: a refusal allocates
            // nothing (the first one's log line is behind).
            ScopedAllocationCount allocations;
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE (readFrame (reader, oversized).isValid());
            EXPECT_EQ (allocations.count(), 0u);
        }
        EXPECT_FALSE (readFrame (reader, smaller).isValid());
        EXPECT_FALSE (readFrame (reader, cut).isValid()); // damaged, not refused
        EXPECT_EQ (reader.refused(), 5);

        // The camera's own frames still come, at the agreed size.
        EXPECT_EQ (readFrame (reader, agreed).getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
        EXPECT_EQ (log.lines(), juce::StringArray ("Camera: refused a frame of 8192x8192 from Test Camera, which agreed to 1280x720; "
                                                   "frames of another size are dropped undecoded"));
    }
    EXPECT_EQ (log.lines().size(), 2);
    EXPECT_EQ (log.last(), "Camera: Test Camera sent 5 frames of another size than the agreed 1280x720, all refused");

    // A capture that refused nothing says nothing; a YUYV frame is read at the agreed size.
    CapturedLog quiet;
    {
        CameraFrameReader reader ("Plain Camera", CameraFrameReader::Format::yuyv, 4, 2, 8);
        const std::vector<juce::uint8> yuyv (16, 128);
        EXPECT_EQ (readFrame (reader, yuyv).getBounds(), juce::Rectangle<int> (0, 0, 4, 2));
        EXPECT_EQ (reader.refused(), 0);
    }
    EXPECT_TRUE (quiet.lines().isEmpty()) << quiet.lines().joinIntoString ("\n");
}
