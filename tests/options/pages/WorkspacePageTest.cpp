/*
 * Exercises the layout, status bar and support pages of an OptionsPanel as a user would, by
 * showing a page, moving or clicking its controls and reading back placement, text and reported
 * callbacks. The tests share one order: push any starting state, show the page, then create an
 * OptionsSpy, so that its list holds just what the input caused. The notices button depends on
 * findNotices, which is asked while the support page is laid out, so a test that needs a certain
 * answer installs it before showing the page. Tests that need files build them in a temporary
 * folder, and one of them changes the PATH of the whole process while it runs.
 */
#include "PageInput.h"
#include "options/OptionsLayout.h"
#include "options/OptionsNav.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace PageInput;

namespace
{
struct WorkspacePageFixture : ::testing::Test
{
    WorkspacePageFixture() { panel.setSize (1000, 800); }

    // Has to stay above the two references: members are initialised in the order they are
    // declared, and both references are taken from the panel.
    OptionsPanel panel;
    OptionsControls& c = panel.controls();
    WorkspacePage& page = panel.workspace();
};
} // namespace

TEST_F (WorkspacePageFixture, TheGutterReadsItsPixelsAtBothEnds)
{
    panel.showPage (OptionsNav::layout);
    OptionsSpy spy (panel);
    EXPECT_TRUE (isPlaced (panel, c.gutter));
    EXPECT_TRUE (isPlaced (panel, page.layoutHint));
    for (const int px : { 24, 0, 8 })
    {
        SCOPED_TRACE (px);
        // The synchronous notification runs the listeners before setValue returns, so the readout
        // can be checked on the next line without a message loop.
        c.gutter.setValue (px, juce::sendNotificationSync);
        EXPECT_EQ (c.gutterReadout.getText(), juce::String (px) + "px");
    }
    // Comparing the whole list checks the order as well, and fails on a repeated or an extra
    // report.
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onCanvasGutter(24)", "onCanvasGutter(0)", "onCanvasGutter(8)" }));
    // With whole pixels this means the label may touch the slider but not overlap it. The next
    // check is stricter: at least one pixel must lie between the slider and its readout.
    EXPECT_LT (c.gutterLabel.getRight(), c.gutter.getX() + 1);
    EXPECT_LT (c.gutter.getRight(), c.gutterReadout.getX());
}

TEST_F (WorkspacePageFixture, AHiddenStatusBarKeepsItsItemsButGreysThemOut)
{
    // A mixed pattern, so that hiding the bar could not set all the items alike without a check
    // below failing.
    panel.setStatusBar (true, { true, false, true, true, false, true, false });
    panel.showPage (OptionsNav::statusBar);
    OptionsSpy spy (panel);
    const std::array<bool, 7> states { true, false, true, true, false, true, false };

    flipRow (panel, c.showStatusBar);
    // A single call: the items report nothing of their own when the bar is hidden.
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onStatusBarVisible(false)" }));
    for (size_t i = 0; i < states.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (c.statusItems[i].on, states[i]);
        EXPECT_FALSE (c.statusItems[i].isEnabled());
        EXPECT_TRUE (c.statusItems[i].isVisible());
        // JUCE keeps a component's alpha in eight bits, so 0.45 comes back as 115/255, about
        // 0.451; hence the tolerance. The full alpha checked further down is 255/255 and needs
        // none.
        EXPECT_NEAR (c.statusItems[i].getAlpha(), 0.45f, 0.01f);
        EXPECT_NEAR (page.itemLabels[i].getAlpha(), 0.45f, 0.01f);
    }
    // The preview goes by the items' own states, not by the bar's: four parts for the four true
    // states, although the bar is hidden. The text holds non-ASCII characters, which juce::String
    // takes from a plain literal only through fromUTF8.
    EXPECT_EQ (page.previewText(), juce::String::fromUTF8 ("\xe2\x97\x8f Record \xe2\x96\xbe    Sustain    \xe2\x97\x8f MIDI in    Tap 120 \xe2\x97\x8b\xe2\x97\x8f"));

    // Emptied so that the next comparison sees the second flip alone.
    spy.calls.clear();
    flipRow (panel, c.showStatusBar);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onStatusBarVisible(true)" }));
    for (size_t i = 0; i < states.size(); ++i)
    {
        EXPECT_TRUE (c.statusItems[i].isEnabled());
        EXPECT_FLOAT_EQ (page.itemLabels[i].getAlpha(), 1.0f);
    }
}

