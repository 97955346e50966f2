#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one reader of numbers in outside text: settings, layouts, the session block, saved colours
    and gradients, JSON strings, sample metadata. JUCE's own readers overflow an int on a long
    exponent ("1e9999999999") and negate the lowest int64 ("-9223372036854775808"), both undefined
    behaviour; this reader vets the text first and lets JUCE convert only what it reads safely.
    [[ any_thread ]] (pure functions)
*/
namespace NumberText
{
/** Exponents of more significant digits than this are refused: a double's range ends near
    1e308, so six digits leave room for any mantissa yet stay far from an int's overflow. */
constexpr int kMaxExponentDigits = 6;

/** Mantissas of more digits than this are refused: the fixed-point text of the largest finite
    double has 309 digits before its point, and a few decimals after. */
constexpr int kMaxMantissaDigits = 400;

/** A decimal number at p, as CharacterFunctions::readDoubleValue reads it (leading blanks, a
    sign, digits with one point, an exponent, or "nan" and "inf"), leaving p after it. Text
    that does not begin with a number reads as 0 and leaves p where it was. Text JUCE would
    misread (too many digits, a digit of another script) gives nothing, and p is left as it was. */
std::optional<double> readDouble (juce::String::CharPointerType& p);

/** readDouble of the whole text; refused or non-finite values give fallback. */
double readFinite (const juce::String& text, double fallback);

/** An optional sign and decimal digits after leading blanks, up to the first other character;
    no digits give 0. Saturates instead of overflowing. */
juce::int64 readInt64 (const juce::String& text);
} // namespace NumberText
