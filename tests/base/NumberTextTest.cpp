/*
 * Pins how numbers are read from text by three readers: one that advances a pointer and may
 * refuse, one that swaps what is not finite for a fallback, and one for integers that stops at the
 * type's limits. Text without a number reads as 0 in each, which is a different outcome from a
 * refusal.
 */
#include "base/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// None of the cases expects this as a real value. NaN would not do, since it never compares equal
// to itself.
constexpr auto kRefused = std::numeric_limits<double>::lowest(); // stands for "no value" in the table

juce::String digits (int count, char digit)
{
    return juce::String::repeatedString (juce::String::charToString (digit), count);
}
} // namespace

// Each case: the text, the value read (kRefused when the reader gives nothing) and how many
// characters it takes. Refused text leaves the pointer where it was.
TEST (NumberText, ReadsWhatJuceReadsSafelyAndRefusesTheRest)
{
    struct Case
    {
        juce::String text;
        double value;
        int taken;
    };
    const auto inf = std::numeric_limits<double>::infinity();
    // Leading blanks count as taken and the rest is left: "  -2.5x" takes 2 + 4 = 6. An exponent
    // of six digits may give infinity, while one of seven is refused. Leading zeros do not count
    // towards that, but zeros after the decimal point do count towards the mantissa's limit.
    const Case cases[] {
        { "1.5e3", 1500.0, 5 },
        { "  -2.5x", -2.5, 6 },
        { "+.25", 0.25, 4 },
        { "abc", 0.0, 0 },
        { "", 0.0, 0 },
        { "7e", 7.0, 1 },
        { "1e000000000000005", 1e5, 17 },
        { "1e308", 1e308, 5 },
        { "1e999999", inf, 8 },
        { "-1e999999", -inf, 9 },
        { "1e-999999", 0.0, 9 },
        { "1e9999999", kRefused, 0 },
        { "1e9999999999999", kRefused, 0 },
        { "1e-9999999999999", kRefused, 0 },
        { "0.5E+1234567890123", kRefused, 0 },
        { "-inf", -inf, 4 },
        { digits (NumberText::kMaxMantissaDigits, '1'), inf, NumberText::kMaxMantissaDigits }, // past the double range
        { digits (NumberText::kMaxMantissaDigits + 1, '1'), kRefused, 0 },
        { "0." + digits (NumberText::kMaxMantissaDigits, '0') + "1", kRefused, 0 },
        { digits (300, '0') + "42", 42.0, 302 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        auto p = c.text.getCharPointer();
        const auto start = p;
        const auto value = NumberText::readDouble (p);

        if (c.value == kRefused)
        {
            EXPECT_FALSE (value.has_value());
        }
        else
        {
            ASSERT_TRUE (value.has_value());
            // EXPECT_DOUBLE_EQ tolerates 4 ULPs, and the largest finite double is one step below
            // infinity, so it would pass for infinity too.
            if (std::isinf (c.value))
                EXPECT_EQ (*value, c.value);
            else
                EXPECT_DOUBLE_EQ (*value, c.value);
        }

        EXPECT_EQ ((int) (p - start), c.taken);
    }
}

TEST (NumberText, FiniteReadGivesTheFallbackForWhatIsNotAFiniteNumber)
{
    // "junk" gives 0 and not 7, because it reads as the finite number 0.
    const std::pair<const char*, double> cases[] {
        { "2.5", 2.5 },
        { "junk", 0.0 },
        { "nan", 7.0 },
        { "-inf", 7.0 },
        { "1e400", 7.0 },
        { "1e9999999999999", 7.0 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ (NumberText::readFinite (text, 7.0), expected) << text;
}

TEST (NumberText, IntegersSaturateAtBothEnds)
{
    constexpr auto kMin = std::numeric_limits<juce::int64>::min();
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    // One past either end gives that end, as 9223372036854775808 gives kMax.
    const std::pair<const char*, juce::int64> cases[] {
        { "-9223372036854775808", kMin },
        { "-9223372036854775809", kMin },
        { "9223372036854775807", kMax },
        { "9223372036854775808", kMax },
        { " +12x", 12 },
        { "-", 0 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (NumberText::readInt64 (text), expected) << text;
}
