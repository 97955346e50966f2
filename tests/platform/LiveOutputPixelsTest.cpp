/*
 * Checks how premultiplied BGRA pixels are turned into straight alpha and copied into a stream's
 * buffer. A plain division per pixel serves as the reference, and each kernel the machine can run
 * must match it bit for bit. The publish tests check what is written against the buffer's size and
 * stride, and that a full frame needs no allocation. Guard values around the outputs show any
 * write outside the range.
 */
#include "platform/LiveOutputPixels.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Alpha is in the top byte and blue in the lowest, which on a little-endian machine puts B, G, R,
// A in memory. Arguments must lie in 0 to 255, since nothing masks them.
constexpr juce::uint32 bgra (int a, int r, int g, int b) { return ((juce::uint32) a << 24) | ((juce::uint32) r << 16) | ((juce::uint32) g << 8) | (juce::uint32) b; }
constexpr std::uint8_t kCanary = 0xcd;

/** The rule as first written, one pixel at a time with a division each: every kernel must give
    its bits. */
juce::uint32 unpremultipliedByDivision (juce::uint32 p)
{
    const juce::uint32 a = p >> 24;
    // Alpha 0 gets a scale of 0, which avoids dividing by zero and turns any colour left there to
    // black.
    const float scale = a != 0 ? 255.0f / (float) a : 0.0f;
    juce::uint32 out = a << 24;
    for (const int shift : { 0, 8, 16 })
    {
        const float scaled = (float) ((p >> shift) & 0xffu) * scale;
        // The added half makes the cast round to nearest. Clamping before the shift keeps a
        // channel out of its neighbour's bits: 150 at alpha 100 scales to about 382.
        const float rounded = scaled + 0.5f;
        out |= (juce::uint32) std::min (rounded, 255.0f) << shift;
    }
    return out;
}

constexpr LiveOutputPixels::Kernel kKernels[] { LiveOutputPixels::Kernel::scalar, LiveOutputPixels::Kernel::sse2, LiveOutputPixels::Kernel::avx2 };
} // namespace

TEST (LiveOutputPixels, ColourIsDividedByAlphaClampedToOneAndZeroWhereAlphaIsZero)
{
    struct Case
    {
        juce::uint32 in, out;
    };
    // At alpha 51 the scale is exactly 5, so 10, 20, 30 become 50, 100, 150. At alpha 100 it is
    // 2.55: 40 gives 102, while 150 goes over and stops at 255.
    const Case cases[] {
        { bgra (0, 0, 0, 0), bgra (0, 0, 0, 0) },
        { bgra (0, 40, 30, 20), bgra (0, 0, 0, 0) },          // stray colour under no alpha goes
        { bgra (255, 200, 100, 3), bgra (255, 200, 100, 3) }, // opaque: unchanged
        { bgra (128, 128, 64, 0), bgra (128, 255, 128, 0) },  // half alpha: colour doubled back
        { bgra (1, 1, 0, 0), bgra (1, 255, 0, 0) },
        { bgra (100, 150, 100, 40), bgra (100, 255, 255, 102) }, // colour above alpha: clamped to 1
        { bgra (51, 10, 20, 30), bgra (51, 50, 100, 150) },
    };
    // Rows of odd lengths run the vector loop's tail too.
    for (const int length : { 1, 7, 8, 9, 33 })
    {
        SCOPED_TRACE (length);
        // With seven cases the rows hold 7, 49, 56, 63 and 231 pixels; 56 is the one that fills
        // vectors of eight with no tail.
        std::vector<juce::uint32> row ((size_t) length * std::size (cases)), out (row.size());
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = cases[i % std::size (cases)].in;
        LiveOutputPixels::unpremultiplyRow (row.data(), out.data(), (int) row.size());
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_EQ (out[i], cases[i % std::size (cases)].out) << i;
    }
}

TEST (LiveOutputPixels, APublishWritesOnlyWithinTheBuffersSizeAndStride)
{
    // A source row is 20 bytes of picture and 8 of padding, so a copy that ignored the source
    // stride would go wrong from the second row.
    constexpr int w = 5, h = 4, srcStride = w * 4 + 8;
    std::vector<std::uint8_t> src ((size_t) srcStride * h);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (std::uint8_t) (i % 4 == 3 ? 255 : i); // opaque, so both paths copy
    const LiveOutputPixels::Rows picture { src.data(), w, h, srcStride };

    struct Case
    {
        int stride;
        size_t size;
        size_t bytes; // what the frame occupies
        int rows;     // rows written
    };
    // The padded stride is 32 bytes, so four rows need only 3 x 32 + 20 = 116. The short buffer
    // has 43 bytes, which hold two rows of 20.
    const Case cases[] {
        { w * 4, (size_t) w * 4 * h, (size_t) w * 4 * h, h },                                    // exact
        { w * 4 + 12, (size_t) (w * 4 + 12) * h, (size_t) (w * 4 + 12) * h, h },                 // padded rows
        { w * 4 + 12, (size_t) (w * 4 + 12) * 3 + w * 4, (size_t) (w * 4 + 12) * 3 + w * 4, h }, // last row needs no padding
        { w * 4, (size_t) w * 4 * 2 + 3, (size_t) w * 4 * 2, 2 },                                // too small: the rows that fit
        { w * 4 - 4, (size_t) w * 4 * h, 0, 0 },                                                 // stride below a row: nothing
        { w * 4, 10, 0, 0 },                                                                     // not one row
    };
    for (const bool unpremultiply : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.stride) + " " + juce::String ((int) c.size) + (unpremultiply ? " straight" : ""));
            // The 64 extra bytes lie beyond the size that publish is told, so an overrun lands in
            // memory the test owns and can check.
            std::vector<std::uint8_t> buffer (c.size + 64, kCanary);
            const auto bytes = LiveOutputPixels::publish (picture, { buffer.data(), c.size, c.stride }, unpremultiply);
            EXPECT_EQ (bytes, c.bytes);
            for (size_t i = c.size; i < buffer.size(); ++i)
                ASSERT_EQ (buffer[i], kCanary) << "written past the buffer at " << i;
            for (int y = 0; y < c.rows; ++y)
            {
                for (int x = 0; x < w * 4; ++x)
                    ASSERT_EQ (buffer[(size_t) (y * c.stride + x)], src[(size_t) (y * srcStride + x)]) << y << " " << x;
                // The size check is for the buffer whose last row has no padding.
                for (int x = w * 4; x < c.stride && (size_t) (y * c.stride + x) < c.size; ++x)
                    ASSERT_EQ (buffer[(size_t) (y * c.stride + x)], kCanary) << "padding written at row " << y;
            }
        }
}

