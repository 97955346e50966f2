/*
 * Checks how the navigation list is filtered, stacked and scrolled by calling OptionsNav::entries
 * directly, with no component involved. Each test hands in a search, a position, a visible height
 * and a scroll value, and compares the returned entries as text or rectangles. The scroll value is
 * input and output at once: the call writes the clamped value back into the caller's variable.
 */
#include "options/OptionsNav.h"

#include <gtest/gtest.h>

namespace
{
/** The column as text: "[Header]" for a group header, the title for a page. */
std::vector<std::string> column (const juce::String& search)
{
    // With 10000 px of visible height the whole list fits, so the scroll plays no part in the
    // text.
    int scroll = 0;
    std::vector<std::string> out;
    for (const auto& e : OptionsNav::entries (search, 10, 100, 10000, scroll))
        out.push_back (e.kind == OptionsNav::Entry::Kind::header ? "[" + e.text.toStdString() + "]" : e.text.toStdString());
    return out;
}
} // namespace

TEST (OptionsNav, SearchKeepsThePagesWhoseTitleOrKeywordsHoldEveryWordUnderTheirGroupHeaders)
{
    struct Case
    {
        const char* search;
        std::vector<std::string> shown;
    };
    const Case cases[] {
        { "midi", { "[Audio & MIDI]", "Devices", "[Workspace]", "Status bar" } },
        { "colour map", { "[Appearance]", "Meter gradient" } },
        { "tempo", { "[Workspace]", "Status bar" } },         // subtitles are not searched
        { "bpm", { "[Audio & MIDI]", "Metronome" } },         // the header of a filtered-out first page
        { "  gutter\tcanvas ", { "[Workspace]", "Layout" } }, // any whitespace splits words
        { "zzz", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.search);
        // The search is trimmed and lowered before the call; the tab inside "gutter\tcanvas"
        // survives that, so entries has to split on it itself.
        EXPECT_EQ (column (juce::String (c.search).trim().toLowerCase()), c.shown);
    }
    EXPECT_EQ (column ({}).size(), (size_t) (OptionsNav::kNumPages + 6)) << "every page under its six headers";
}

TEST (OptionsNav, EntriesStackWithAGapAboveEveryHeaderButTheFirst)
{
    int scroll = 0;
    const auto e = OptionsNav::entries ("midi", 10, 100, 10000, scroll);
    ASSERT_EQ (e.size(), 4u);
    EXPECT_EQ (e[0].area, juce::Rectangle<int> (12, 100, 186, 16));
    // A header takes 20 px and a page 34, so the second header starts at 120 + 34 + 8 = 162.
    EXPECT_EQ (e[1].area, juce::Rectangle<int> (10, 120, 188, 32));
    EXPECT_EQ (e[2].area, juce::Rectangle<int> (12, 162, 186, 16)) << "8 px gap, then the header";
    EXPECT_EQ (e[3].area, juce::Rectangle<int> (10, 182, 188, 32));
    EXPECT_EQ (e[3].page, OptionsNav::statusBar);
}

TEST (OptionsNav, ScrollIsClampedBetweenTheListsEndAndItsTop)
{
    // The full list: 12 pages (34 each), 6 headers (20 each) and 5 gaps between groups.
    constexpr int listHeight = 12 * 34 + 6 * 20 + 5 * 8;
    struct Case
    {
        int visible, scroll, expected;
    };
    // The list is 568 px high, so 200 visible px allow scrolls from -368 to 0; in 10000 px it fits
    // whole and -30 goes back to 0.
    const Case cases[] { { 200, -10000, 200 - listHeight }, { 200, 50, 0 }, { 200, -30, -30 }, { 10000, -30, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scroll);
        int scroll = c.scroll;
        const auto e = OptionsNav::entries ({}, 0, 0, c.visible, scroll);
        EXPECT_EQ (scroll, c.expected);
        EXPECT_EQ (e.front().area.getY(), c.expected);
    }
}
