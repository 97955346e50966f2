/*
 * Checks that joining the wrapped lines of a paragraph loses no word and leaves other kinds of
 * line alone. A table gives exact results for small texts, the program's own notices show the
 * effect on a long one, and mutated copies of them stand for irregular input. For the last two,
 * wordsOf is the measure: it ignores how words are spaced, so a text and its reflow must give the
 * same list.
 */
#include "base/TextReflow.h"

#include "base/ThirdPartyNotices.h"
#include "support/Mutator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/** The words of a text in order: what a reflow must keep whatever it joins. */
juce::StringArray wordsOf (const juce::String& text)
{
    // Line breaks separate words just as blanks do, so a join with a space leaves the list
    // unchanged, while a join without one would fuse two words and show up. The empty quote set
    // keeps a quoted passage from becoming one token.
    auto words = juce::StringArray::fromTokens (text, " \t\r\n", "");
    // Runs of separators, such as CR LF, give empty tokens.
    words.removeEmptyStrings();
    return words;
}
} // namespace

TEST (TextReflow, JoinsTheLinesOfAParagraphAndKeepsEveryOtherKindOfLine)
{
    struct Case
    {
        const char* what;
        juce::String text, expected;
    };
    // Some rows differ only in a detail. "3." starts an item but "2007." does not, though a blank
    // follows both. A line in capitals stays alone as a heading at the start of a paragraph, but
    // is joined when it is long or inside a paragraph. A run of blanks within a line marks a
    // layout by hand, unless it follows a full stop. Line ends come out as LF, and a missing last
    // one is not added.
    const Case cases[] {
        { "plain paragraph", "Each entry gives the\nlicence in brackets,\nthen its use.\n", "Each entry gives the licence in brackets, then its use.\n" },
        { "blank lines kept", "one\ntwo\n\nthree\nfour\n\n\nfive", "one two\n\nthree four\n\n\nfive" },
        { "bullets apart, continuations at their text joined", "* JUCE (GPL): the framework,\n  compiled in.\n* x264 (GPL): the encoder.\n", "* JUCE (GPL): the framework, compiled in.\n* x264 (GPL): the encoder.\n" },
        { "numbered items with unindented continuations", "1) Neither the Font\nmay be sold.\n\n2) Original or\nModified Versions\n", "1) Neither the Font may be sold.\n\n2) Original or Modified Versions\n" },
        { "other markers", "- a\nb\n+ c\n3. d\na) e\n(4) f\n(b) g", "- a b\n+ c\n3. d\na) e\n(4) f\n(b) g" },
        { "no marker without a blank after it", "-1 is\nnegative\n*bold*\ntext\n2007. A year\nlater", "-1 is negative *bold* text 2007. A year later" },
        { "indented block kept", "Run:\n\n    make all\n    make test\n\nDone.", "Run:\n\n    make all\n    make test\n\nDone." },
        { "indented lines after a paragraph kept", "Build it with\n    make all\nand run it.", "Build it with\n    make all\nand run it." },
        { "an item's lines indented elsewhere kept", "* item\n      code\n", "* item\n      code\n" },
        { "headings", "PREAMBLE\nThe goals of\nthe licence.\n\nPERMISSION & CONDITIONS\nGranted to\nall.", "PREAMBLE\nThe goals of the licence.\n\nPERMISSION & CONDITIONS\nGranted to all." },
        { "a shouted paragraph joined", "DISCLAIMER\nTHE SOFTWARE IS PROVIDED \"AS IS\",\nWITHOUT WARRANTY OF ANY\nKIND.", "DISCLAIMER\nTHE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND." },
        { "a long first line in capitals joined", "THE SOFTWARE IS PROVIDED AS IS WITHOUT WARRANTY OF ANY\nKIND.", "THE SOFTWARE IS PROVIDED AS IS WITHOUT WARRANTY OF ANY KIND." },
        { "a line in capitals within a paragraph joined", "This is\nNOT A HEADING\nat all", "This is NOT A HEADING at all" },
        { "rules and the lines above them", "Fonts follow.\nIBM Plex Sans\n-------------\nCopyright 2017\nIBM Corp.\n---\nThe SIL Licence\n===\nFree\nto use", "Fonts follow.\nIBM Plex Sans\n-------------\nCopyright 2017\nIBM Corp.\n---\nThe SIL Licence\n===\nFree to use" },
        { "laid out by hand", "Name      Licence\nJUCE      GPL\nA tab\there\nand so on", "Name      Licence\nJUCE      GPL\nA tab\there\nand so on" },
        { "two spaces after a full stop still join", "One.  Two\nthree", "One.  Two three" },
        { "CRLF", "one\r\ntwo\r\n\r\nthree\r\n", "one two\n\nthree\n" },
        { "lone CR", "one\rtwo\r\rthree", "one two\n\nthree" },
        { "trailing blanks dropped", "one  \ntwo\t\n", "one two\n" },
        { "empty text", "", "" },
        { "only blank lines", "\n\n", "\n\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TextReflow::joinParagraphLines (c.text), c.expected) << c.what;
}

TEST (TextReflow, TheNoticesKeepEveryWordOnFarFewerLines)
{
    const auto notices = ThirdPartyNotices::text();
    ASSERT_TRUE (notices.isNotEmpty());
    const auto reflowed = TextReflow::joinParagraphLines (notices);
    EXPECT_EQ (wordsOf (reflowed), wordsOf (notices));
    juce::StringArray before, after;
    before.addLines (notices);
    after.addLines (reflowed);
    // Counts the lines without a single character, so that they can be left out when the lines
    // with text are compared.
    const auto blankLines = [] (const juce::StringArray& lines)
    { return (int) std::count (lines.begin(), lines.end(), juce::String()); };
    EXPECT_EQ (blankLines (after), blankLines (before)) << "every blank line stays";
    // Fewer than half of the lines with text may remain: 1000 of them must shrink to 499 or fewer.
    EXPECT_LT ((after.size() - blankLines (after)) * 2, before.size() - blankLines (before)) << reflowed;
    EXPECT_TRUE (after.contains ("PREAMBLE")) << "a heading stays on its own line";
    EXPECT_TRUE (after.contains ("1) Neither the Font Software nor any of its individual components, in Original or Modified Versions, may be sold by itself."));
    EXPECT_EQ (TextReflow::joinParagraphLines (reflowed), reflowed) << "a reflowed text has nothing left to join";
}

TEST (TextReflow, MutatedNoticesKeepEveryWord)
{
    const auto notices = ThirdPartyNotices::text().substring (0, 6000);
    fuzzRounds (300, [&] (juce::Random& random)
                {
                    // Each round mutates the same original, so changes do not add up from round to
                    // round.
                    const auto text = mutated (notices, random);
                    // A mutation may turn a paragraph's line into a heading, an item or a rule, so
                    // the line breaks have no known result here. The words do.
                    EXPECT_EQ (wordsOf (TextReflow::joinParagraphLines (text)), wordsOf (text)); });
}
