#include "base/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST (OutsideText, ReplacesEachMalformedByteAndKeepsWellFormedText)
{
    const std::string r = "\xef\xbf\xbd"; // U+FFFD in UTF-8
    struct Case
    {
        std::string bytes;
        std::string text;
        bool valid;
    };
    const Case cases[] {
        { "plain", "plain", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "\xef\xbf\xbd", r, true }, // a real U+FFFD stays one character
        { "\xff", r, false },
        { "a\xc2", "a" + r, false },                       // lead byte cut off at the end
        { "\xe2\x82", r + r, false },                      // a three-byte lead with one follower
        { "\xc0\x80", r + r, false },                      // overlong zero
        { "\xed\xa0\x80", r + r + r, false },              // a surrogate
        { "\xf4\x90\x80\x80", r + r + r + r, false },      // above U+10FFFF
        { "\x80x", r + "x", false },                       // a lone continuation byte
        { std::string ("a\0b", 3), "a" + r + "b", false }, // a zero byte does not cut the text short
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = OutsideText::fromUtf8 (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), c.text);
        EXPECT_EQ (OutsideText::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
        EXPECT_EQ (OutsideText::decode (c.bytes.data(), c.bytes.size()).has_value(), c.valid);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) OutsideText::rawSize (text)));
    }
}

TEST (OutsideText, DecodesCodePointsWithoutReadingPastTheGivenLength)
{
    // The bytes after the given length would complete the sequence: they must not be used.
    const char bytes[] = "x\xe2\x82\xac";
    EXPECT_FALSE (OutsideText::decode (bytes, 3).has_value());

    const auto whole = OutsideText::decode (bytes, 4);
    ASSERT_TRUE (whole.has_value());
    EXPECT_EQ (*whole, (std::vector<juce::juce_wchar> { 'x', 0x20ac }));
}
