/*
 * Converts raw YUYV and Motion-JPEG buffers to ARGB images and gives a null image when a check
 * fails. YUYV needs only a size check before its fixed-point colour conversion. For JPEG, jpegSize
 * first walks the marker segments, gathering in local state which tables are defined and what the
 * frame header declared, because the scan header is checked against both. The decoder is called
 * only when the declared size equals the agreed one. Nothing is kept between calls.
 */
#include "platform/CameraFrameDecoder.h"

#include "base/JpegDecoder.h"

#include <array>
#include <cstring>

namespace
{
// BT.601 limited range to full-range RGB, in 8.8 fixed point.
constexpr int kLumaOffset = 16, kChromaOffset = 128;
// Each factor is the real coefficient times 256: 298 is about 1.164, which stretches luma 16 to
// 235 over 0 to 255.
constexpr int kLumaScale = 298, kRedFromV = 409, kGreenFromU = 100, kGreenFromV = 208, kBlueFromU = 516;
constexpr int kRound = 128;

constexpr juce::uint8 kMarker = 0xFF;
constexpr juce::uint8 kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA, kQuantTable = 0xDB;
constexpr juce::uint8 kBaseline = 0xC0, kExtended = 0xC1, kHuffmanTable = 0xC4;
constexpr int kQuantTables = 4, kHuffmanDefaults = 2; // the decoder's standard tables: ids 0 and 1

// Drops the 8 fraction bits before clamping, so an out-of-range colour saturates instead of
// wrapping into the neighbouring channel.
juce::uint8 clampByte (int v) { return (juce::uint8) juce::jlimit (0, 255, v >> 8); }

juce::uint32 rgbOf (int y, int u, int v)
{
    // Half a unit is added once, in the term all three channels share, so each rounds to nearest.
    // With neutral chroma, y = 235 gives 298 * 219 + 128 = 65390, and 65390 >> 8 = 255.
    const int c = kLumaScale * (y - kLumaOffset) + kRound, d = u - kChromaOffset, e = v - kChromaOffset;
    return 0xFF000000u | ((juce::uint32) clampByte (c + kRedFromV * e) << 16)
           | ((juce::uint32) clampByte (c - kGreenFromU * d - kGreenFromV * e) << 8) | clampByte (c + kBlueFromU * d);
}

int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }

