#pragma once

#include <juce_core/juce_core.h>

/** Plain text hard-broken at a fixed width (notices, licences) made into text a view wraps at its
    own width: a view narrower than the breaks otherwise wraps each line again, leaving a word or
    two on a line of its own. [[ any_thread ]] (pure functions)
*/
namespace TextReflow
{
/** Headings are short: a longer line in capitals is the start of a shouted paragraph. */
constexpr int kMaxHeadingLength = 40;

/** The text with the lines of each paragraph joined by single spaces, every word kept in order.
    A blank line ends a paragraph and stays. A line stays on its own when it is
    - a list item ("* ", "- ", "+ ", "1. ", "2) ", "a) ", "(3) "), which the lines after it join
      while they are not indented or are indented to the item's text;
    - a rule (three or more of - = _ and nothing else), or the line above one;
    - a heading: a paragraph's first line, in capitals, up to kMaxHeadingLength characters and
      not ending in . , ; or :;
    - indented by a space or a tab, unless it carries on a list item;
    - laid out by hand: holding a tab or three spaces in a row after its indent.
    Lines may end in LF, CRLF or CR; the result's end in LF, trailing blanks dropped. */
juce::String joinParagraphLines (const juce::String& text);
} // namespace TextReflow
