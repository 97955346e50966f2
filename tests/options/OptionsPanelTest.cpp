/*
 * Drives a whole OptionsPanel by calling its component handlers directly to type, click and turn
 * the wheel, then reads the layout and state back. The fixture builds a fresh panel of 1000 x 800
 * for each test, in which the card spans x 120 to 880; the footer positions are worked out from
 * those edges. Where callbacks matter, an OptionsSpy on the panel records them as text in the
 * order they come.
 */
#include "options/OptionsPanel.h"
#include "options/OptionsLayout.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"
#include "support/TestPaths.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
struct OptionsPanelFrame : ::testing::Test
{
    OptionsPanelFrame() { panel.setSize (1000, 800); }

    // Replaces the whole search text, then runs the message queue, without which the column would
    // still show the entries of the old search.
    void type (const juce::String& text)
    {
        panel.search().setText (text);
        runPostedMessages(); // the field reports its change asynchronously
    }

    // Sends only the press, with no release, so it fits targets that act on mouse down; `at` is in
    // the coordinates of `on`.
    void click (juce::Component& on, juce::Point<int> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        on.mouseDown (mouseEventOn (on, at.toFloat(), mods, at.toFloat()));
    }

    std::vector<std::string> shownTitles()
    {
        std::vector<std::string> titles;
        for (const auto& e : panel.navEntries())
            titles.push_back (e.text.toStdString());
        return titles;
    }

    OptionsPanel panel;
};
} // namespace

TEST_F (OptionsPanelFrame, TheSearchFieldFiltersTheColumnAndReturnOpensASingleResult)
{
    type ("  MIDI ");
    EXPECT_EQ (shownTitles(), (std::vector<std::string> { "Audio & MIDI", "Devices", "Workspace", "Status bar" }));
    panel.search().onReturnKey();
    EXPECT_EQ (panel.page(), 0) << "two pages left: Return does nothing";

    // One page is left, and its header does not count as a result, so Return opens it.
    type ("tempo");
    panel.search().onReturnKey();
    EXPECT_EQ (panel.page(), (int) OptionsNav::statusBar);
    EXPECT_EQ (panel.title(), "Status bar");

    type ("zzz");
    EXPECT_TRUE (panel.navEntries().empty()) << "the column says \"Nothing matches that.\"";
    panel.search().onReturnKey();
    EXPECT_EQ (panel.page(), (int) OptionsNav::statusBar) << "a search that matches nothing keeps the page";

    panel.search().onEscapeKey();
    EXPECT_EQ (shownTitles().size(), (size_t) OptionsNav::kNumPages + 6);
}

TEST_F (OptionsPanelFrame, ANavigationClickOpensThePageAtTheTopAndAHeaderClickDoesNothing)
{
    type ("colour");
    // A copy, so that `meter` stays valid when a click makes the panel rebuild its entries.
    const auto entries = panel.navEntries();
    const auto meter = std::find_if (entries.begin(), entries.end(), [] (const auto& e)
                                     { return e.page == OptionsNav::meterGradient; });
    ASSERT_NE (meter, entries.end());
    click (panel, entries.front().area.getCentre()); // the "Appearance" header
    EXPECT_EQ (panel.page(), 0);
    click (panel, meter->area.getCentre());
    EXPECT_EQ (panel.page(), (int) OptionsNav::meterGradient);
    EXPECT_EQ (panel.scroller().getViewPositionY(), 0);
    EXPECT_EQ (panel.subtitle(), "The colour ramp every meter and spectrum draws with.");
}

TEST_F (OptionsPanelFrame, InCardModeAClickOutsideTheCardAsksToClose)
{
    OptionsSpy spy (panel);
    click (panel, { 0, 0 });
    click (panel, { 500, 400 }); // inside the card
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onCloseRequested()" }));

    spy.calls.clear();
    // Setting the field runs no layout, and the size has not changed, so resized() is called by
    // hand.
    panel.fullSize = true;
    panel.resized();
    click (panel, { 0, 0 });
    EXPECT_TRUE (spy.calls.empty()) << "full size has no outside";
}

TEST_F (OptionsPanelFrame, TheWheelScrollsOnlyTheNavigationColumnWithinItsList)
{
    panel.setSize (1000, 600); // the card is cut: the list no longer fits
    const auto firstY = panel.navEntries().front().area.getY();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const auto inNav = juce::Point<float> (200.0f, 300.0f);
    panel.mouseWheelMove (mouseEventOn (panel, inNav, {}, inNav), wheel);
    EXPECT_EQ (panel.navEntries().front().area.getY(), firstY - 60);
    // One turn moved the list by 60 px; twenty more ask for another 1200, far more than the list
    // is high, so the final position comes from the clamp.
    for (int i = 0; i < 20; ++i)
        panel.mouseWheelMove (mouseEventOn (panel, inNav, {}, inNav), wheel);
    const auto last = panel.navEntries().back().area;
    // An entry is 32 px high in a step of 34, hence the 2 px; the list's end rests 8 px above the
    // footer.
    EXPECT_EQ (last.getBottom() + 2, OptionsGeometry::of (panel.getLocalBounds(), false).footer().getY() - 8) << "stops at the list's end";

    const auto outside = juce::Point<float> (600.0f, 300.0f);
    const auto before = panel.navEntries().front().area.getY();
    panel.mouseWheelMove (mouseEventOn (panel, outside, {}, outside), wheel);
    EXPECT_EQ (panel.navEntries().front().area.getY(), before);
}

TEST_F (OptionsPanelFrame, AContentNarrowerThan320IsLaidOutAt320)
{
    panel.layoutContent (100);
    EXPECT_EQ (panel.pageContent().getWidth(), OptionsGeometry::kMinContentWidth);
    panel.layoutContent (500);
    EXPECT_EQ (panel.pageContent().getWidth(), 500);
}

