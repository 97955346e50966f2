#pragma once

#include <juce_core/juce_core.h>

/** JSON parsing of outside text (network replies, report and queue files). JUCE's parser
    recurses once per nesting level, accumulates numbers in fixed-size integers without checks and
    reads past the end of a text that stops after a '-'. Every text is therefore first read by a
    vetting pass that follows JUCE's parser step by step without recursion and within the text's
    bounds; a text nested deeper than kMaxDepth, or one that would make the parser overflow or
    over-read, is refused before JUCE sees it. [[ any_thread ]]
*/
namespace SafeJson
{
constexpr int kMaxDepth = 256;

/** What the vetting pass found. */
enum class Verdict
{
    parseable, ///< JUCE's parser reads a value from the text without fault
    malformed, ///< JUCE's parser would stop with a syntax error (harmless, but nothing to read)
    tooDeep,   ///< nested deeper than kMaxDepth
    unsafe,    ///< JUCE's parser would overflow a number or read past the end
    notUtf8    ///< not well-formed UTF-8 (see OutsideText)
};

struct Vetting
{
    Verdict verdict = Verdict::malformed;
    int depth = 0; ///< the deepest nesting of arrays and objects JUCE's parser reaches
};

/** Vets numBytes of UTF-8 as JUCE's JSON::fromString would read them. Reads nothing at or past
    numBytes, and a zero byte counts as invalid. */
Vetting vet (const char* utf8, size_t numBytes);
Vetting vet (const juce::String& text);

/** Any JSON value (object, array, number, string...), or void when the text is not JSON or is
    refused by the vetting pass. Never throws. */
juce::var parse (const juce::String& text);

/** The deepest nesting of arrays and objects JUCE's parser reaches in the text (strings do not
    count; the parser stops at the end of the first value or at its first fault). */
int nestingDepth (const juce::String& text);

/** The deepest nesting of arrays and objects in a parsed value: 0 for a scalar, 1 for [] or {}.
    What the vetting counts, measured on the value JUCE built, so the two can be compared. */
int nestingDepthOf (const juce::var& value);
} // namespace SafeJson
