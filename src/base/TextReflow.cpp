#include "base/TextReflow.h"

#include <utility>

namespace TextReflow
{
namespace
{
    constexpr int kMinRuleLength = 3;
    constexpr int kMaxItemNumberDigits = 2; // "12." is an item; "2007." starts a sentence

    /** The character at i, or 0 past the end. */
    juce::juce_wchar at (const juce::String& s, int i)
    {
        return i < s.length() ? s[i] : 0;
    }

    bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\t'; }

    int indentOf (const juce::String& line)
    {
        int indent = 0;
        while (isBlank (at (line, indent)))
            ++indent;
        return indent;
    }

    juce::StringArray linesOf (const juce::String& text)
    {
        const auto unified = text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
        juce::StringArray lines;
        for (int start = 0;;)
        {
            const auto end = unified.indexOfChar (start, '\n');
            lines.add (unified.substring (start, end < 0 ? unified.length() : end).trimEnd());
            if (end < 0)
                return lines;
            start = end + 1;
        }
    }

    bool isRule (const juce::String& line)
    {
        const auto body = line.trim();
        return body.length() >= kMinRuleLength && body.containsOnly ("-=_");
    }

    /** How many characters the list marker at the start of body and the blanks after it take; 0
        when body does not start with one followed by text. */
    int itemMarkerLength (const juce::String& body)
    {
        const auto first = at (body, 0);
        int marker = 0;
        if (first == '*' || first == '-' || first == '+' || first == 0x2022) // 0x2022: a bullet
            marker = 1;
        else if (juce::CharacterFunctions::isDigit (first))
        {
            int digits = 1;
            while (digits <= kMaxItemNumberDigits && juce::CharacterFunctions::isDigit (at (body, digits)))
                ++digits;
            if (digits <= kMaxItemNumberDigits && (at (body, digits) == '.' || at (body, digits) == ')'))
                marker = digits + 1;
        }
        else if (juce::CharacterFunctions::isLowerCase (first) && at (body, 1) == ')')
            marker = 2;
        else if (first == '(')
        {
            int inner = 1;
            while (inner <= kMaxItemNumberDigits && juce::CharacterFunctions::isDigit (at (body, inner)))
                ++inner;
            if (inner == 1 && juce::CharacterFunctions::isLowerCase (at (body, 1)))
                inner = 2;
            if (inner > 1 && at (body, inner) == ')')
                marker = inner + 1;
        }
        if (marker == 0 || ! isBlank (at (body, marker)))
            return 0;
        int length = marker;
        while (isBlank (at (body, length)))
            ++length;
        return length < body.length() ? length : 0;
    }

    bool isHeading (const juce::String& body)
    {
        if (body.length() > kMaxHeadingLength || juce::String (".,;:").containsChar (body.getLastCharacter()))
            return false;
        bool letters = false;
        for (auto p = body.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (juce::CharacterFunctions::isLowerCase (*p))
                return false;
            letters = letters || juce::CharacterFunctions::isLetter (*p);
        }
        return letters;
    }

    bool isLaidOutByHand (const juce::String& body)
    {
        return body.containsChar ('\t') || body.contains ("   ");
    }
} // namespace

juce::String joinParagraphLines (const juce::String& text)
{
    const auto lines = linesOf (text);
    juce::StringArray out;
    bool open = false;           // whether the last line out takes the next line
    int continuationIndent = -1; // the indent of a line carrying on the open list item; -1: none
    bool paragraphStarts = true; // after a blank line, a rule or the text's start

    const auto standAlone = [&] (const juce::String& line)
    {
        out.add (line);
        open = false;
    };
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line.isEmpty())
        {
            standAlone (line);
            paragraphStarts = true;
            continue;
        }
        const auto indent = indentOf (line);
        const auto body = line.substring (indent);
        const bool starts = std::exchange (paragraphStarts, false);

        if (isRule (line))
        {
            standAlone (line);
            paragraphStarts = true;
        }
        else if ((i + 1 < lines.size() && isRule (lines[i + 1])) || isLaidOutByHand (body))
            standAlone (line);
        else if (const auto marker = itemMarkerLength (body); marker > 0)
        {
            standAlone (line);
            open = true;
            continuationIndent = indent + marker;
        }
        else if (starts && isHeading (body))
            standAlone (line);
        else if (open && (indent == 0 || indent == continuationIndent))
            out.getReference (out.size() - 1) << " " << body;
        else
        {
            standAlone (line);
            // An indented line is a block of its own; a plain one starts a paragraph.
            open = indent == 0;
            continuationIndent = -1;
        }
    }
    return out.joinIntoString ("\n");
}
} // namespace TextReflow
