/*
 * Walks JSON text with a single byte position and either decodes a string or steps over a value,
 * checking the syntax on the way. The steps pass white space before they look at a character, so
 * one may begin on blanks and ends right behind what it read. A value is skipped by one loop that
 * keeps its open containers on an explicit stack and hands strings and scalars to steps of their
 * own. After a fault the position stays wherever it was met, so another reading cannot be tried
 * from there.
 */
#include "lesson/JsonCursor.h"

#include <cstring>

namespace
{
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// Writes one to four bytes: the lead byte carries the length and the top bits, each further byte
// six bits. U+20AC, for example, becomes E2 82 AC.
void appendUtf8 (std::string& out, unsigned codePoint)
{
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    if (codePoint < 0x80)
    {
        out += (char) codePoint;
    }
    else if (codePoint < 0x800)
    {
        out += (char) (0xC0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xE0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3F));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3F));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3F));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
}
} // namespace

JsonCursor::JsonCursor (std::string_view utf8Text)
    : text (utf8Text)
{
}

char JsonCursor::next()
{
    while (p < text.size() && isBlank (text[p]))
        ++p;
    return p < text.size() ? text[p] : 0;
}

// next() gives 0 for a zero byte in the text as well as at the end, so the position decides.
bool JsonCursor::atEnd() { return next() == 0 && p == text.size(); }

bool JsonCursor::take (char c)
{
    if (next() != c)
        return false;
    ++p;
    return true;
}

// Expects the position right behind the u and skips no white space. The digits shift in highest
// first, four bits each: 00e9 gives 0xE9.
bool JsonCursor::readHex4 (unsigned& value)
{
    // p never passes the size, so the subtraction cannot wrap; the loop below indexes without a
    // check of its own.
    if (text.size() - p < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const auto c = text[p++];
        value <<= 4;
        if (isDigit (c))
            value |= (unsigned) (c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= (unsigned) (c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= (unsigned) (c - 'A' + 10);
        else
            return false;
    }
    return true;
}

bool JsonCursor::readString (std::string& decoded)
{
    decoded.clear();
    if (! take ('"'))
        return false;
    for (;;)
    {
        // Plain runs are copied whole; only escapes are looked at one by one.
        const auto start = p;
        while (p < text.size() && text[p] != '"' && text[p] != '\\')
            ++p;
        decoded.append (text.data() + start, p - start);
        if (p >= text.size())
            return false;
        if (text[p++] == '"')
            return true;
        if (p >= text.size())
            return false;
        switch (text[p++])
        {
            case '"':
                decoded += '"';
                break;
            case '\\':
                decoded += '\\';
                break;
            case '/':
                decoded += '/';
                break;
            case 'b':
                decoded += '\b';
                break;
            case 'f':
                decoded += '\f';
                break;
            case 'n':
                decoded += '\n';
                break;
            case 'r':
                decoded += '\r';
                break;
            case 't':
                decoded += '\t';
                break;
            case 'u':
            {
                unsigned unit = 0;
                if (! readHex4 (unit))
                    return false;
                if (unit >= 0xD800 && unit <= 0xDBFF && text.substr (p, 2) == "\\u")
                {
                    const auto back = p;
                    p += 2;
                    unsigned low = 0;
                    if (! readHex4 (low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    else
                        p = back; // the next escape stands on its own
                }
                appendUtf8 (decoded, unit);
                break;
            }
            default:
                return false;
        }
    }
}

bool JsonCursor::skipString()
{
    if (! take ('"'))
        return false;
    // A large string is stepped over by the library's search, escapes checked where there are any;
    // the closing quote found is kept until passed, so many escapes cost no more than few.
    const auto* const base = text.data();
    const void* quote = nullptr;
    for (;;)
    {
        // An escaped quote is found first and then passed: in "a\"b" the search stops at the inner
        // quote, the escape moves p beyond it, and the next round searches again from b.
        if (quote == nullptr || base + p > static_cast<const char*> (quote))
            quote = std::memchr (base + p, '"', text.size() - p);
        if (quote == nullptr)
            return false;
        const auto end = (size_t) (static_cast<const char*> (quote) - base);
        const auto* escape = static_cast<const char*> (std::memchr (base + p, '\\', end - p));
        if (escape == nullptr)
        {
            p = end + 1;
            return true;
        }
        p = (size_t) (escape - base) + 1;
        if (p >= text.size())
            return false;
        const auto e = text[p++];
        unsigned unit = 0;
        if (e == 'u' ? ! readHex4 (unit) : std::string_view ("\"\\/bfnrt").find (e) == std::string_view::npos)
            return false;
    }
}

// Checks only the scalar itself: in 12x it stops at the x and succeeds, and the step after it
// meets the fault.
bool JsonCursor::skipScalar()
{
    const auto c = next();
    for (const std::string_view literal : { "true", "false", "null" })
        if (text.substr (p, literal.size()) == literal)
        {
            p += literal.size();
            return true;
        }

    // A number: -? digits (. digits)? ([eE] [+-]? digits)?
    const auto digits = [this]
    {
        const auto start = p;
        while (p < text.size() && isDigit (text[p]))
            ++p;
        return p > start;
    };
    if (c == '-')
        ++p;
    const auto integer = p;
    // The digits are counted from behind the sign: 0 and -0.5 pass, 012 and -012 do not.
    if (! digits() || (text[integer] == '0' && p - integer > 1)) // no leading zero
        return false;
    if (p < text.size() && text[p] == '.')
    {
        ++p;
        if (! digits())
            return false;
    }
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E'))
    {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            ++p;
        if (! digits())
            return false;
    }
    return true;
}

bool JsonCursor::skipValue()
{
    const auto base = open.size();
    const auto skipped = skipNested();
    // A fault leaves containers on the stack; cutting it back keeps the next call from starting
    // with them.
    open.resize (base);
    return skipped;
}

// Alternates between reading a value and closing what it ended. For {"a":[1]} it pushes { and [,
// steps over 1, pops at ] and at }, and returns once the stack is back at its starting size.
bool JsonCursor::skipNested()
{
    // Iterative: a value nested a million deep costs its length and a byte of `open` per level.
    const auto base = open.size();
    for (;;)
    {
        // A value starts here.
        const auto c = next();
        bool ended = true;
        if (c == '{' || c == '[')
        {
            ++p;
            const auto close = c == '{' ? '}' : ']';
            if (next() == close)
            {
                ++p;
            }
            else
            {
                open.push_back (c);
                ended = false;
                // The first key and colon are read here and later ones after a comma, so the
                // loop's top stands before a value in objects and arrays alike.
                if (c == '{' && ! (skipString() && take (':')))
                    return false;
            }
        }
        else if (c == '"' ? ! skipString() : ! skipScalar())
        {
            return false;
        }

        // After a value: close what it ended, until a further value is due.
        while (ended)
        {
            // Tested before looking further, so that what follows the outermost value is left to
            // the caller.
            if (open.size() == base)
                return true;
            const auto inObject = open.back() == '{';
            const auto d = next();
            if (d == ',')
            {
                ++p;
                if (inObject && ! (skipString() && take (':')))
                    return false;
                // Quits only the closing loop; the outer one then insists on a value, so [1,]
                // fails.
                break;
            }
            if (d != (inObject ? '}' : ']'))
                return false;
            ++p;
            open.pop_back();
        }
    }
}
