/*
 * Pins down how setting text turns into booleans, numbers, colours and enum values. The first test
 * covers the functions that take text alone; the others go through withValue, which builds an XML
 * element with or without the attribute. A missing attribute gives the fallback, while text
 * without a number counts as 0. Integers and enums out of range stop at the nearest limit, whereas
 * reals out of range give the fallback.
 */
#include "base/SettingText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (SettingText, ReadsTextLeniently)
{
    using namespace SettingText;

    // The results fit a look at the first character after the blanks: 1, t or y in either case
    // means true. So 1x is true, while on and -1 are false.
    const std::pair<const char*, bool> bools[] {
        { "1", true },
        { " t", true },
        { "True", true },
        { "yes", true },
        { "Y", true },
        { "1x", true },
        { "0", false },
        { "false", false },
        { "", false },
        { "no", false },
        { "on", false },
        { "-1", false },
    };
    for (const auto& [text, expected] : bools)
        EXPECT_EQ (readBool (text), expected) << text;

    // Digits are read up to the first other character, so 3.9 gives 3. A sign must touch its
    // digits, so "- 3" gives 0, and a number too large stops at the limit of int instead of
    // wrapping round.
    const std::pair<const char*, int> ints[] {
        { "42", 42 },
        { "  -12abc", -12 },
        { "+7", 7 },
        { "abc", 0 },
        { "", 0 },
        { "- 3", 0 },
        { "3.9", 3 },
        { "99999999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ (readInt (text), expected) << text;

    EXPECT_EQ (readInt64 ("99999999999999999999999"), std::numeric_limits<juce::int64>::max());
    // This is exactly -2^63, whose positive counterpart does not fit in an int64.
    EXPECT_EQ (readInt64 ("-9223372036854775808"), std::numeric_limits<juce::int64>::min());
    EXPECT_DOUBLE_EQ (readDouble (" 1.5e3x"), 1500.0);
    EXPECT_DOUBLE_EQ (readDouble ("x1"), 0.0);
}

namespace
{
// Null leaves the attribute out, whereas an empty text sets it. The readers tell the two apart:
// with fallback true, readBool gives true for the first and false for the second.
juce::XmlElement withValue (const char* text)
{
    juce::XmlElement element ("E");
    if (text != nullptr)
        element.setAttribute ("v", text);
    return element;
}
} // namespace

// The attribute readers serve files users edit by hand: each case is the attribute's text, or
// null for a missing attribute, which must give the fallback.
TEST (SettingText, AttributeReadersGiveFallbackOnlyWhenMissingOrUnusable)
{
    using namespace SettingText;

    struct IntCase
    {
        const char* text;
        int plain, clamped; // readInt with fallback 5; readClamped to 0..3 with fallback 5
    };
    // The fallback is clamped too: for a missing attribute, 5 becomes 3. The text "junk" is
    // present, so it reads as 0 and not as the fallback.
    const IntCase ints[] {
        { nullptr, 5, 3 },
        { "2", 2, 2 },
        { "-4", -4, 0 },
        { "junk", 0, 0 },
        { " 9x", 9, 3 },
        { "99999999999999999999", std::numeric_limits<int>::max(), 3 },
    };
    for (const auto& c : ints)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "missing");
        const auto element = withValue (c.text);
        EXPECT_EQ (readInt (element, "v", 5), c.plain);
        EXPECT_EQ (readClamped (element, "v", 0, 3, 5), c.clamped);
    }

    struct SwitchCase
    {
        const char* text;
        bool word, switched; // readBool and readSwitch, both with fallback true
    };
    // The two readers part on numbers other than 0 and 1: 2 and -1 turn a switch on but are not
    // true for readBool.
    const SwitchCase switches[] {
        { nullptr, true, true },
        { "0", false, false },
        { "yes", true, true },
        { "2", false, true },
        { "-1", false, true },
        { "off", false, false },
        { "", false, false },
    };
    for (const auto& c : switches)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "missing");
        const auto element = withValue (c.text);
        EXPECT_EQ (readBool (element, "v", true), c.word);
        EXPECT_EQ (readSwitch (element, "v", true), c.switched);
    }

    struct RealCase
    {
        const char* text;
        double real;
        float narrowed; // both with fallback 0.5
    };
    // A float ends near 3.4e38, so 1e300 is a good double but makes readFloat fall back. A huge
    // negative exponent falls back as well, although the exact value would be close to 0.
    const RealCase reals[] {
        { nullptr, 0.5, 0.5f },
        { "1.25", 1.25, 1.25f },
        { "inf", 0.5, 0.5f },
        { "nan", 0.5, 0.5f },
        { "1e300", 1e300, 0.5f },
        { "x", 0.0, 0.0f },
        { "1e9999999999999", 0.5, 0.5f },
        { "-2e-9999999999999", 0.5, 0.5f },
        { "1e4294967298", 0.5, 0.5f },  // an int exponent would wrap round to 2
        { "3e-4294967297", 0.5, 0.5f }, // and to -1
    };
    for (const auto& c : reals)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "missing");
        const auto element = withValue (c.text);
        EXPECT_DOUBLE_EQ (readReal (element, "v", 0.5), c.real);
        EXPECT_FLOAT_EQ (readFloat (element, "v", 0.5f), c.narrowed);
    }

    EXPECT_EQ (readColour (withValue (nullptr), "v", 0xff102030u), 0xff102030u);
    // This is 0xffff5b5b in decimal. It exceeds the largest int, 2147483647, so readInt would lose
    // the colour.
    EXPECT_EQ (readColour (withValue ("4294925147"), "v", 0), 0xffff5b5bu);
    EXPECT_EQ (readColour (withValue ("4294967298"), "v", 0), 2u); // 64-bit text cut to its low 32 bits
}

TEST (SettingText, EnumsStayInsideTheirRange)
{
    enum class Fit
    {
        fill = 0,
        fit = 1,
        stretch = 2
    };

    // The number is clamped to the first and last enumerator: 7 becomes 2 and -3 becomes 0. None
    // of the texts is 1, so fit can only come from the fallback.
    const std::pair<const char*, Fit> cases[] {
        { nullptr, Fit::fit },
        { "0", Fit::fill },
        { "2", Fit::stretch },
        { "7", Fit::stretch },
        { "-3", Fit::fill },
        { "junk", Fit::fill },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text != nullptr ? text : "missing");
        EXPECT_EQ (SettingText::readEnum (withValue (text), "v", Fit::fill, Fit::stretch, Fit::fit), expected);
    }
}
