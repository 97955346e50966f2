#include "look/PictureFile.h"

#include "base/JpegDecoder.h"
#include "base/RegularFile.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

// The system codecs, called directly: JUCE's glue for the PNG and JPEG libraries lets a decoding
// error return into the library, and its GIF reader indexes its palette with unchecked codes;
// each crashes on a damaged file.
#include <gif_lib.h>
#include <png.h>

namespace
{
using Bytes = const juce::uint8*;

int bigEndian16 (Bytes p) { return (p[0] << 8) | p[1]; }
int littleEndian16 (Bytes p) { return p[0] | (p[1] << 8); }
juce::int64 bigEndian32 (Bytes p) { return ((juce::int64) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

constexpr juce::uint8 kPngSignature[] { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

/** libpng reads IHDR as the first chunk and refuses anything else there. */
std::optional<juce::Point<int>> pngSize (Bytes data, size_t size)
{
    if (size < 24 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return std::nullopt;

    // Four bytes each; anything past an int is refused by the limits anyway.
    auto side = [] (juce::int64 value)
    { return (int) juce::jmin (value, (juce::int64) std::numeric_limits<int>::max()); };
    return juce::Point<int> { side (bigEndian32 (data + 16)), side (bigEndian32 (data + 20)) };
}

bool isFrameHeader (int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/** Walks the markers as the JPEG library does up to the first scan: garbage between markers is
    skipped, every segment but the restart markers carries a length, a second start-of-image or
    frame header, or an end before the scan, fails. The frame header's size is what the decoder
    allocates. */
std::optional<juce::Point<int>> jpegSize (Bytes data, size_t size)
{
    std::optional<juce::Point<int>> frame;
    size_t pos = 2;

    for (;;)
    {
        // The next marker: skip to a 0xFF, past any fill bytes; 0xFF 0x00 is no marker.
        int marker = 0;
        while (marker == 0)
        {
            while (pos < size && data[pos] != 0xFF)
                ++pos;
            while (pos < size && data[pos] == 0xFF)
                ++pos;
            if (pos >= size)
                return std::nullopt;
            marker = data[pos++];
        }

        if (marker == 0xD8 || marker == 0xD9)
            return std::nullopt;
        if (marker == 0xDA)
            return frame;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;

        if (pos + 2 > size)
            return std::nullopt;
        const auto length = (size_t) bigEndian16 (data + pos);
        if (length < 2)
            return std::nullopt;

        if (isFrameHeader (marker))
        {
            if (frame.has_value() || length < 8 || pos + 7 > size)
                return std::nullopt;
            frame = juce::Point<int> { bigEndian16 (data + pos + 5), bigEndian16 (data + pos + 3) };
        }

        pos += length;
    }
}

/** Walks to the first image descriptor, whose size a reader allocates: the screen descriptor and
    its palette, then extensions (sub-blocks up to an empty one) and stray bytes until a ',' or
    the trailer. */
std::optional<juce::Point<int>> gifSize (Bytes data, size_t size)
{
    if (size < 13)
        return std::nullopt;
    if (littleEndian16 (data + 6) <= 0 || littleEndian16 (data + 8) <= 0)
        return std::nullopt;

    size_t pos = 13;
    if ((data[10] & 0x80) != 0)
        pos += (size_t) 3 * (size_t) (2 << (data[10] & 7));

    // A sub-block: its length byte and data; -1 when cut short, else its length.
    auto readBlock = [&]() -> int
    {
        if (pos >= size)
            return -1;
        const int n = data[pos++];
        if (n == 0)
            return 0;
        if (pos + (size_t) n > size)
        {
            pos = size;
            return -1;
        }
        pos += (size_t) n;
        return n;
    };

    while (pos < size)
    {
        const auto introducer = data[pos++];
        if (introducer == ';')
            return std::nullopt;

        if (introducer == '!')
        {
            if (pos >= size)
                return std::nullopt;
            const auto label = data[pos++];
            if (label == 0xF9 && readBlock() < 0)
                continue;

            int n = 0;
            do
                n = readBlock();
            while (n > 0);

            if (n < 0)
                return std::nullopt;
            continue;
        }

        if (introducer != ',')
            continue;

        if (pos + 9 > size)
            return std::nullopt;
        return juce::Point<int> { littleEndian16 (data + pos + 4), littleEndian16 (data + pos + 6) };
    }

    return std::nullopt;
}
/** The PNG library's simplified reader keeps its own error recovery: a damaged file gives 0. */
juce::Image decodePng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    if (! PictureFile::sizeAllowed ({ (int) juce::jmin (png.width, 0x7fffffffu), (int) juce::jmin (png.height, 0x7fffffffu) }))
    {
        png_image_free (&png);
        return {};
    }

    // JUCE's ARGB pixels are B, G, R, A in memory on this platform, and premultiplied.
    png.format = PNG_FORMAT_BGRA;
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
            return {};

        for (int y = 0; y < pixels.height; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                row[x].premultiply();
        }
    }
    return image;
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    juce::Image image;
    std::optional<juce::Image::BitmapData> pixels;
    const auto place = [&] (int width, int height) -> JpegDecoder::Target
    {
        if (! PictureFile::sizeAllowed ({ width, height }))
            return {};
        image = juce::Image (juce::Image::ARGB, width, height, false);
        pixels.emplace (image, juce::Image::BitmapData::writeOnly);
        return { pixels->data, pixels->lineStride };
    };
    if (! JpegDecoder::decode (data, size, place))
        return {};
    pixels.reset();
    return image;
}

/** The first image of a GIF, through giflib; colours outside the palette and the transparent
    index stay clear. A damaged or cut file gives no image. */
juce::Image decodeGif (const void* data, size_t size)
{
    struct Source
    {
        Bytes bytes;
        size_t size;
        size_t read;
    } source { static_cast<Bytes> (data), size, 0 };

    auto readSome = [] (GifFileType* file, GifByteType* into, int wanted) -> int
    {
        auto& from = *static_cast<Source*> (file->UserData);
        const auto count = juce::jmin ((size_t) juce::jmax (0, wanted), from.size - from.read);
        std::memcpy (into, from.bytes + from.read, count);
        from.read += count;
        return (int) count;
    };

    int error = 0;
    std::unique_ptr<GifFileType, void (*) (GifFileType*)> gif (DGifOpen (&source, readSome, &error), [] (GifFileType* file)
                                                               { DGifCloseFile (file, nullptr); });
    if (gif == nullptr)
        return {};

    int transparent = -1;
    for (;;)
    {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType (gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return {};

        if (type == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension (gif.get(), &code, &block) == GIF_ERROR)
                return {};
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 1) != 0)
                transparent = block[4];
            while (block != nullptr)
                if (DGifGetExtensionNext (gif.get(), &block) == GIF_ERROR)
                    return {};
            continue;
        }

        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
    }

    if (DGifGetImageDesc (gif.get()) == GIF_ERROR)
        return {};

    const auto& frame = gif->Image;
    const auto* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (palette == nullptr || ! PictureFile::sizeAllowed ({ frame.Width, frame.Height }))
        return {};

    juce::Image image (juce::Image::ARGB, frame.Width, frame.Height, true);
    std::vector<GifPixelType> line ((size_t) frame.Width);
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        // Interlaced rows arrive in four passes.
        const int starts[] { 0, 4, 2, 1 };
        const int steps[] { 8, 8, 4, 2 };
        const int passes = frame.Interlace ? 4 : 1;

        for (int pass = 0; pass < passes; ++pass)
            for (int y = frame.Interlace ? starts[pass] : 0; y < frame.Height; y += frame.Interlace ? steps[pass] : 1)
            {
                if (DGifGetLine (gif.get(), line.data(), frame.Width) == GIF_ERROR)
                    return {};

                auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                for (int x = 0; x < frame.Width; ++x)
                {
                    const int index = line[(size_t) x];
                    if (index == transparent || index >= palette->ColorCount)
                        continue;
                    const auto& c = palette->Colors[index];
                    row[x].setARGB (0xFF, c.Red, c.Green, c.Blue);
                }
            }
    }
    return image;
}
} // namespace