TEST_F (WorkspacePageFixture, ThePushedHiddenBarDisablesItsItemsAndTheirRowsIgnoreClicks)
{
    // The hidden state is pushed in here instead of clicked. All items start on, so a click that
    // got through would show as an item turned off.
    panel.setStatusBar (false, { true, true, true, true, true, true, true });
    panel.showPage (OptionsNav::statusBar);
    OptionsSpy spy (panel);
    const auto row = page.statusItemRows[2];
    // Without this, a row that was never laid out would let the test pass with a click on nothing.
    ASSERT_FALSE (row.isEmpty());
    EXPECT_FALSE (c.statusItems[2].isEnabled());
    clickContent (panel, c.statusItems[2].getBounds().getCentre());
    EXPECT_TRUE (c.statusItems[2].on);
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (WorkspacePageFixture, TheShownItemsFollowOneAnotherWithThePreviewUnderTheirCard)
{
    panel.showPage (OptionsNav::statusBar);
    for (size_t i = 1; i < page.statusItemRows.size(); ++i)
        EXPECT_GE (page.statusItemRows[i].getY(), page.statusItemRows[i - 1].getBottom());
    // The rows were just shown to run downwards, so the last one is the one that would stick out
    // below the card.
    EXPECT_TRUE (page.shownItemsCard.contains (page.statusItemRows.back()));
    EXPECT_GE (page.statusPreviewArea.getY(), page.shownItemsCard.getBottom() + 20) << "room for the caption";
    EXPECT_EQ (page.statusPreviewArea.getHeight(), 36);
    EXPECT_EQ (c.statusItems[0].getRight(), page.statusItemRows[0].getRight());
}

TEST_F (WorkspacePageFixture, TheNoticesButtonShowsOnlyForAnExistingFile)
{
    juce::TemporaryFile temp;
    // TemporaryFile picks a path that does not exist yet and creates nothing there, so the test
    // makes its own folder under that name.
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto notices = folder.getChildFile ("THIRD-PARTY-NOTICES.txt");
    juce::File answer;
    // Captures answer by reference, so each case below changes the result by assigning to it,
    // without installing a new function.
    page.findNotices = [&]
    { return answer; };

    struct Case
    {
        const char* what;
        juce::File file;
        bool shown;
    };
    ASSERT_TRUE (notices.replaceWithText ("notices"));
    const Case cases[] { { "none found", {}, false }, { "a missing file", folder.getChildFile ("gone.txt"), false }, { "a folder", folder, false }, { "the file", notices, true } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        // Must be set before showPage, since showing the page is what brings the new answer into
        // the layout.
        answer = k.file;
        panel.showPage (OptionsNav::support);
        EXPECT_EQ (isPlaced (panel, c.noticesButton), k.shown);
        // The page keeps its three chromes with or without the button.
        EXPECT_EQ (panel.pageLayout().chromes.size(), 3u);
    }
    folder.deleteRecursively();
}

namespace
{
/** The processes whose parent is this one, zombies included: a child nobody waits for stays. */
int childProcesses()
{
    int count = 0;
    const auto self = juce::String ((int) getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces, so the fields are read after its ")".
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // For "42 (my sh) S 17 1" this leaves "S 17 1", so fields[0] is the state and fields[1]
        // the parent, 17. A directory without a readable stat file, or a process that ends during
        // the scan, gives an empty text and too few fields, and is not counted.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        count += fields.size() > 1 && fields[1] == self ? 1 : 0;
    }
    return count;
}
} // namespace

TEST_F (WorkspacePageFixture, PressingTheNoticesWithNoOpenerOnThePathShowsThemInTheWindowAndStartsNoProcess)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    // Creating bin creates the folder above it too. It stays empty, which is what makes it useful
    // as the whole PATH later.
    ASSERT_TRUE (folder.getChildFile ("bin").createDirectory());
    const auto notices = folder.getChildFile ("THIRD-PARTY-NOTICES.txt");
    juce::String text ("Third-party notices\n");
    // Two hundred lines make the text taller than its view, which a check below relies on. Each
    // starts with "* " because plain lines of a paragraph are joined when shown, while items keep
    // their own lines; the view can therefore be compared with this text unchanged.
    for (int i = 0; i < 200; ++i)
        text << "* Component " << i << " (MIT): a line of the notices\n";
    ASSERT_TRUE (notices.replaceWithText (text));
    page.findNotices = [&]
    { return notices; };

    // No desktop opener, nor a shell, can be found.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ASSERT_EQ (setenv ("PATH", folder.getChildFile ("bin").getFullPathName().toRawUTF8(), 1), 0);
    // Restores PATH even when a failed ASSERT leaves the test early; otherwise later tests in the
    // process would run with the empty folder. It is declared after path, which it captures by
    // reference, so it runs while path still exists.
    const juce::ScopeGuard restorePath { [&]
                                         { setenv ("PATH", path.toRawUTF8(), 1); } };

    panel.showPage (OptionsNav::support);
    ASSERT_TRUE (isPlaced (panel, c.noticesButton));
    EXPECT_FALSE (isPlaced (panel, page.noticesView));
    // The test process may have children already, so only the difference counts.
    const int childrenBefore = childProcesses();

    // Each press toggles the notices. Three pairs leave them hidden as they began, and the seventh
    // press after the loop shows them.
    for (int press = 0; press < 3; ++press)
    {
        c.noticesButton.onClick();
        c.noticesButton.onClick();
    }
    c.noticesButton.onClick();
    EXPECT_EQ (childProcesses(), childrenBefore) << "a press started a process";

    ASSERT_TRUE (page.noticesShown());
    ASSERT_TRUE (isPlaced (panel, page.noticesView));
    EXPECT_EQ (page.noticesView.getText(), text);
    EXPECT_TRUE (page.noticesView.isReadOnly());
    EXPECT_GT (page.noticesView.getTextHeight(), page.noticesView.getHeight()) << "longer than its box: it scrolls within it";
    // Compared with the scroller's view area, so being placed on the page is not enough: the press
    // must also have scrolled the whole box into view.
    const auto shown = page.noticesView.getBoundsInParent();
    const auto view = panel.scroller().getViewArea();
    EXPECT_TRUE (view.contains (shown)) << "the notices were left out of sight";
    EXPECT_TRUE (keepTestPicture (panel.createComponentSnapshot (panel.getLocalBounds()), "options/third-party-notices.png"));

    c.noticesButton.onClick();
    EXPECT_FALSE (isPlaced (panel, page.noticesView)) << "a second press hides them";
    folder.deleteRecursively();
}

