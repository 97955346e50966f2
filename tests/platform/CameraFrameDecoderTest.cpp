/*
 * Checks that camera frames become opaque ARGB pictures, or no picture at all when their bytes or
 * sizes do not add up. YUYV frames are compared with a separate floating-point conversion. JPEG
 * frames are encoded or put together byte by byte, then cut, altered or given false sizes.
 * jpegSize() reads the declared size and fromMjpeg() decodes, so several tests call both on the
 * same bytes to tell a refused header from a refused decode.
 */
#include "platform/CameraFrameDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// BT.601 limited range in floating point: an independent statement of the conversion.
juce::Colour referenceColour (int y, int u, int v)
{
    // Luma from 16 to 235 is stretched to 0 to 255, and chroma is centred on 128. With u and v at
    // 128, y = 16 gives 0 and y = 235 gives 1.164383 * 219, which rounds to 255.
    const auto c = 1.164383 * (y - 16), d = u - 128.0, e = v - 128.0;
    // Limit before the cast: strong colours push a channel below 0 or above 255, which does not
    // fit a byte.
    const auto byte = [] (double x)
    { return (juce::uint8) juce::jlimit (0.0, 255.0, std::round (x)); };
    return juce::Colour (byte (c + 1.596027 * e), byte (c - 0.391762 * d - 0.812968 * e), byte (c + 2.017232 * d));
}

// Allows one step per channel for different rounding. Alpha is checked on `a` alone, so the
// decoded pixel has to be the first argument.
bool close (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == 255;
}

// Copies the bytes out because the stream and its buffer end with this function. JPEG is lossy, so
// callers must not expect exact colours back.
std::vector<juce::uint8> jpegOf (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat writer;
    writer.setQuality (0.9f);
    EXPECT_TRUE (writer.writeImageToStream (picture, out));
    const auto* bytes = static_cast<const juce::uint8*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}

// Paints the left half red and the right half blue. The blue width is w - w / 2, so an odd width
// leaves no gap: w = 5 gives 2 red and 3 blue columns.
juce::Image quarters (int w, int h)
{
    juce::Image picture (juce::Image::RGB, w, h, true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::blue);
    g.fillRect (w / 2, 0, w - w / 2, h);
    return picture;
}
} // namespace

TEST (CameraFrameDecoder, YuyvBecomesOpaqueRgbPerPixelPair)
{
    // Two lines of two pixel pairs, each line padded to 12 bytes.
    const int samples[][4] { { 16, 128, 235, 128 }, { 81, 90, 145, 240 }, { 41, 240, 210, 110 }, { 170, 166, 106, 16 } };
    // The filler stays in the last four bytes of each line, so a decoder that ran on into the
    // padding instead of stepping by 12 would show wrong colours.
    std::vector<juce::uint8> frame (24, 0xEE);
    // Pair 3, the second pair of the second line, starts at byte 1 * 12 + 1 * 4 = 16.
    for (int pair = 0; pair < 4; ++pair)
        for (int k = 0; k < 4; ++k)
            frame[(size_t) ((pair / 2) * 12 + (pair % 2) * 4 + k)] = (juce::uint8) samples[pair][k];

    const auto picture = CameraFrameDecoder::fromYuyv (frame.data(), frame.size(), 4, 2, 12);
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);
    for (int pair = 0; pair < 4; ++pair)
    {
        SCOPED_TRACE (pair);
        const auto* s = samples[pair];
        const int x = (pair % 2) * 2, y = pair / 2;
        // The bytes of a pair are Y, U, Y, V: each pixel has its own brightness, s[0] or s[2], and
        // both share the chroma in s[1] and s[3].
        EXPECT_TRUE (close (picture.getPixelAt (x, y), referenceColour (s[0], s[1], s[3]))) << picture.getPixelAt (x, y).toString();
        EXPECT_TRUE (close (picture.getPixelAt (x + 1, y), referenceColour (s[2], s[1], s[3]))) << picture.getPixelAt (x + 1, y).toString();
    }
}