PictureFile::Format PictureFile::formatOf (const void* data, size_t size)
{
    const auto* bytes = static_cast<Bytes> (data);

    if (size >= sizeof (kPngSignature) && std::memcmp (bytes, kPngSignature, sizeof (kPngSignature)) == 0)
        return Format::png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return Format::jpeg;
    if (size >= 6 && (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0))
        return Format::gif;
    return Format::unknown;
}

std::optional<juce::Point<int>> PictureFile::declaredSize (const void* data, size_t size)
{
    const auto* bytes = static_cast<Bytes> (data);

    switch (formatOf (data, size))
    {
        case Format::png:
            return pngSize (bytes, size);
        case Format::jpeg:
            return jpegSize (bytes, size);
        case Format::gif:
            return gifSize (bytes, size);
        case Format::unknown:
            break;
    }
    return std::nullopt;
}

bool PictureFile::sizeAllowed (juce::Point<int> size)
{
    return size.x > 0 && size.y > 0 && size.x <= kMaxSide && size.y <= kMaxSide
           && (juce::int64) size.x * size.y <= kMaxPixels;
}

juce::Image PictureFile::decode (const void* data, size_t size)
{
    const auto declared = declaredSize (data, size);
    if (! declared.has_value() || ! sizeAllowed (*declared))
        return {};

    try
    {
        switch (formatOf (data, size))
        {
            case Format::png:
                return decodePng (data, size);
            case Format::jpeg:
                return decodeJpeg (data, size);
            case Format::gif:
                return decodeGif (data, size);
            case Format::unknown:
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Within the limits, but the machine has no room for it: no picture.
    }
    return {};
}

juce::Image PictureFile::load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (RegularFile::read (file, kMaxFileBytes, bytes) != RegularFile::ReadOutcome::ok)
        return {};
    return decode (bytes.getData(), bytes.getSize());
}
