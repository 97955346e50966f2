#include "base/SafeXml.h"

#include "base/OutsideText.h"
#include "base/RegularFile.h"

#include <cstring>

namespace SafeXml
{
namespace
{
    /** A position in decoded text that reads 0 at and past its end and never moves beyond it,
        with the few pointer operations the scanner needs. */
    class Pointer
    {
    public:
        explicit Pointer (const std::vector<juce::juce_wchar>& charsToRead)
            : chars (&charsToRead)
        {
        }

        juce::juce_wchar operator*() const { return (*this)[0]; }

        juce::juce_wchar operator[] (size_t ahead) const
        {
            return ahead < chars->size() - pos ? (*chars)[pos + ahead] : 0;
        }

        Pointer& operator++() { return *this += 1; }

        Pointer& operator+= (size_t steps)
        {
            pos = juce::jmin (chars->size(), pos + steps);
            return *this;
        }

        bool isEmpty() const { return pos >= chars->size(); }

    private:
        const std::vector<juce::juce_wchar>* chars;
        size_t pos = 0;
    };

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

    bool startsWithIgnoringCase (Pointer p, const char* text)
    {
        for (; *text != 0; ++text, ++p)
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) (unsigned char) *text)
                return false;

        return true;
    }

    /** Moves past the next occurrence of end; false when there is none. */
    bool skipPast (Pointer& p, const char* end)
    {
        for (; ! p.isEmpty(); ++p)
        {
            if (startsWith (p, end))
            {
                p += std::strlen (end);
                return true;
            }
        }

        return false;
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
            if (startsWithIgnoringCase (p, name))
            {
                p += std::strlen (name);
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
    return nestingDepth (text.toRawUTF8(), OutsideText::rawSize (text));
}

std::optional<int> nestingDepth (const char* utf8, size_t numBytes)
{
    const auto chars = OutsideText::decode (utf8, numBytes);

    if (! chars.has_value())
        return std::nullopt; // JUCE's parser would trust the broken lead bytes

    int depth = 0, deepest = 0;
    Pointer p (*chars);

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
    const auto text = RegularFile::readText (file, kMaxFileBytes);
    return text.has_value() ? parse (*text) : nullptr;
}
} // namespace SafeXml
