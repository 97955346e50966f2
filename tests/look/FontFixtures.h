#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

/** Font files made from DejaVu Sans for the font tests: damaged, turned into a symbol face,
    repeated into a collection, or renamed. */
namespace FontFixtures
{
inline juce::File dejaVuSans()
{
    return juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

/** A copy of an installed font file whose family name is replaced by one of the same length
    in every place the file spells it (ASCII and UTF-16), so that it names a family of its own. */
inline void copyRenamed (const juce::File& from, const juce::String& oldName, const juce::String& newName, const juce::File& to)
{
    ASSERT_EQ (oldName.length(), newName.length());
    juce::MemoryBlock data;
    ASSERT_TRUE (from.loadFileAsData (data)) << from.getFullPathName();
    auto* bytes = static_cast<char*> (data.getData());
    const auto replaceAll = [&] (const std::string& a, const std::string& b)
    {
        std::string_view view (bytes, data.getSize());
        for (auto at = view.find (a); at != std::string_view::npos; at = view.find (a, at + a.size()))
            std::copy (b.begin(), b.end(), bytes + at);
    };
    const auto utf16 = [] (const juce::String& text)
    {
        std::string wide;
        for (const auto c : text)
            wide += { '\0', (char) c };
        return wide;
    };
    replaceAll (oldName.toStdString(), newName.toStdString());
    replaceAll (utf16 (oldName), utf16 (newName));
    ASSERT_TRUE (to.getParentDirectory().createDirectory());
    ASSERT_TRUE (to.replaceWithData (data.getData(), data.getSize()));
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName() << ": tools/setup.sh installs fonts-dejavu";
    return data;
}

inline juce::uint32 bigEndian32 (const juce::MemoryBlock& data, size_t at)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (data.getData()) + at);
}

inline void putBigEndian32 (juce::MemoryBlock& data, size_t at, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        data[at + i] = (char) (value >> (24 - 8 * i));
}

/** Where a table of a single-face font file starts, and how long it is. */
inline std::pair<size_t, size_t> table (const juce::MemoryBlock& font, const char* tag)
{
    const auto count = (size_t) juce::ByteOrder::bigEndianShort (static_cast<const char*> (font.getData()) + 4);
    for (size_t i = 0; i < count; ++i)
    {
        const auto entry = 12 + 16 * i;
        if (std::memcmp (static_cast<const char*> (font.getData()) + entry, tag, 4) == 0)
            return { bigEndian32 (font, entry + 8), bigEndian32 (font, entry + 12) };
    }
    ADD_FAILURE() << "no " << tag << " table";
    return { 0, 0 };
}

/** DejaVu Sans with every glyph's offset into its outlines past their end: FreeType opens it
    and loads each letter as an empty glyph, as a copy damaged on the way would. */
inline juce::MemoryBlock damagedDejaVu()
{
    auto font = bytesOf (dejaVuSans());
    const auto [loca, length] = table (font, "loca");
    for (size_t at = loca + 4; at + 4 <= loca + length; at += 4) // long offsets in this file
        putBigEndian32 (font, at, 0x7ffffff0);
    return font;
}

/** DejaVu Sans whose glyphs all carry the name "space": a face that maps the letters' codes to
    glyphs that are not the letters, as a symbol face does. */
inline juce::MemoryBlock symbolDejaVu()
{
    auto font = bytesOf (dejaVuSans());
    const auto [post, length] = table (font, "post");
    EXPECT_EQ (bigEndian32 (font, post), 0x00020000u) << "glyph names by index";
    const auto glyphs = (size_t) juce::ByteOrder::bigEndianShort (static_cast<const char*> (font.getData()) + post + 32);
    for (size_t g = 0; g < glyphs; ++g)
    {
        font[post + 34 + 2 * g] = 0;
        font[post + 35 + 2 * g] = 3; // the standard name "space"
    }
    return font;
}

/** A collection of count faces, all the same DejaVu Sans. */
inline juce::MemoryBlock collectionOf (int count)
{
    const auto font = bytesOf (dejaVuSans());
    const auto header = (size_t) (12 + 4 * count);
    juce::MemoryBlock data (header + font.getSize(), true);
    data.copyFrom ("ttcf", 0, 4);
    putBigEndian32 (data, 4, 0x00010000);
    putBigEndian32 (data, 8, (juce::uint32) count);
    for (int i = 0; i < count; ++i)
        putBigEndian32 (data, 12 + 4 * (size_t) i, (juce::uint32) header);
    data.copyFrom (font.getData(), (int) header, font.getSize());
    // Table offsets count from the start of the file.
    const auto tables = (size_t) juce::ByteOrder::bigEndianShort (static_cast<const char*> (font.getData()) + 4);
    for (size_t i = 0; i < tables; ++i)
        putBigEndian32 (data, header + 12 + 16 * i + 8, bigEndian32 (font, 12 + 16 * i + 8) + (juce::uint32) header);
    return data;
}
} // namespace FontFixtures