// The three codes left out lie inside the range but do not start a frame; 0xC4, for one, carries
// Huffman tables.
bool isFrameMarker (juce::uint8 m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// These markers have no length field, so the walk must not read one after them.
bool isStandalone (juce::uint8 m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

struct Frame
{
    int width = 0, height = 0;
    bool found = false;
    std::array<int, 3> ids {};
    int components = 0;
};

// Checks the frame header's segment (after its length): a precision of 8, 1 or 3 components with
// distinct ids, quantisation tables defined before, and the subsampling the decoder implements
// (the first component 1 or 2 each way, the others 1; no fraction of a sample to interpolate).
bool readFrameHeader (const juce::uint8* body, int length, const std::array<bool, kQuantTables>& quantDefined, Frame& frame)
{
    if (length < 6 || body[0] != 8)
        return false;
    const int components = body[5];
    if ((components != 1 && components != 3) || length != 6 + 3 * components)
        return false;
    // The segment stores height before width, hence offset 3 for the width and 1 for the height.
    Frame read { bigEndian16 (body + 3), bigEndian16 (body + 1), true, {}, components };
    for (int c = 0; c < components; ++c)
    {
        const auto* component = body + 6 + 3 * c;
        const int h = component[1] >> 4, v = component[1] & 0x0F, table = component[2];
        const int most = c == 0 ? 2 : 1;
        if (h < 1 || h > most || v < 1 || v > most || table >= kQuantTables || ! quantDefined[(size_t) table])
            return false;
        read.ids[(size_t) c] = component[0];
        for (int earlier = 0; earlier < c; ++earlier)
            if (read.ids[(size_t) earlier] == component[0])
                return false;
    }
    frame = read;
    return frame.width > 0 && frame.height > 0 && frame.width <= CameraFrameDecoder::kMaxSide && frame.height <= CameraFrameDecoder::kMaxSide;
}

// Each table in a quantisation segment: 64 entries of 8 or 16 bits.
bool readQuantTables (const juce::uint8* body, int length, std::array<bool, kQuantTables>& quantDefined)
{
    int at = 0;
    while (at < length)
    {
        const int precision = body[at] >> 4, table = body[at] & 0x0F;
        // One byte of precision and id, then the entries: 65 bytes for an 8-bit table, 129 for a
        // 16-bit one. Several tables may follow each other in one segment.
        const int size = 1 + 64 * (precision == 0 ? 1 : 2);
        if (precision > 1 || table >= kQuantTables || at + size > length)
            return false;
        quantDefined[(size_t) table] = true;
        at += size;
    }
    return length > 0;
}

// Walks the tables packed in one segment: a class and id byte, 16 counts of codes by length, then
// one byte per code. Flags are indexed by class * 4 + id, so DC tables use 0 to 3 and AC tables 4
// to 7; AC table 1 sets flag 5.
bool huffmanSegmentDefines (const juce::uint8* body, int length, std::array<bool, 8>& defined)
{
    int at = 0;
    while (at < length)
    {
        // The 16 counts must lie inside the segment before they are summed.
        if (at + 17 > length)
            return false;
        const int tableClass = body[at] >> 4, table = body[at] & 0x0F;
        if (tableClass > 1 || table > 3)
            return false;
        int codes = 0;
        for (int i = 1; i <= 16; ++i)
            codes += body[at + i];
        if (codes > 256 || at + 17 + codes > length)
            return false;
        defined[(size_t) (tableClass * 4 + table)] = true;
        at += 17 + codes;
    }
    return length > 0;
}

// The scan header: one interleaved scan of every component of the frame, in its order, each with
// Huffman tables that are defined or standard, and the parameters of a sequential scan.
bool readScanHeader (const juce::uint8* body, int length, const Frame& frame, const std::array<bool, 8>& huffmanDefined)
{
    if (length < 1)
        return false;
    const int components = body[0];
    // A count byte, two bytes per component and three parameters: 10 bytes for three components.
    if (components != frame.components || length != 4 + 2 * components)
        return false;
    const auto* parameters = body + 1 + 2 * components;
    // Coefficients 0 to 63 in a single pass; other values belong to progressive scans.
    if (parameters[0] != 0 || parameters[1] != 63 || parameters[2] != 0)
        return false;
    for (int c = 0; c < components; ++c)
    {
        if (body[1 + 2 * c] != frame.ids[(size_t) c])
            return false;
        const int dc = body[2 + 2 * c] >> 4, ac = body[2 + 2 * c] & 0x0F;
        if (dc > 3 || ac > 3)
            return false;
        // Ids 0 and 1 may go undefined because the decoder has standard tables for them; 2 and 3
        // must have appeared in the stream.
        if ((dc >= kHuffmanDefaults && ! huffmanDefined[(size_t) dc]) || (ac >= kHuffmanDefaults && ! huffmanDefined[(size_t) (4 + ac)]))
            return false;
    }
    return true;
}

// Within scan data a 0xFF data byte is followed by a zero, so this pair can't be picture data. It
// need not be the last two bytes, which lets a driver's padding follow it.
bool endsAfter (const juce::uint8* data, size_t from, size_t bytes)
{
    for (size_t i = from; i + 1 < bytes; ++i)
        if (data[i] == kMarker && data[i + 1] == kEndOfImage)
            return true;
    return false;
}
} // namespace

namespace CameraFrameDecoder
{
juce::Image fromYuyv (const juce::uint8* data, size_t bytes, int width, int height, int bytesPerLine)
{
    if (data == nullptr || width <= 0 || height <= 0 || width % 2 != 0 || width > kMaxSide || height > kMaxSide
        || bytesPerLine < width * 2)
        return {};
    // The last line needs only its pixels, not its padding: 4 x 2 pixels at 16 bytes per line need
    // 16 + 8 = 24 bytes, not 32.
    const auto needed = (size_t) bytesPerLine * (size_t) (height - 1) + (size_t) width * 2;
    if (bytes < needed)
        return {};

    // The image is left uncleared because the loop below writes each pixel.
    juce::Image picture (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* in = data + (size_t) bytesPerLine * (size_t) y;
        auto* line = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
        for (int x = 0; x < width; x += 2, in += 4)
        {
            // Two neighbouring pixels share one U and one V, which is why an odd width is refused
            // above.
            line[x] = rgbOf (in[0], in[1], in[3]);
            line[x + 1] = rgbOf (in[2], in[1], in[3]);
        }
    }
    return picture;
}

std::optional<juce::Point<int>> jpegSize (const juce::uint8* data, size_t bytes)
{
    if (data == nullptr || bytes < 4 || data[0] != kMarker || data[1] != kStartOfImage)
        return std::nullopt;

    std::array<bool, kQuantTables> quantDefined {};
    std::array<bool, 8> huffmanDefined {};
    Frame frame;
    size_t at = 2;
    // At each turn `at` stands where a marker must begin, and four bytes cover the marker and its
    // length field.
    while (at + 4 <= bytes)
    {
        if (data[at] != kMarker)
            return std::nullopt;
        const auto marker = data[at + 1];
        if (marker == kMarker)
        {
            ++at; // fill byte
            continue;
        }
        if (isStandalone (marker))
        {
            at += 2;
            continue;
        }
        if (marker == kEndOfImage || marker == kStartOfImage)
            return std::nullopt;

        const int length = bigEndian16 (data + at + 2);
        // The length counts its own two bytes, so less than 2 is malformed. A segment with one
        // 8-bit quantisation table has length 67 and a body of 65.
        if (length < 2 || at + 2 + (size_t) length > bytes)
            return std::nullopt;
        const auto* body = data + at + 4;
        const int bodyLength = length - 2;

        if (isFrameMarker (marker))
        {
            // A second frame header is refused, so the size returned can't be replaced by a later
            // one.
            if (frame.found || (marker != kBaseline && marker != kExtended)
                || ! readFrameHeader (body, bodyLength, quantDefined, frame))
                return std::nullopt;
        }
        else if (marker == kQuantTable)
        {
            if (! readQuantTables (body, bodyLength, quantDefined))
                return std::nullopt;
        }
        else if (marker == kHuffmanTable)
        {
            if (! huffmanSegmentDefines (body, bodyLength, huffmanDefined))
                return std::nullopt;
        }
        else if (marker == kStartOfScan)
        {
            // The search for the end marker starts at the first byte after the scan header.
            if (! frame.found || ! readScanHeader (body, bodyLength, frame, huffmanDefined) || ! endsAfter (data, at + 2 + (size_t) length, bytes))
                return std::nullopt;
            return juce::Point<int> { frame.width, frame.height };
        }
        at += 2 + (size_t) length;
    }
    return std::nullopt;
}

juce::Image fromMjpeg (const juce::uint8* data, size_t bytes, juce::Point<int> agreedSize)
{
    const auto size = jpegSize (data, bytes);
    if (! size.has_value() || *size != agreedSize)
        return {};

    juce::Image picture;
    // Filled inside the callback yet needed until decoding ends, since the decoder writes through
    // its pointer.
    std::optional<juce::Image::BitmapData> pixels;
    const auto place = [&] (int width, int height) -> JpegDecoder::Target
    {
        // The size the decoder reports must match the checked one before memory is allocated for
        // it.
        if (width != size->x || height != size->y)
            return {};
        picture = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        pixels.emplace (picture, juce::Image::BitmapData::writeOnly);
        return { pixels->data, pixels->lineStride };
    };
    if (! JpegDecoder::decode (data, bytes, place))
        return {};
    // The writable view ends before the picture is handed out.
    pixels.reset();
    return picture;
}
} // namespace CameraFrameDecoder
