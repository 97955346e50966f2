/*
 * Builds small PNG, JPEG and GIF files in memory, then patches their headers, damages them or cuts
 * them short to see what PictureFile makes of them. The size a header declares, the limits on that
 * size and the decoding are checked apart, so that a huge declared size can be reported correctly
 * and still be refused. Loading from disk and a long run of random mutations come last. The
 * patching helpers write at offsets set by each format, and so depend on the layout of the
 * pictures built here.
 */
#include "look/PictureFile.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

Bytes encoded (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    // The temporary Graphics is gone at the end of this statement, so the drawing is finished
    // before the image is encoded.
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    const auto* data = static_cast<const juce::uint8*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

Bytes png (int width = 3, int height = 2)
{
    juce::PNGImageFormat format;
    return encoded (format, width, height);
}

Bytes jpeg (int width = 3, int height = 2)
{
    juce::JPEGImageFormat format;
    return encoded (format, width, height);
}

/** A 1 x 1 GIF with a transparency extension; JUCE writes no GIF. Its palette holds ',' bytes,
    which a reader that does not step over the palette takes for an image. */
Bytes gif()
{
    return { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, ',', ',', ',', '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';' };
}

// Writes the low 16 bits of value at the given offset, which must leave room for two bytes. JPEG
// wants the high byte first and GIF the low byte: 65000 is 0xFDE8, stored as FD E8 or E8 FD.
void put16 (Bytes& b, size_t at, int value, bool bigEndian)
{
    b[at + (bigEndian ? 0 : 1)] = (juce::uint8) ((value >> 8) & 0xFF);
    b[at + (bigEndian ? 1 : 0)] = (juce::uint8) (value & 0xFF);
}

/** A PNG declaring another size in its IHDR (the CRC no longer matches: the decoder sees the
    size before it checks). */
Bytes pngDeclaring (juce::uint32 width, juce::uint32 height)
{
    auto b = png();
    // An 8-byte signature, a 4-byte chunk length and the 4-byte chunk type put the width at offset
    // 16 and the height at 20, both high byte first. 60000 becomes 00 00 EA 60.
    for (int i = 0; i < 4; ++i)
    {
        b[16 + (size_t) i] = (juce::uint8) (width >> (24 - 8 * i));
        b[20 + (size_t) i] = (juce::uint8) (height >> (24 - 8 * i));
    }
    return b;
}

// Gives the offset of the 0xFF that opens the first baseline (C0) or progressive (C2) frame
// header, searching from just after the two-byte start marker. A miss records a failure and
// returns 0.
size_t jpegFrameHeader (const Bytes& b)
{
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2))
            return i;
    ADD_FAILURE() << "no frame header";
    return 0;
}

Bytes jpegDeclaring (int width, int height)
{
    auto b = jpeg();
    const auto at = jpegFrameHeader (b);
    // The marker, the segment length and the sample precision take 2 + 2 + 1 bytes, so the height
    // is at 5 and the width follows at 7.
    put16 (b, at + 5, height, true);
    put16 (b, at + 7, width, true);
    return b;
}

Bytes gifDeclaring (int width, int height)
{
    auto b = gif();
    // The image descriptor of gif() begins at offset 27; its width comes after the separator byte
    // and two 16-bit positions, at 5, and its height at 7.
    put16 (b, 27 + 5, width, false);
    put16 (b, 27 + 7, height, false);
    return b;
}

// Takes its bytes by value, so the caller's picture stays whole. A size beyond the end would pad
// with zeros instead of cutting.
Bytes cut (Bytes b, size_t size)
{
    b.resize (size);
    return b;
}

/** The picture with its scan header again before the end marker, where the decoder can only stop
    with a fatal error: a sequential picture has one scan. */
Bytes jpegWithASecondScan()
{
    auto b = jpeg (9, 6);
    for (size_t i = 2; i + 3 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA)
        {
            // The length field counts its own two bytes but not the marker, hence the extra 2: a
            // length of 12 copies 14 bytes. The copy is made first because inserting into b
            // invalidates its iterators.
            const Bytes scan (b.begin() + (long) i, b.begin() + (long) i + 2 + ((b[i + 2] << 8) | b[i + 3]));
            // The last two bytes are the end marker, so the second scan header lands just before
            // it.
            b.insert (b.end() - 2, scan.begin(), scan.end());
            return b;
        }
    ADD_FAILURE() << "no scan";
    return b;
}
} // namespace