TEST (CameraFrameDecoder, ShortOddOrOversizedYuyvFramesAreDropped)
{
    // A line of 64 pixels takes 128 bytes and four lines fill the 512 exactly, so one byte less is
    // already too short.
    std::vector<juce::uint8> frame (64 * 4 * 2, 128);
    struct Case
    {
        const char* what;
        size_t bytes;
        int width, height, bytesPerLine;
        bool decoded;
    };
    // Up to "negative size", each refused case differs from the first in a single value, which is
    // then the reason for the refusal.
    const Case cases[] {
        { "whole", frame.size(), 64, 4, 128, true },
        { "the last line need not be padded", 128 * 3 + 128, 64, 4, 128, true },
        { "one byte short", frame.size() - 1, 64, 4, 128, false },
        { "empty", 0, 64, 4, 128, false },
        { "odd width", frame.size(), 63, 4, 128, false },
        { "lines shorter than the width", frame.size(), 64, 4, 127, false },
        { "no height", frame.size(), 64, 0, 128, false },
        { "negative size", frame.size(), -64, 4, 128, false },
        { "wider than any camera", frame.size(), CameraFrameDecoder::kMaxSide + 2, 1, 128, false },
        { "taller than any camera", frame.size(), 2, CameraFrameDecoder::kMaxSide + 1, 4, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CameraFrameDecoder::fromYuyv (frame.data(), c.bytes, c.width, c.height, c.bytesPerLine).isValid(), c.decoded);
    }
    // The stated 512 bytes would be plenty for 2 × 2 pixels, so the null pointer is what must be
    // refused.
    EXPECT_FALSE (CameraFrameDecoder::fromYuyv (nullptr, 512, 2, 2, 4).isValid());
}

TEST (CameraFrameDecoder, MotionJpegDecodesToArgbOfItsDeclaredSize)
{
    const auto jpeg = jpegOf (quarters (64, 48));
    const auto size = CameraFrameDecoder::jpegSize (jpeg.data(), jpeg.size());
    ASSERT_TRUE (size.has_value());
    EXPECT_EQ (*size, (juce::Point<int> { 64, 48 }));

    const auto picture = CameraFrameDecoder::fromMjpeg (jpeg.data(), jpeg.size(), { 64, 48 });
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 64, 48));
    // Both points lie 24 pixels from the colour edge at x = 32, and the limits are loose because
    // the encoding is lossy.
    EXPECT_GT (picture.getPixelAt (8, 24).getRed(), 200);
    EXPECT_GT (picture.getPixelAt (56, 24).getBlue(), 200);
}

TEST (CameraFrameDecoder, CutOrCorruptJpegFramesAreDropped)
{
    const auto jpeg = jpegOf (quarters (32, 32));
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
    };
    auto cutBeforeEnd = jpeg;
    // The last two bytes are the end marker, 0xFF 0xD9.
    cutBeforeEnd.resize (jpeg.size() - 2);
    auto noStart = jpeg;
    noStart[1] = 0x00;
    auto hugeLength = jpeg;
    hugeLength[4] = 0xFF; // the first segment claims more than the frame holds
    // Bytes 4 and 5 hold the segment's length, high byte first, so it now reads 0xFFF0, which is
    // 65520.
    hugeLength[5] = 0xF0;
    const Case cases[] {
        { "cut before its end marker", cutBeforeEnd },
        { "cut in the headers", { jpeg.begin(), jpeg.begin() + 40 } },
        { "no start marker", noStart },
        { "a segment longer than the frame", hugeLength },
        { "nothing", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (CameraFrameDecoder::jpegSize (c.bytes.data(), c.bytes.size()).has_value());
        EXPECT_FALSE (CameraFrameDecoder::fromMjpeg (c.bytes.data(), c.bytes.size(), { 32, 32 }).isValid());
    }
}

