#include "base/SafeJson.h"

namespace SafeJson
{
int nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool escaped = false;
    juce::juce_wchar quote = 0; // the quote that opened the string being read; 0 outside strings

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
            continue;
        }

        // JUCE's parser takes single-quoted strings as well as double-quoted ones.
        if (c == '"' || c == '\'')
            quote = c;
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
