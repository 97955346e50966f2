#include "base/NumberText.h"

#include <cmath>
#include <limits>

namespace NumberText
{
namespace
{
    /** What JUCE calls a digit but is not 0-9 carries a value of its own into JUCE's arithmetic. */
    bool isForeignDigit (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isDigit (c) && (c < '0' || c > '9');
    }

    /** Walks the number at p the way readDoubleValue will, and says whether JUCE may read it. */
    bool isSafeToRead (juce::String::CharPointerType p)
    {
        p = p.findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            ++p;

        int mantissaDigits = 0;
        bool pointFound = false;

        for (;; ++p)
        {
            const auto c = *p;

            if (isForeignDigit (c))
                return false;

            if (c >= '0' && c <= '9')
            {
                if (++mantissaDigits > kMaxMantissaDigits)
                    return false;
            }
            else if (c == '.' && ! pointFound)
            {
                pointFound = true;
            }
            else
            {
                break;
            }
        }

        if (mantissaDigits == 0 || (*p != 'e' && *p != 'E'))
            return true;

        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        // JUCE skips the exponent's leading zeros before it starts multiplying: so do we.
        int significant = 0;

        for (; ! isForeignDigit (*p) && *p >= '0' && *p <= '9'; ++p)
            if ((significant > 0 || *p != '0') && ++significant > kMaxExponentDigits)
                return false;

        return ! isForeignDigit (*p);
    }
} // namespace

std::optional<double> readDouble (juce::String::CharPointerType& p)
{
    if (! isSafeToRead (p))
        return std::nullopt;

    return juce::CharacterFunctions::readDoubleValue (p);
}

double readFinite (const juce::String& text, double fallback)
{
    auto p = text.getCharPointer();
    const auto value = readDouble (p);
    return value.has_value() && std::isfinite (*value) ? *value : fallback;
}

juce::int64 readInt64 (const juce::String& text)
{
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // One past kMax is the magnitude of the lowest int64; beyond it every value saturates.
    juce::uint64 magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::uint64) (*p - '0');
        magnitude = magnitude > ((juce::uint64) kMax + 1 - digit) / 10 ? (juce::uint64) kMax + 1 : magnitude * 10 + digit;
    }

    if (negative)
        return magnitude > (juce::uint64) kMax ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;

    return magnitude > (juce::uint64) kMax ? kMax : (juce::int64) magnitude;
}
} // namespace NumberText