TEST (LiveOutputPixels, AFullHdFrameIsPublishedWithoutAllocating)
{
    constexpr int w = 1920, h = 1080;
    std::vector<juce::uint32> src ((size_t) w * h, bgra (128, 100, 50, 25)), dst (src.size());
    // Counting starts after both pictures exist, so their own memory is not included.
    const ScopedAllocationCount allocations;
    const auto bytes = LiveOutputPixels::publish ({ reinterpret_cast<const std::uint8_t*> (src.data()), w, h, w * 4 },
                                                  { reinterpret_cast<std::uint8_t*> (dst.data()), dst.size() * 4, w * 4 },
                                                  true);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_EQ (bytes, dst.size() * 4);
    // The last pixel shows that the whole frame was converted: 100 x 255 / 128 is 199.2, so 199,
    // and 50 gives 99.6, so 100.
    EXPECT_EQ (dst.back(), bgra (128, 199, 100, 50));
}

TEST (LiveOutputPixels, EveryKernelGivesTheBitsOfTheDivisionForEveryAlphaAndColour)
{
    // Every alpha against every value of each channel, the other channels random.
    std::mt19937 random (87);
    std::vector<juce::uint32> pixels;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
        {
            // One 32-bit draw serves three pixels: the first and third use its low two bytes, the
            // second its high two.
            const auto other = (juce::uint32) random();
            pixels.push_back (bgra (a, c, (int) (other & 0xff), (int) ((other >> 8) & 0xff)));
            pixels.push_back (bgra (a, (int) ((other >> 16) & 0xff), c, (int) ((other >> 24) & 0xff)));
            pixels.push_back (bgra (a, (int) (other & 0xff), (int) ((other >> 8) & 0xff), c));
        }
    // Unshuffled, 768 pixels in a row would share an alpha, and a kernel that applied one pixel's
    // alpha to a whole vector would pass. The fixed seed keeps a failure repeatable.
    std::shuffle (pixels.begin(), pixels.end(), random);
    std::vector<juce::uint32> expected (pixels.size());
    std::transform (pixels.begin(), pixels.end(), expected.begin(), unpremultipliedByDivision);

    for (const auto kernel : kKernels)
    {
        SCOPED_TRACE ((int) kernel);
        // A kernel this processor cannot run is passed over, not failed.
        if (! LiveOutputPixels::kernelAvailable (kernel))
            continue;
        std::vector<juce::uint32> out (pixels.size(), 0xdeadbeef);
        LiveOutputPixels::unpremultiplyRowWith (kernel, pixels.data(), out.data(), (int) out.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << std::hex << "pixel " << pixels[i];

        // Rows starting anywhere and of every length up to a few vectors: the tails where the
        // width is not a multiple of the vector, each pixel written once and no further.
        for (int start = 0; start < 8; ++start)
            for (int length = 0; length <= 40; ++length)
            {
                std::vector<juce::uint32> row (64, 0xdeadbeef);
                // The longest write ends at pixel 7 + 40 = 47 of 64, so untouched pixels always
                // remain behind it to reveal an overrun. The source offset of start x 97 gives
                // each start different pixels.
                LiveOutputPixels::unpremultiplyRowWith (kernel, pixels.data() + start * 97, row.data() + start, length);
                for (int i = 0; i < (int) row.size(); ++i)
                {
                    const bool written = i >= start && i < start + length;
                    ASSERT_EQ (row[(size_t) i], written ? expected[(size_t) (start * 97 + i - start)] : 0xdeadbeef) << start << " " << length << " " << i;
                }
            }

        // In place, as the header allows.
        auto inPlace = pixels;
        // Works on a copy because the next kernel needs the original pixels.
        LiveOutputPixels::unpremultiplyRowWith (kernel, inPlace.data(), inPlace.data(), (int) inPlace.size());
        EXPECT_EQ (inPlace, expected);
    }
}
