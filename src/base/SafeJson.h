#pragma once

#include <juce_core/juce_core.h>

/** JSON parsing of outside text (network replies, report and queue files). JUCE's parser
    recurses once per nesting level, so a text nested deeper than any real document could exhaust
    the stack; such a text is refused before parsing. [[ any_thread ]]
*/
namespace SafeJson
{
constexpr int kMaxDepth = 256;

/** Any JSON value (object, array, number, string...), or void when the text is not JSON or is
    nested deeper than kMaxDepth. Never throws. */
juce::var parse (const juce::String& text);

/** The deepest nesting of arrays and objects in a text, brackets inside strings not counted. */
int nestingDepth (const juce::String& text);
} // namespace SafeJson