TEST (PictureFile, DeclaredSizesAreReadAsEachDecoderReadsThem)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::optional<juce::Point<int>> size;
    };

    // A JPEG comment segment holding a fake frame header is skipped by its length, as the
    // decoder skips it.
    auto withComment = jpeg (5, 4);
    // The length 11 covers its own two bytes and the nine after them. A reader that searched for a
    // frame marker instead of skipping the segment would report 65535 x 65535.
    const Bytes comment { 0xFF, 0xFE, 0, 11, 0xFF, 0xC0, 0, 0x11, 8, 0xFF, 0xFF, 0xFF, 0xFF };
    withComment.insert (withComment.begin() + 2, comment.begin(), comment.end());

    // Stray bytes before a GIF image descriptor and a comment extension are stepped over.
    auto gifWithExtras = gif();
    const Bytes extras { 0x00, 0x17, '!', 0xFE, 3, 'a', 'b', 'c', 0 };
    gifWithExtras.insert (gifWithExtras.begin() + 27, extras.begin(), extras.end());

    // No limit applies at this stage: 60000 x 60000 is reported as it stands, and a PNG width too
    // large for an int becomes the largest int instead of turning negative. The GIF cut to 30
    // bytes ends before its width, which starts at offset 32.
    const Case cases[] {
        { "png", png (7, 5), juce::Point<int> { 7, 5 } },
        { "jpeg", jpeg (9, 6), juce::Point<int> { 9, 6 } },
        { "gif", gif(), juce::Point<int> { 1, 1 } },
        { "jpeg with a comment", withComment, juce::Point<int> { 5, 4 } },
        { "gif with extras", gifWithExtras, juce::Point<int> { 1, 1 } },
        { "giant png", pngDeclaring (60000, 60000), juce::Point<int> { 60000, 60000 } },
        { "png past int", pngDeclaring (0xFFFFFFFFu, 1), juce::Point<int> { std::numeric_limits<int>::max(), 1 } },
        { "giant jpeg", jpegDeclaring (65000, 65000), juce::Point<int> { 65000, 65000 } },
        { "giant gif", gifDeclaring (65535, 65535), juce::Point<int> { 65535, 65535 } },
        { "png without IHDR first", []
          { auto b = png(); b[12] = 'X'; return b; }(),
          std::nullopt },
        { "jpeg cut before its frame", cut (jpeg(), 4), std::nullopt },
        { "jpeg ending before a scan", []
          { Bytes b { 0xFF, 0xD8, 0xFF, 0xD9 }; return b; }(),
          std::nullopt },
        { "gif cut in its descriptor", cut (gif(), 30), std::nullopt },
        { "gif trailer first", []
          { auto b = gif(); b[19] = ';'; return b; }(),
          std::nullopt },
        { "gif of no screen", []
          { auto b = gif(); b[6] = b[7] = 0; return b; }(),
          std::nullopt },
        { "garbage", Bytes { 'h', 'e', 'l', 'l', 'o' }, std::nullopt },
        { "empty", Bytes {}, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (PictureFile::declaredSize (c.bytes.data(), c.bytes.size()), c.size);
    }
}

