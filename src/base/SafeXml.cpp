#include "base/SafeXml.h"

#include <cstring>

namespace SafeXml
{
namespace
{
    using Pointer = juce::String::CharPointerType;

    // The characters JUCE's parser takes into tag and attribute names.
    bool isNameChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (Pointer p, const char* text)
    {
        for (; *text != 0; ++text, ++p)
            if (*p != (juce::juce_wchar) (unsigned char) *text)
                return false;

        return true;
    }

    /** Moves past the next occurrence of end; false when there is none. */
    bool skipPast (Pointer& p, const char* end)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (end));

        if (at < 0)
            return false;

        p += at + (int) std::strlen (end);
        return true;
    }

    void skipWhitespace (Pointer& p)
    {
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    /** Moves past an entity or character reference that starts at '&'. JUCE's parser looks for
        the closing ';' of any other form as far as it may lie, across markup, so those are
        refused rather than followed. */
    bool skipReference (Pointer& p)
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
            {
                p += (int) std::strlen (name);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        const int maxDigits = hex ? 8 : 12;

        if (hex)
            ++p;

        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9');

            if (! isDigit || ++digits > maxDigits)
                return false;
        }

        ++p;
        return digits > 0;
    }

    /** Moves past a start tag from its name on: true with selfClosing set, or false when the
        tag is not plain. */
    bool skipStartTag (Pointer& p, bool& selfClosing)
    {
        skipWhitespace (p); // the parser allows a gap between '<' and the name

        if (! isNameChar (*p))
            return false;

        while (isNameChar (*p))
            ++p;

        for (;;)
        {
            skipWhitespace (p);

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                selfClosing = true;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }

            if (! isNameChar (*p))
                return false;

            while (isNameChar (*p))
                ++p;

            skipWhitespace (p);

            if (*p != '=')
                return false;

            ++p;
            skipWhitespace (p);
            const auto quote = *p;

            if (quote != '"' && quote != '\'')
                return false;

            for (++p; *p != quote;)
            {
                if (*p == 0)
                    return false;

                if (*p == '&')
                {
                    if (! skipReference (p))
                        return false;
                }
                else
                {
                    ++p;
                }
            }

            ++p;
        }
    }
} // namespace

std::optional<int> nestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p == '&')
        {
            if (! skipReference (p))
                return std::nullopt;

            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        // Where a construct is left open the parser stops there too.
        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                break;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p += 9;

            if (! skipPast (p, "]]>"))
                break;
        }
        else if (startsWith (p, "<?"))
        {
            // Inside an element JUCE's parser loops for ever on one followed by text.
            if (depth > 0)
                return std::nullopt;

            p += 2;

            if (! skipPast (p, "?>"))
                break;
        }
        else if (startsWith (p, "</"))
        {
            depth = juce::jmax (0, depth - 1);

            if (! skipPast (p, ">"))
                break;
        }
        else if (p[1] == '!')
        {
            return std::nullopt; // a document type, or markup the parser would misread
        }
        else
        {
            ++p;
            bool selfClosing = false;

            if (! skipStartTag (p, selfClosing))
                return std::nullopt;

            deepest = juce::jmax (deepest, depth + 1);

            if (! selfClosing)
                ++depth;
        }
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    const auto depth = nestingDepth (text);

    if (! depth.has_value() || *depth > kMaxDepth)
        return {};

    try
    {
        return juce::parseXML (text);
    }
    catch (...)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    return file.existsAsFile() ? parse (file.loadFileAsString()) : nullptr;
}
} // namespace SafeXml