// Hand-made frames: one 8 × 8 grey component with its quantisation table, the decoder's standard
// Huffman tables and one byte of picture data, then a second start of scan where only an end may
// follow. Their headers are whole, so they pass the marker check; the library's fatal error on
// the second scan must end the decode, not return into it and run on with the second scan's
// component or tables.
namespace
{
// `component` and `tables` go into the second scan only, so the headers and the first scan stay
// the same whatever is passed.
std::vector<juce::uint8> secondScanFrame (juce::uint8 component, juce::uint8 tables)
{
    std::vector<juce::uint8> frame { 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00 };
    frame.insert (frame.end(), 64, 0x01);
    const juce::uint8 header[] { 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00 };
    const juce::uint8 scan[] { 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00 };
    frame.insert (frame.end(), std::begin (header), std::end (header));
    frame.insert (frame.end(), std::begin (scan), std::end (scan));
    frame.push_back (0x00);
    // These 10 bytes and the 2 of the end marker are the last 12 of the frame; the test below
    // relies on that length to cut the second scan off.
    frame.insert (frame.end(), { 0xFF, 0xDA, 0x00, 0x08, 0x01, component, tables, 0x00, 0x3F, 0x00 });
    frame.insert (frame.end(), { 0xFF, 0xD9 });
    return frame;
}
} // namespace

TEST (CameraFrameDecoder, ASecondScanInThePictureDataIsDroppedNotFatal)
{
    struct Case
    {
        const char* what;
        juce::uint8 component, tables;
    };
    const Case cases[] {
        { "the same scan again", 0x01, 0x00 },
        { "a component the frame does not have", 0x07, 0x00 },
        { "tables beyond the four there are", 0x01, 0xFF },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto frame = secondScanFrame (c.component, c.tables);
        // Allocated at just the frame's length, so that a sanitizer build reports a read beyond
        // it.
        std::unique_ptr<juce::uint8[]> exact (new juce::uint8[frame.size()]);
        std::copy (frame.begin(), frame.end(), exact.get());
        ASSERT_TRUE (CameraFrameDecoder::jpegSize (exact.get(), frame.size()).has_value()) << "the frame reaches the decoder";
        EXPECT_FALSE (CameraFrameDecoder::fromMjpeg (exact.get(), frame.size(), { 8, 8 }).isValid());
    }

    // The frame ended after its first scan is a whole picture.
    auto whole = secondScanFrame (0x01, 0x00);
    // Takes off the second scan (10 bytes) and the end marker (2 bytes). The marker is put back
    // next, since a frame without one is refused.
    whole.resize (whole.size() - 12);
    whole.insert (whole.end(), { 0xFF, 0xD9 });
    const auto picture = CameraFrameDecoder::fromMjpeg (whole.data(), whole.size(), { 8, 8 });
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 8, 8));
    EXPECT_EQ (picture.getPixelAt (3, 3).getAlpha(), 255);
}

// A whole, decodable frame is refused unless both its sides are the agreed ones: one side alike
// is not enough, nor both sides swapped.
TEST (CameraFrameDecoder, AFrameIsDecodedOnlyAtTheAgreedWidthAndHeight)
{
    const juce::Point<int> agreed { 24, 16 };
    struct Case
    {
        int width, height;
        bool decoded;
    };
    // The swapped 16 × 24 has as many pixels as the agreed size, so comparing areas would not be
    // enough to refuse it.
    const Case cases[] { { 24, 16, true }, { 24, 8, false }, { 24, 32, false }, { 24, 17, false }, { 12, 16, false }, { 48, 16, false }, { 16, 24, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        const auto frame = jpegOf (quarters (c.width, c.height));
        // The size is read correctly even where it is not the agreed one, so a refusal below comes
        // from the mismatch and not from a damaged frame.
        ASSERT_EQ (CameraFrameDecoder::jpegSize (frame.data(), frame.size()), std::optional (juce::Point<int> { c.width, c.height }));
        const auto picture = CameraFrameDecoder::fromMjpeg (frame.data(), frame.size(), agreed);
        EXPECT_EQ (picture.isValid(), c.decoded);
        if (picture.isValid())
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, agreed.x, agreed.y));
    }
}