TEST (WorkspacePage, TheNoticesShowTheFileElseTheCarriedTextElseWhereTheFileIs)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("THIRD-PARTY-NOTICES.txt"), empty = folder.getChildFile ("empty.txt");
    ASSERT_TRUE (file.replaceWithText ("from the file"));
    const auto broken = folder.getChildFile ("broken.txt");
    ASSERT_TRUE (broken.replaceWithText ("a paragraph broken\nacross lines\n\n* an item"));
    // Exists but has no bytes, unlike gone, which is never created. Both must fall through to the
    // carried text.
    ASSERT_TRUE (empty.create());
    const auto gone = folder.getChildFile ("gone.txt");

    struct Case
    {
        const char* what;
        juce::File notices;
        juce::String carried, expected;
    };
    // A single line break inside a paragraph becomes a space, while a blank line and the item
    // after it stay; the carried text is treated the same way, so "carried\ntext" gives "carried
    // text". With neither text, the message names the full path it was given, and for a default
    // File, which has no path, the bare file name.
    const Case cases[] {
        { "the file", file, "carried", "from the file" },
        { "the file's paragraphs", broken, "carried", "a paragraph broken across lines\n\n* an item" },
        { "an empty file", empty, "carried", "carried" },
        { "a missing file", gone, "carried", "carried" },
        { "a folder", folder, "carried", "carried" },
        { "the carried paragraphs", gone, "carried\ntext", "carried text" },
        { "neither", gone, {}, "The third-party notices could not be opened. They are in " + gone.getFullPathName() + "." },
        { "none found", {}, {}, "The third-party notices could not be opened. They are in THIRD-PARTY-NOTICES.txt beside the application." },
    };
    for (const auto& k : cases)
        EXPECT_EQ (WorkspacePage::noticesTextFor (k.notices, k.carried), k.expected) << k.what;
    folder.deleteRecursively();
}