TEST (PictureFile, OnlyPicturesWithinTheLimitsAreDecoded)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        juce::Point<int> decoded; // 0 x 0: refused, no image
    };

    // The PNG cut to 60 bytes keeps its signature and whole size header, 33 bytes, so its size of
    // 40 x 30 is readable and allowed; it is refused because the picture data is incomplete.
    const Case cases[] {
        { "png", png (7, 5), { 7, 5 } },
        { "jpeg", jpeg (9, 6), { 9, 6 } },
        { "gif", gif(), { 1, 1 } },
        { "giant png", pngDeclaring (60000, 60000), {} },
        { "png one past the side", pngDeclaring (PictureFile::kMaxSide + 1, 1), {} },
        { "png over the pixel count", pngDeclaring (10000, 4001), {} },
        { "giant jpeg", jpegDeclaring (65000, 65000), {} },
        { "giant gif", gifDeclaring (65535, 65535), {} },
        { "truncated png", cut (png (40, 30), 60), {} },
        { "truncated jpeg", cut (jpeg (40, 30), 200), {} },
        { "jpeg with a second scan", jpegWithASecondScan(), {} },
        { "garbage", Bytes (300, 0x5A), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = PictureFile::decode (c.bytes.data(), c.bytes.size());
        // A refused picture gives an invalid image, turned into 0 x 0 here so that one comparison
        // serves both outcomes.
        EXPECT_EQ (image.isValid() ? juce::Point<int> (image.getWidth(), image.getHeight()) : juce::Point<int>(), c.decoded);
    }

    // Each limit at its edge and one past it: a header may lie about either side.
    struct SizeCase
    {
        juce::Point<int> size;
        bool allowed;
    };
    constexpr auto side = PictureFile::kMaxSide;
    // 10000 x 4000 is exactly 40,000,000 pixels and passes; one more row makes 40,010,000 and
    // fails. These sizes go straight to sizeAllowed, with no file involved, so only the limits can
    // decide.
    const SizeCase sizes[] {
        { { 10000, 4000 }, true }, // the pixel count
        { { 10000, 4001 }, false },
        { { side, 1 }, true }, // the width
        { { side + 1, 1 }, false },
        { { 1, side }, true }, // the height
        { { 1, side + 1 }, false },
        { { 0, 5 }, false }, // nothing to show
        { { 5, 0 }, false },
    };
    for (const auto& c : sizes)
    {
        SCOPED_TRACE (juce::String (c.size.x) + " x " + juce::String (c.size.y));
        EXPECT_EQ (PictureFile::sizeAllowed (c.size), c.allowed);
    }
}

TEST (PictureFile, FilesAreReadOnlyWhenRegular)
{
    const auto folder = juce::File::createTempFile ("pictures");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("ok.png");
    const auto bytes = png (4, 4);
    ASSERT_TRUE (good.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_TRUE (PictureFile::load (good).isValid());
    EXPECT_FALSE (PictureFile::load (folder).isValid());
    EXPECT_FALSE (PictureFile::load (folder.getChildFile ("missing.png")).isValid());
    // On systems that have it, this device never reaches an end of file, so a loader that simply
    // read to the end would not return.
    EXPECT_FALSE (PictureFile::load (juce::File ("/dev/zero")).isValid());

    // The load checks above do not stop the test when they fail, so the folder is removed either
    // way.
    folder.deleteRecursively();
}

TEST (PictureFile, MutatedPicturesNeverThrowAndNeverDecodePastTheLimits)
{
    // Mutations aimed at the headers, where the sizes and lengths live, and cuts anywhere.
    const std::vector<Bytes> seeds { png (20, 10), jpeg (20, 10), gif(), jpegDeclaring (30, 30) };
    // A fixed seed repeats the same mutations on each run, so a failure can be reproduced.
    juce::Random random (20261214);
    int decoded = 0;

    for (int round = 0; round < 4000; ++round)
    {
        // Works on a copy: the edits of one round pile up, but the next round starts from an
        // intact seed.
        auto b = seeds[(size_t) random.nextInt ((int) seeds.size())];
        const int edits = 1 + random.nextInt (6);
        // A cut at offset 0 leaves nothing, and nextInt needs a range above zero, so the round's
        // edits stop once the bytes are gone.
        for (int e = 0; e < edits && ! b.empty(); ++e)
        {
            const auto headerEnd = juce::jmin ((int) b.size(), 64);
            // About half the edits are confined to the first 64 bytes, the rest fall anywhere. For
            // a picture shorter than that, both ranges are the same.
            const auto at = (size_t) random.nextInt (random.nextBool() ? headerEnd : (int) b.size());
            switch (random.nextInt (4))
            {
                case 0:
                    b[at] = (juce::uint8) random.nextInt (256);
                    break;
                case 1:
                    b[at] = random.nextBool() ? 0xFF : 0x00;
                    break;
                case 2:
                    // Removing a byte shifts all that follows, so stored lengths no longer match
                    // the data after them.
                    b.erase (b.begin() + (std::ptrdiff_t) at);
                    break;
                default:
                    b.resize (at);
                    break;
            }
        }

        juce::Image image;
        EXPECT_NO_THROW (image = PictureFile::decode (b.data(), b.size()));
        if (image.isValid())
        {
            // Counted so that the check at the end can tell whether the size check below ran at
            // all; if no mutated picture decoded, it would pass without testing anything.
            ++decoded;
            EXPECT_TRUE (PictureFile::sizeAllowed ({ image.getWidth(), image.getHeight() }));
        }
    }

    EXPECT_GT (decoded, 0) << "some mutations keep a picture readable";
}
