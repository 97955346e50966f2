#pragma once

#include <string>
#include <string_view>
#include <vector>

/** Reads JSON text forwards, in place, building nothing but what the caller asks for: the parts of
    a large frame that matter are read and everything else is stepped over at the cost of its
    length, however deeply it nests (no recursion). Every step checks the syntax; a step that
    meets a fault returns false and the text is not to be read further. [[ any_thread ]]
*/
class JsonCursor
{
public:
    explicit JsonCursor (std::string_view utf8Text);

    /** The next character past white space, or 0 at the end. */
    char next();

    /** Steps over white space; true when nothing but white space is left. */
    bool atEnd();

    /** Steps over one value of any kind. */
    bool skipValue();

    /** Reads one string value; `decoded` receives its content as UTF-8 with the escapes resolved
        (a \u0000 or an unpaired surrogate as U+FFFD). */
    bool readString (std::string& decoded);

    /** Reads an object member by member: `member (key)` is called with each key decoded and must
        read or skip that member's value through this cursor, returning false on a fault. */
    template <typename Member>
    bool readObject (Member&& member)
    {
        if (! take ('{'))
            return false;
        if (next() == '}')
            return take ('}');
        for (;;)
        {
            if (next() != '"' || ! readString (key) || ! take (':'))
                return false;
            if (! member (std::string_view (key)))
                return false;
            if (next() == ',')
            {
                take (',');
                continue;
            }
            return take ('}');
        }
    }

    /** Reads an array element by element: `element()` reads or skips each one. */
    template <typename Element>
    bool readArray (Element&& element)
    {
        if (! take ('['))
            return false;
        if (next() == ']')
            return take (']');
        for (;;)
        {
            if (! element())
                return false;
            if (next() == ',')
            {
                take (',');
                continue;
            }
            return take (']');
        }
    }

    /** Where the cursor stands, in bytes from the start of the text. */
    size_t position() const { return p; }

private:
    bool take (char c);
    bool skipString();
    bool skipScalar();
    bool skipNested();
    bool readHex4 (unsigned& value);

    std::string_view text;
    size_t p = 0;
    std::string key;        // the key being read, kept for its memory
    std::vector<char> open; // the containers skipValue is inside
};
