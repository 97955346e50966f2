/*
 * Checks UTF-8 byte by byte and turns it into JUCE text or an array of code points. One walk over
 * the bytes serves replacement, validation and decoding, which differ only in the function they
 * hand it for each code point. fromUtf8 validates first and walks a second time only when
 * something must be replaced, so well-formed input is converted without the intermediate stream.
 */
#include "base/OutsideText.h"

#include <cstring>

namespace OutsideText
{
namespace
{
    /** Length of the well-formed sequence at p (1 to 4), or 0 when none starts there. Reads no
        byte at or past end. Zero counts as invalid. */
    int sequenceLength (const juce::uint8* p, const juce::uint8* end, juce::juce_wchar& codePoint)
    {
        const auto lead = *p;

        if (lead == 0)
            return 0;

        if (lead < 0x80)
        {
            codePoint = lead;
            return 1;
        }

        int length = 0;
        juce::uint32 value = 0;
        juce::uint32 lowest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            length = 2;
            value = lead & 0x1fu;
            lowest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            length = 3;
            value = lead & 0x0fu;
            lowest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            length = 4;
            value = lead & 0x07u;
            lowest = 0x10000;
        }
        else
        {
            return 0; // a continuation byte or 0xf8..0xff
        }

        // Checked before the loop, so a sequence cut off by the end of the data is refused without
        // reading past it.
        if (end - p < length)
            return 0;

        for (int i = 1; i < length; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return 0;

            // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            value = (value << 6) | (p[i] & 0x3fu);
        }

        // The lowest value for each length rules out overlong forms: c0 af gives 0x2f, below 0x80.
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return 0;

        codePoint = (juce::juce_wchar) value;
        return length;
    }

    /** Walks the bytes, calling take for each code point (kReplacement for each bad byte);
        returns whether all were well-formed. */
    template <typename Take>
    bool walk (const void* data, size_t numBytes, Take&& take)
    {
        auto* p = static_cast<const juce::uint8*> (data);
        const auto* end = p + numBytes;
        bool valid = true;

        while (p < end)
        {
            juce::juce_wchar c = 0;
            const auto length = sequenceLength (p, end, c);

            if (length == 0)
            {
                valid = false;
                take (kReplacement, p, 1);
                // Only one byte is skipped, so reading resumes at the very next one: e2 41 gives
                // kReplacement, then 'A'.
                ++p;
            }
            else
            {
                take (c, p, length);
                p += length;
            }
        }

        return valid;
    }
} // namespace

juce::String fromUtf8 (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* text = static_cast<const char*> (data);

    if (isValidUtf8 (data, numBytes))
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));

    juce::MemoryOutputStream out (numBytes + 16);
    walk (data, numBytes, [&out] (juce::juce_wchar c, const juce::uint8* bytes, int length)
          {
        // A bad byte arrives with length 1; a U+FFFD really present in the input is three bytes
        // long and is copied as it stands.
        if (c == kReplacement && length == 1)
            out.write ("\xef\xbf\xbd", 3);
        else
            out.write (bytes, (size_t) length); });

    const auto* clean = static_cast<const char*> (out.getData());
    return juce::String (juce::CharPointer_UTF8 (clean), juce::CharPointer_UTF8 (clean + out.getDataSize()));
}

juce::String fromUtf8 (const juce::MemoryBlock& bytes)
{
    return fromUtf8 (bytes.getData(), bytes.getSize());
}

bool isValidUtf8 (const void* data, size_t numBytes)
{
    return numBytes == 0 || walk (data, numBytes, [] (juce::juce_wchar, const juce::uint8*, int) {});
}

std::optional<std::vector<juce::juce_wchar>> decode (const void* data, size_t numBytes)
{
    std::vector<juce::juce_wchar> codePoints;
    // Each code point takes at least one byte, so this is room enough and the array never
    // reallocates.
    codePoints.reserve (numBytes);

    if (numBytes > 0 && ! walk (data, numBytes, [&codePoints] (juce::juce_wchar c, const juce::uint8*, int)
                                { codePoints.push_back (c); }))
        return std::nullopt;

    return codePoints;
}

size_t rawSize (const juce::String& text)
{
    return std::strlen (text.toRawUTF8());
}
} // namespace OutsideText
