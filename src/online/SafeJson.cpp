/*
 * Parses JSON text after measuring its nesting, so that text deeper than kMaxDepth never reaches
 * JUCE's recursive parser; refused or unreadable text gives a void var.
 */
#include "online/SafeJson.h"

namespace SafeJson
{
int nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        // Brackets inside strings do not count: ["[["] has depth 1, [{}] has depth 2.
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }

    return deepest;
}

juce::var parse (const juce::String& text)
{
    if (nestingDepth (text) > kMaxDepth)
        return {};

    try
    {
        return juce::JSON::fromString (text);
    }
    catch (...)
    {
        return {};
    }
}
} // namespace SafeJson