TEST_F (OptionsPanelFrame, FooterButtonsSitInTheFooterAndTheLeftGroupShrinksToFit)
{
    const auto footer = OptionsGeometry::of (panel.getLocalBounds(), false).footer();
    // The card's right edge is 880: Done covers 772 to 864 and Cancel 674 to 762, which leaves 16
    // px at the edge and 10 px between them.
    EXPECT_EQ (panel.doneButton().getBounds(), juce::Rectangle<int> (880 - 108, footer.getY() + 12, 92, 34));
    EXPECT_EQ (panel.cancelButton().getBounds(), juce::Rectangle<int> (880 - 206, footer.getY() + 12, 88, 34));
    EXPECT_FALSE (panel.updateButton().isVisible());

    panel.setUpdate (true, false);
    EXPECT_TRUE (panel.updateButton().isVisible());
    // The left group starts 148 px into the card: the update button covers 268 to 436, then come 8
    // px and the log button at 444.
    EXPECT_EQ (panel.updateButton().getBounds().getX(), 120 + 148);
    EXPECT_EQ (panel.updateButton().getWidth(), 168);
    EXPECT_EQ (panel.revealLogButton().getX(), 120 + 148 + 168 + 8);

    panel.fullSize = true;
    // Full size is set first because setSize lays the panel out with it.
    panel.setSize (560, 400); // "Cancel" at 354: 196 left for the group
    EXPECT_EQ (panel.updateButton().getWidth() + panel.revealLogButton().getWidth(), 354 - 158 - 8);
    // The group runs from 148 to 344, 196 px, and less the 8 px gap 188 are shared by the natural
    // widths 168 and 108. In whole numbers 188 * 168 / 276 is 114, and the log button gets the
    // other 74. Dividing 168 by 276 first would give 0.
    EXPECT_EQ (panel.updateButton().getWidth(), (354 - 158 - 8) * 168 / 276);
}

TEST (OptionsPanelFooter, NamesTheVersionThisBuildWasGiven)
{
    // The version the project declares, read from its build file as the build reads it.
    const auto build = TestPaths::sourceFolder().getChildFile ("CMakeLists.txt").loadFileAsString();
    // Takes the text between the marker and the next blank; a missing marker gives an empty
    // string, which the pattern check below turns into a failure.
    const auto declared = build.fromFirstOccurrenceOf ("project(Tonarium VERSION ", false, false).upToFirstOccurrenceOf (" ", false, false).trim();
    ASSERT_TRUE (declared.matchesWildcard ("*.*.*", false)) << declared;
    EXPECT_EQ (OptionsPanel::footerText(), "Tonarium v" + declared);

    // It fits the room left of the footer's buttons in the font the footer uses.
    const auto font = LookContext::defaults().uiMonoFont (11.0f, 400);
    EXPECT_LE (font.getStringWidthFloat (OptionsPanel::footerText()), 124.0f);
}

TEST_F (OptionsPanelFrame, EachTogglesAreaFlipsItsSwitchAsAClickOnTheSwitchWould)
{
    OptionsSpy spy (panel);
    panel.showPage (OptionsNav::interface);
    const auto& hits = panel.pageLayout().toggleHits;
    const auto glow = std::find_if (hits.begin(), hits.end(), [&] (const auto& h)
                                    { return h.second == &panel.controls().glow; });
    ASSERT_NE (glow, hits.end());
    // The area is 46 px narrower than its row, so 46 is added back to get the width the row's
    // height was worked out for.
    EXPECT_EQ (glow->first.getHeight(), OptionsLayout::toggleRowHeight (LookContext::defaults(), "Bloom on notes, meters and everything else that lights up. Reads well on camera, costs a little GPU.", glow->first.getWidth() + 46));
    // The click goes to the page's content, not to the switch. It also brings in the amount row,
    // so the layout changes and `glow` is not used after it.
    click (panel.pageContent(), glow->first.getCentre());
    EXPECT_TRUE (panel.controls().glow.on);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onGlowEnabled(true)" }));
    EXPECT_TRUE (panel.controls().glowAmount.isVisible()) << "the amount row shows while glow is on";
}

// A card's labelled rows stand one under another, each control right of a label column of the
// card's one width and as wide as the row asks: the Text & notes fonts as the example.
TEST_F (OptionsPanelFrame, LabelledRowsStandOneUnderAnotherBesideOneLabelColumn)
{
    panel.showPage (OptionsNav::textAndNotes);
    auto& c = panel.controls();
    struct Row
    {
        juce::Label& label;
        juce::Component& control;
        int controlWidth;
    };
    // The rows have to be listed from top to bottom, since each is measured against the one before
    // it.
    const Row rows[] { { c.interfaceFontLabel, c.interfaceFont, 300 }, { c.widgetFontLabel, c.widgetFont, 300 }, { c.uiSizeLabel, c.uiSize, 150 } };
    const int labelX = rows[0].label.getX();
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        SCOPED_TRACE (i);
        const auto& row = rows[i];
        ASSERT_TRUE (row.label.isVisible() && row.control.isVisible());
        EXPECT_EQ (row.label.getX(), labelX);
        EXPECT_EQ (row.control.getX(), labelX + 140);
        EXPECT_EQ (row.control.getWidth(), row.controlWidth);
        EXPECT_EQ (row.control.getBounds().getCentreY(), row.label.getBounds().getCentreY());
        if (i > 0)
            EXPECT_EQ (row.label.getY() - rows[i - 1].label.getY(), OptionsLayout::kRowHeight);
    }
}