TEST_F (WorkspacePageFixture, SharingUsageDataReportsAtOnceWithoutARelayout)
{
    panel.showPage (OptionsNav::support);
    OptionsSpy spy (panel);
    const auto before = toggleRowOf (panel, c.shareUsage);
    panel.workspace().findNotices = []
    { return juce::File(); }; // a relayout would drop the button now
    // Recorded instead of assumed: this test sets up no notices file before showing the page, so
    // either answer may be right.
    const bool buttonBefore = isPlaced (panel, c.noticesButton);
    flipRow (panel, c.shareUsage);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onShareUsageData(true)" }));
    EXPECT_EQ (toggleRowOf (panel, c.shareUsage), before);
    EXPECT_EQ (isPlaced (panel, c.noticesButton), buttonBefore);
}

TEST_F (WorkspacePageFixture, TheAcknowledgmentsCreditEveryEntryOfTheNoticesAndShowEveryLine)
{
    using Credit = ThirdPartyNotices::Credit;
    EXPECT_EQ (WorkspacePage::creditsText ({}), "");
    // A credit without a licence is written as its bare name, with no empty brackets.
    EXPECT_EQ (WorkspacePage::creditsText ({ Credit { "One", "MIT" }, Credit { "Two", {} } }),
               juce::String::fromUTF8 ("Built with One (MIT) \xc2\xb7 Two. Each is used under its own licence; the third-party notices give them in full."));

    panel.showPage (OptionsNav::support);
    const auto& credits = page.credits;
    EXPECT_EQ (credits.getText(), WorkspacePage::creditsText (ThirdPartyNotices::credits()));
    for (const auto* shown : { "JUCE 7 (GPL-3.0-only)", "FFmpeg", "PipeWire (MIT)", "FFTW 3", "libjpeg-turbo", "Bravura and Petaluma (OFL-1.1)" })
        EXPECT_TRUE (credits.getText().contains (shown)) << shown;
    for (const auto* absent : { "sfizz", "melatonin", "ASIO" })
        EXPECT_FALSE (credits.getText().contains (absent)) << absent;

    // Tall enough for every wrapped line, in a narrow window too.
    for (const int width : { 1000, 640 })
    {
        SCOPED_TRACE (width);
        // Resizing wraps the text anew, so the height is compared with the one needed at the width
        // the label has now.
        panel.setSize (width, 800);
        ASSERT_TRUE (isPlaced (panel, credits));
        EXPECT_GE (credits.getHeight(), OptionsLayout::wrappedTextHeight (credits.getFont(), credits.getText(), credits.getWidth()));
        // Makes sure the text really wraps over several lines; for a single line the check above
        // would show little.
        EXPECT_GT (credits.getHeight(), 3 * credits.getFont().getHeight());
    }

    panel.setSize (1000, 800);
    // Scrolls to 200 pixels above the credits, or to the top when they start higher than that, as
    // the position must not be negative.
    panel.scroller().setViewPosition (0, juce::jmax (0, credits.getY() - 200));
    EXPECT_TRUE (keepTestPicture (panel.createComponentSnapshot (panel.getLocalBounds()), "options/about-acknowledgments.png"));
}