// Mutated frames never crash the reader or read past their length (the sanitizer builds watch the
// reads), and whatever decodes has the agreed size, which its header declares.
TEST (CameraFrameDecoder, MutatedJpegFramesGiveAPictureOrNothing)
{
    const auto original = jpegOf (quarters (24, 16));
    // The fixed seed repeats the same mutations on each run, so a failure can be reproduced.
    juce::Random random (2024);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round)
    {
        auto bytes = original;
        const int edits = 1 + random.nextInt (6);
        // Stops once the frame is empty, because nextInt() needs a range above 0 to pick a
        // position from.
        for (int e = 0; e < edits && ! bytes.empty(); ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            switch (random.nextInt (4))
            {
                case 0:
                    bytes[at] = (juce::uint8) random.nextInt (256);
                    break;
                case 1:
                    // Removes 1 to 8 bytes but stops at the end: with 100 bytes and `at` 97, a
                    // draw of 8 removes only the last 3.
                    bytes.erase (bytes.begin() + (long) at, bytes.begin() + (long) juce::jmin (bytes.size(), at + 1 + (size_t) random.nextInt (8)));
                    break;
                case 2:
                    bytes.insert (bytes.begin() + (long) at, (size_t) 1 + (size_t) random.nextInt (8), (juce::uint8) random.nextInt (256));
                    break;
                default:
                    bytes.resize (at);
                    break;
            }
        }
        // An exact-size heap copy: a read past the end is a sanitizer error, not a lucky byte.
        std::unique_ptr<juce::uint8[]> exact (new juce::uint8[juce::jmax ((size_t) 1, bytes.size())]);
        std::copy (bytes.begin(), bytes.end(), exact.get());
        const auto size = CameraFrameDecoder::jpegSize (exact.get(), bytes.size());
        const auto picture = CameraFrameDecoder::fromMjpeg (exact.get(), bytes.size(), { 24, 16 });
        if (picture.isValid())
        {
            ++decoded;
            EXPECT_EQ (size, std::optional (juce::Point<int> { 24, 16 }));
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 24, 16));
        }
    }
    // Without this the checks on decoded pictures could pass by never being reached.
    EXPECT_GT (decoded, 0) << "some mutations (in the picture data) still decode";
}

namespace
{
/** A grey Motion-JPEG frame whose header declares width × height, with a few bytes of picture
    data (each an empty block), as the fuzz regression input that declares 8192 × 8192. */
std::vector<juce::uint8> greyFrameDeclaring (int width, int height)
{
    std::vector<juce::uint8> frame { 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00 };
    frame.insert (frame.end(), 64, 0x01);
    // Height comes before width, each with its high byte first: 300 would be stored as 0x01, 0x2C.
    const juce::uint8 header[] { 0xFF, 0xC0, 0x00, 0x0B, 0x08, (juce::uint8) (height >> 8), (juce::uint8) height, (juce::uint8) (width >> 8), (juce::uint8) width, 0x01, 0x01, 0x11, 0x00 };
    const juce::uint8 scan[] { 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00 };
    frame.insert (frame.end(), std::begin (header), std::end (header));
    frame.insert (frame.end(), std::begin (scan), std::end (scan));
    // The same short data follows whatever size is declared, so even a huge declared picture is a
    // tiny frame. It holds no 0xFF that could be taken for a marker before the end.
    for (int i = 0; i < 17; ++i)
        frame.insert (frame.end(), { 0x28, 0xA2, 0x8A, 0x00 });
    frame.insert (frame.end(), { 0x00, 0xFF, 0xD9 });
    return frame;
}
} // namespace

TEST (CameraFrameDecoder, NoDeclaredSideIsLongerThanTheLongestCameraPicture)
{
    constexpr int most = CameraFrameDecoder::kMaxSide;
    struct Case
    {
        int width, height;
        bool read;
    };
    // Each side goes one past the limit while the other stays at 8, so a check of one side alone,
    // or of the area, would let a case through.
    const Case cases[] { { most, most, true }, { most + 1, 8, false }, { 8, most + 1, false }, { 65535, 65535, false }, { 0, 8, false }, { 8, 0, false }, { 8, 8, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        const auto frame = greyFrameDeclaring (c.width, c.height);
        const auto size = CameraFrameDecoder::jpegSize (frame.data(), frame.size());
        EXPECT_EQ (size.has_value(), c.read);
        if (size.has_value())
            EXPECT_EQ (*size, (juce::Point<int> { c.width, c.height }));
        // Nothing of a size beyond the longest side decodes, even where a camera agreed to it.
        if (! c.read)
            EXPECT_FALSE (CameraFrameDecoder::fromMjpeg (frame.data(), frame.size(), { c.width, c.height }).isValid());
    }
}
