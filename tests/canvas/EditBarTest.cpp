/*
 * Tests the edit bar from its number fields to its painted pixels. The fixture gives the bar a
 * committed size of 1280 by 720 and records its callbacks, so a test drives a field, button or
 * menu result and then checks both the bar's own state and what it reported. Typed sizes go
 * through commitResolution, which applies the fallback, the ratio and the limits before the fields
 * are rewritten and the commit is reported. Layout tests compute their expected positions from the
 * buttons' ideal widths, because those depend on the text.
 */
#include "CanvasTestSupport.h"

#include "../look/LookTestSupport.h"
#include "canvas/EditBar.h"
#include "look/LookContext.h"
#include "support/LookContextParent.h"

namespace
{
/** A bar with a committed size and every callback recorded. */
class EditBarTest : public ::testing::Test
{
protected:
    EditBarTest()
    {
        bar.resolutionW = 1280;
        bar.resolutionH = 720;
        // The fields do not follow resolutionW and resolutionH by themselves; this puts the
        // committed size into them, whichever has focus.
        bar.refreshResolutionText (true);
        bar.onResolutionCommitted = [this] (int w, int h)
        { commits.push_back ({ w, h }); };
        bar.onRatioChanged = [this] (double r)
        { ratios.push_back (r); };
        bar.onSnapChanged = [this] (bool on)
        { snaps.push_back (on); };
        bar.onGridChanged = [this] (int px)
        { grids.push_back (px); };
        bar.onAlign = [this] (int a)
        { tools.push_back (a); };
        bar.onDistribute = [this] (int d)
        { tools.push_back (10 + d); };
        bar.setSize (1200, 48);
    }

    void limits (int minW, int minH, int maxW, int maxH)
    {
        bar.minResolutionW = minW;
        bar.minResolutionH = minH;
        bar.maxResolutionW = maxW;
        bar.maxResolutionH = maxH;
    }

    // Calls the field's key handler directly, so no window or keyboard focus is needed.
    void press (EditBar::NumberField& field, int key, bool shift = false)
    {
        field.keyPressed (juce::KeyPress (key, shift ? juce::ModifierKeys::shiftModifier : 0, 0));
    }

    EditBar bar;
    std::vector<std::pair<int, int>> commits;
    std::vector<double> ratios;
    std::vector<bool> snaps;
    std::vector<int> grids, tools;
};
} // namespace

TEST_F (EditBarTest, CommitAppliesRatioAndLimits)
{
    struct Case
    {
        const char* what;
        double ratio;
        int minW, minH, maxW, maxH;
        const char *width, *height;
        // Under a ratio this decides which field drives the other: true derives the height from
        // the width, false the width from the height. Without a ratio both fields are simply
        // taken.
        bool widthEdited;
        int expectW, expectH;
    };
    // Worked rows: for 9:16, a width of 1000 would need a height of 1778, so the height stops at
    // 1080 and the width becomes 1080 * 0.5625 = 607.5, rounded to the even 608. For 4:5, 202 /
    // 0.8 = 252.5 goes down to 252 and 206 / 0.8 = 257.5 goes up to 258. For 16:9 from 300, the
    // width is raised to 460 and the height to 300, which is no longer 16:9.
    const Case cases[] = {
        { "free width above the limit", 0.0, 460, 300, 1920, 1080, "5000", "720", true, 1920, 720 },
        { "16:9 from the width", 16.0 / 9.0, 200, 200, 4096, 4096, "1600", "720", true, 1600, 900 },
        { "4:5 from the height", 0.8, 200, 200, 4096, 4096, "1280", "1000", false, 800, 1000 },
        { "16:9 past both upper limits", 16.0 / 9.0, 460, 300, 1920, 1080, "4000", "720", true, 1920, 1080 },
        { "9:16 too tall keeps the ratio, half to even", 0.5625, 200, 200, 1920, 1080, "1000", "720", true, 608, 1080 },
        { "1:1 capped by the height", 1.0, 200, 200, 1920, 1080, "1500", "720", true, 1080, 1080 },
        { "lower limits do not keep the ratio", 16.0 / 9.0, 460, 300, 1920, 1080, "300", "720", true, 460, 300 },
        { "252.5 rounds to even", 0.8, 200, 200, 4096, 4096, "202", "720", true, 202, 252 },
        { "257.5 rounds to even", 0.8, 200, 200, 4096, 4096, "206", "720", true, 206, 258 },
        { "free height below the limit", 0.0, 460, 300, 1920, 1080, "1280", "12", false, 1280, 300 },
        { "empty width keeps the committed one", 0.0, 200, 200, 4096, 4096, "", "800", true, 1280, 800 },
        { "zero height keeps the committed one", 0.0, 200, 200, 4096, 4096, "1000", "0", false, 1000, 720 },
        { "zero width with a ratio falls back then follows", 16.0 / 9.0, 200, 200, 4096, 4096, "0", "720", true, 1280, 720 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A commit overwrites these, and empty or zero text falls back to them, so they are reset
        // for each row to keep the rows independent.
        bar.resolutionW = 1280;
        bar.resolutionH = 720;
        bar.ratio = c.ratio;
        limits (c.minW, c.minH, c.maxW, c.maxH);
        bar.widthField.setText (c.width, false);
        bar.heightField.setText (c.height, false);
        commits.clear();
        bar.commitResolution (c.widthEdited);
        EXPECT_EQ (bar.resolutionW, c.expectW);
        EXPECT_EQ (bar.resolutionH, c.expectH);
        EXPECT_EQ (bar.widthField.getText(), juce::String (c.expectW)) << "the fields show the result";
        EXPECT_EQ (bar.heightField.getText(), juce::String (c.expectH));
        // Must hold before commits[0] is read, and shows that a commit is reported once even when
        // both values were adjusted.
        ASSERT_EQ (commits.size(), 1u);
        EXPECT_EQ (commits[0], std::make_pair (c.expectW, c.expectH));
    }
}

TEST_F (EditBarTest, ReturnAndFocusLossCommitTheSameValues)
{
    limits (460, 300, 1920, 1080);
    bar.widthField.setText ("5000", false);
    bar.widthField.onReturnKey();
    // The field already shows the limited 1920 here, so the second commit reads that and reports
    // the same pair again; equal sizes are not filtered out.
    bar.widthField.onFocusLost();
    EXPECT_EQ (commits, (std::vector<std::pair<int, int>> { { 1920, 720 }, { 1920, 720 } }));
}

TEST_F (EditBarTest, EscapeDiscardsTheTypedText)
{
    bar.heightField.setText ("333", false);
    bar.heightField.onEscapeKey();
    EXPECT_EQ (bar.heightField.getText(), "720");
    EXPECT_TRUE (commits.empty());
    // Leaving the field after Escape still commits, but with the restored 720 in place of the
    // typed 333.
    bar.heightField.onFocusLost();
    EXPECT_EQ (commits, (std::vector<std::pair<int, int>> { { 1280, 720 } }));
}

TEST_F (EditBarTest, ArrowKeysNudgeAndCommit)
{
    limits (460, 300, 1920, 1080);
    // With Shift an arrow moves the value by 10, without it by 1, and each press commits at once:
    // 1280 becomes 1270 here.
    press (bar.widthField, juce::KeyPress::downKey, true);
    EXPECT_EQ (bar.widthField.getText(), "1270");
    EXPECT_EQ (commits.back(), std::make_pair (1270, 720));
    press (bar.heightField, juce::KeyPress::upKey);
    EXPECT_EQ (commits.back(), std::make_pair (1270, 721));
    press (bar.heightField, juce::KeyPress::downKey);
    press (bar.widthField, juce::KeyPress::upKey, true);
    EXPECT_EQ (commits.back(), std::make_pair (1280, 720));

    // Up on an empty field gives 1, which the limits raise.
    bar.widthField.setText ({}, false);
    press (bar.widthField, juce::KeyPress::upKey);
    EXPECT_EQ (commits.back(), std::make_pair (460, 720));

    // A nudge below 1 keeps the committed value.
    bar.heightField.setText ("5", false);
    press (bar.heightField, juce::KeyPress::downKey, true);
    // The text 5 minus 10 gives -5, which is treated like empty text, so the committed 720
    // returns.
    EXPECT_EQ (commits.back(), std::make_pair (460, 720));
    EXPECT_EQ (bar.heightField.getText(), "720");
    // Four plain nudges, the one on the empty field and this one: a nudge reports a commit even if
    // the size ends up unchanged.
    EXPECT_EQ (commits.size(), 6u);

    bar.widthField.onNudge = nullptr;
    press (bar.widthField, juce::KeyPress::upKey);
    EXPECT_EQ (commits.size(), 6u) << "without onNudge the editor handles the arrows itself";

    // A nudged height drives the width through the ratio lock.
    bar.ratio = 16.0 / 9.0;
    // The height goes from 720 to 730, and 730 * 16 / 9 = 1297.8 rounds to a width of 1298. Only
    // the width field lost its onNudge, so this field still reacts.
    press (bar.heightField, juce::KeyPress::upKey, true);
    EXPECT_EQ (commits.back(), std::make_pair (1298, 730));
}

TEST_F (EditBarTest, AFocusedFieldKeepsWhatIsBeingTyped)
{
    // A component can take keyboard focus only while it is showing in a window, so the bar becomes
    // one of its own for this test.
    bar.addToDesktop (0);
    bar.setVisible (true);
    bar.toFront (true);
    bar.heightField.grabKeyboardFocus();
    if (! bar.heightField.hasKeyboardFocus (false))
        GTEST_SKIP() << "this display gives no keyboard focus";

    bar.heightField.setText ("10", false);
    bar.resolutionW = 1600;
    bar.resolutionH = 900;
    // Without force the focused height field keeps its typed 10 while the width field is updated;
    // passing true below overwrites both.
    bar.refreshResolutionText (false);
    EXPECT_EQ (bar.widthField.getText(), "1600");
    EXPECT_EQ (bar.heightField.getText(), "10");
    bar.refreshResolutionText (true);
    EXPECT_EQ (bar.heightField.getText(), "900");
    bar.removeFromDesktop();
}

TEST_F (EditBarTest, RatioTextAndMenu)
{
    struct Case
    {
        double ratio;
        const char* label;
        int tickedId; // 0: none
    };
    // Free is the label both for no lock and for a ratio outside the list, but only a ratio of 0
    // ticks the Free item. The last row shows that 1e-9 off 16:9 is already too far to count as
    // 16:9.
    const Case cases[] = {
        { 0.0, "Free", 1 },
        { 16.0 / 9.0, "16:9", 2 },
        { 0.5625, "9:16", 3 },
        { 1.0, "1:1", 4 },
        { 0.8, "4:5", 5 },
        { 4.0 / 3.0, "4:3", 6 },
        { 1.5, "Free", 0 },
        { 16.0 / 9.0 + 1e-9, "Free", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        bar.ratio = c.ratio;
        bar.refreshRatioText();
        EXPECT_EQ (bar.ratioButton.getButtonText(), c.label);

        int ticked = 0, items = 0;
        const auto menu = bar.buildRatioMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                continue;
            ++items;
            // Item ids start at 1 because a JUCE menu returns 0 when nothing is chosen, so id 2
            // stands for the option at index 1.
            EXPECT_EQ (item.text, EditBar::kAspectOptions[(size_t) item.itemID - 1].label);
            if (item.isTicked)
                ticked = item.itemID;
        }
        EXPECT_EQ (items, 6);
        EXPECT_EQ (ticked, c.tickedId);
    }
    EXPECT_DOUBLE_EQ (bar.ratio, 16.0 / 9.0 + 1e-9) << "the lock itself is kept";
}

TEST_F (EditBarTest, ChoosingARatioReportsOnlyChanges)
{
    bar.ratioMenuResult (2);
    EXPECT_EQ (ratios, std::vector<double> { 16.0 / 9.0 });
    EXPECT_EQ (bar.ratioButton.getButtonText(), "16:9");
    EXPECT_TRUE (commits.empty()) << "the owner recomputes the size";

    // These must report nothing: 2 is the ratio already set, 0 is a dismissed menu, and 7 and -1
    // lie outside the six options.
    for (int ignored : { 2, 0, 7, -1 })
        bar.ratioMenuResult (ignored);
    EXPECT_EQ (ratios.size(), 1u);

    bar.ratioMenuResult (1);
    EXPECT_EQ (ratios.back(), 0.0);
    EXPECT_EQ (bar.ratioButton.getButtonText(), "Free");
}

TEST_F (EditBarTest, RatiosMatchWithinADoubleEpsilon)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE (EditBar::ratiosMatch (0.8, 4.0 / 5.0));
    // Adding 1e-16 to 1.0 rounds back to 1.0, as it is under half the spacing of doubles there;
    // 1e-15 is more than four spacings and must count as different.
    EXPECT_TRUE (EditBar::ratiosMatch (1.0, 1.0 + 1e-16));
    EXPECT_FALSE (EditBar::ratiosMatch (1.0, 1.0 + 1e-15));
    // Near zero a relative tolerance shrinks to nothing, so an absolute one is needed: 1e-310 is
    // below the smallest normal double and matches 0, while 1e-300 is above it and does not.
    EXPECT_TRUE (EditBar::ratiosMatch (0.0, 1e-310));
    EXPECT_FALSE (EditBar::ratiosMatch (0.0, 1e-300));
    // Equal infinities need care, because their difference is NaN and would fail a plain tolerance
    // test.
    EXPECT_TRUE (EditBar::ratiosMatch (inf, inf));
    EXPECT_FALSE (EditBar::ratiosMatch (inf, -inf));
    EXPECT_FALSE (EditBar::ratiosMatch (std::nan (""), 0.0));
}

TEST_F (EditBarTest, SnapGridAndToolsReport)
{
    bar.snapButton.triggerClick();
    // triggerClick only posts the click, so the message loop has to run before its effect can be
    // seen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (bar.snapButton.style, (int) IconTextButton::faceplate);
    bar.snapButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Snap starts switched on, so the first click reports false and the second true.
    EXPECT_EQ (snaps, (std::vector<bool> { false, true }));
    EXPECT_EQ (bar.snapButton.style, (int) IconTextButton::accentOutline);

    EXPECT_EQ (bar.gridValueLabel.getText(), "24px");
    // A synchronous notification calls the listeners before setValue returns, so no message loop
    // is needed here.
    bar.gridSlider.setValue (31.0, juce::sendNotificationSync);
    EXPECT_EQ (grids, std::vector<int> { 31 });
    EXPECT_EQ (bar.gridValueLabel.getText(), "31px");

    for (auto& b : bar.toolButtons)
        b->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The posted clicks arrive in button order: three aligns as 0 to 2, then two distributes as 10
    // and 11.
    EXPECT_EQ (tools, (std::vector<int> { 0, 1, 2, 10, 11 }));
    EXPECT_EQ (bar.toolButtons[3]->getTooltip(), "Distribute horizontally");
}

TEST_F (EditBarTest, LaysOutFromBothEndsAt1200)
{
    bar.resized();
    const int addW = juce::jmax (bar.addButton.getIdealWidth(), 120);
    // The add button is placed from the right edge with a margin of 12; the other items run from
    // the left. Its height of 30 is centred in the 48 of the bar, hence y = 9.
    EXPECT_EQ (bar.addButton.getBounds(), juce::Rectangle<int> (1200 - 12 - addW, 9, addW, 30));
    EXPECT_EQ (bar.arrangeCaption.getBounds(), juce::Rectangle<int> (12, 17, 60, 14));
    EXPECT_EQ (bar.toolGroupBounds, juce::Rectangle<int> (76, 9, 147, 30));
    // Tools are 27 wide and start 3 inside the group. The third ends at 160 and the fourth starts
    // at 166, leaving 6 pixels for the divider; the fifth ends at 220, and 3 more give the group's
    // right edge at 223 = 76 + 147.
    const int xs[] = { 79, 106, 133, 166, 193 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (bar.toolButtons[(size_t) i]->getBounds(), juce::Rectangle<int> (xs[i], 12, 27, 24));
    EXPECT_EQ (bar.tidyButton.getX(), 233);
    const int snapX = 233 + bar.tidyButton.getIdealWidth() + 10;
    EXPECT_EQ (bar.snapButton.getX(), snapX);
    const int gridX = snapX + juce::jmax (bar.snapButton.getIdealWidth(), 64) + 10;
    EXPECT_EQ (bar.gridCaption.getBounds(), juce::Rectangle<int> (gridX, 17, 34, 14));
    EXPECT_EQ (bar.gridSlider.getBounds(), juce::Rectangle<int> (gridX + 36, 14, 84, 20));
    EXPECT_EQ (bar.gridValueLabel.getBounds(), juce::Rectangle<int> (gridX + 128, 16, 38, 16));
    const int ratioX = gridX + 176;
    EXPECT_EQ (bar.ratioCaption.getBounds(), juce::Rectangle<int> (ratioX, 17, 38, 14));
    const int pr = juce::jmax (bar.ratioButton.getIdealWidth(), 72);
    EXPECT_EQ (bar.ratioButton.getBounds(), juce::Rectangle<int> (ratioX + 42, 9, pr, 30));
    const int sizeX = ratioX + 42 + pr + 10;
    EXPECT_EQ (bar.sizeCaption.getBounds(), juce::Rectangle<int> (sizeX, 17, 30, 14));
    EXPECT_EQ (bar.widthField.getBounds(), juce::Rectangle<int> (sizeX + 34, 11, 52, 26));
    EXPECT_EQ (bar.timesLabel.getBounds(), juce::Rectangle<int> (sizeX + 86, 17, 14, 14));
    // The size group thus spans 34 + 52 + 14 + 52 = 152 pixels, the width the narrowing test below
    // asks for.
    EXPECT_EQ (bar.heightField.getBounds(), juce::Rectangle<int> (sizeX + 100, 11, 52, 26));
    EXPECT_TRUE (bar.heightField.isVisible());
}

TEST_F (EditBarTest, NarrowingDropsSizeThenRatioCaptionThenRatioButton)
{
    // Find the width where each group stops fitting: what is left after the fixed items.
    bar.resized();
    const int pr = juce::jmax (bar.ratioButton.getIdealWidth(), 72);
    const int fixedEnd = bar.ratioCaption.getX(); // cursor before the window controls
    const int addSlot = juce::jmax (bar.addButton.getIdealWidth(), 120) + 10;
    // Subtracts both 12 pixel margins, the add button with its gap of 10, and the fixed items from
    // the left margin up to the ratio caption.
    auto leftAt = [&] (int width)
    { return width - 24 - addSlot - (fixedEnd - 12); };

    struct Expect
    {
        bool size, caption, button;
    };
    int lastWidth = 1200;
    Expect last { true, true, true };
    std::vector<Expect> seen;
    for (int width = 1200; width >= 300; --width)
    {
        bar.setSize (width, 48);
        const Expect now { bar.heightField.isVisible(), bar.ratioCaption.isVisible(), bar.ratioButton.isVisible() };
        const int r = leftAt (width);
        EXPECT_EQ (now.caption, r >= pr + 42) << width;
        EXPECT_EQ (now.button, r >= pr) << width;
        // The size group gets what remains after the ratio parts that are shown and a gap of 10.
        // With a ratio button of 72, all three fit from 42 + 72 + 10 + 152 = 276 pixels; the
        // caption goes below 114 and the button below 72. Dropping the caption at 113 leaves 113 -
        // 82 = 31, too little for the size group to come back.
        EXPECT_EQ (now.size, (r >= pr + 42 ? r - 42 - pr - 10 : r >= pr ? r - pr - 10
                                                                        : r)
                                 >= 152)
            << width;
        if (now.size != last.size || now.caption != last.caption || now.button != last.button)
            seen.push_back (now);
        last = now;
        lastWidth = width;
    }
    // Exactly three changes over the whole sweep means that no group reappears at a narrower
    // width.
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_FALSE (seen[0].size);
    EXPECT_TRUE (seen[0].caption);
    EXPECT_FALSE (seen[1].caption);
    EXPECT_TRUE (seen[1].button);
    EXPECT_FALSE (seen[2].button);

    // The fixed items stay laid out, squeezed slots overhanging their neighbours.
    bar.setSize (200, 48);
    EXPECT_EQ (bar.toolGroupBounds.getWidth(), 147);
    EXPECT_EQ (bar.snapButton.getWidth(), juce::jmax (bar.snapButton.getIdealWidth(), 64));
    EXPECT_TRUE (bar.tidyButton.isVisible());
    EXPECT_EQ (lastWidth, 300);
}

TEST_F (EditBarTest, HiddenWindowControlsAreNotLeftClickable)
{
    // The flag takes effect in resized(), so each change of it is followed by that call.
    bar.showWindowControls = false;
    bar.resized();
    EXPECT_FALSE (bar.ratioButton.isVisible());
    EXPECT_FALSE (bar.widthField.isVisible());
    bar.showWindowControls = true;
    bar.resized();
    EXPECT_TRUE (bar.ratioButton.isVisible());
}

TEST_F (EditBarTest, PaintsTheFaceplateAndDivider)
{
    bar.resized();
    // Taken at scale 1, so image pixels are the bar's own coordinates and row 47 is its bottom
    // line.
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), false, 1.0f);
    const auto& theme = LookContext::of (bar).theme();
    const auto barColour = juce::Colour (theme.chromeBar);
    EXPECT_EQ (image.getPixelAt (5, 5), barColour);
    // The hairline may be translucent, so the expected colour is composed over the bar colour and
    // compared with a small tolerance for rounding.
    EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (600, 47), barColour.overlaidWith (juce::Colour (theme.chromeHairline))));
    EXPECT_EQ (image.getPixelAt (600, 46), barColour);

    // The divider stands between the third and fourth tool, over the faceplate.
    const int dividerX = bar.toolButtons[2]->getRight() + 3;
    const auto plate = image.getPixelAt (dividerX - 1, 24);
    const auto divider = plate.overlaidWith (juce::Colour (theme.chromeDivider));
    EXPECT_NE (plate, barColour);
    for (int y : { 24 - 7, 24, 24 + 7 })
        EXPECT_TRUE (LookTestSupport::near (image.getPixelAt (dividerX, y), divider)) << y;
    // 9 below the centre is past the divider's end but still on the plate, which reaches from 9 to
    // 39.
    EXPECT_EQ (image.getPixelAt (dividerX, 24 + 9), plate);
}

// The captions take the faint text of the window the bar stands in, and follow a theme change
// there when the window sends its look-and-feel change.
TEST_F (EditBarTest, CaptionsFollowTheThemeOfTheirWindow)
{
    const auto captionColours = [this]
    {
        std::vector<juce::Colour> colours;
        for (const auto* label : { &bar.arrangeCaption, &bar.gridCaption, &bar.gridValueLabel, &bar.ratioCaption, &bar.sizeCaption, &bar.timesLabel })
            colours.push_back (label->findColour (juce::Label::textColourId));
        return colours;
    };
    const auto all = [] (juce::uint32 argb)
    { return std::vector<juce::Colour> (6, juce::Colour (argb)); };

    LookContextParent window;
    window.context.setTheme (Theme::make (Theme::Mode::light, {}));
    window.addAndMakeVisible (bar);
    // No look-and-feel change has been sent yet: joining the window must be enough to give the
    // captions its colours.
    EXPECT_EQ (captionColours(), all (window.context.theme().textFaint));

    window.context.setTheme (Theme::make (Theme::Mode::dark, {}));
    EXPECT_NE (captionColours(), all (window.context.theme().textFaint)); // kept until told
    window.sendLookAndFeelChange();
    EXPECT_EQ (captionColours(), all (window.context.theme().textFaint));
    // The bar belongs to the fixture and outlives this local window, so it is taken out before the
    // window is destroyed.
    window.removeChildComponent (&bar);
}

TEST_F (EditBarTest, MutatedFieldTextNeverBreaksTheLimits)
{
    // The fixed seed gives the same sequence in each run, so a failing round can be reproduced.
    juce::Random random (0x5eed);
    const juce::String alphabet ("0123456789 -+xe.\t");
    for (int round = 0; round < 2000; ++round)
    {
        // Minimums fall in 1 to 800 and maximums in 800 to 4799, so a minimum never exceeds its
        // maximum. The committed size carries over from the round before and may lie outside the
        // new limits, which tests that the fallback is limited too.
        limits (1 + random.nextInt (800), 1 + random.nextInt (800), 800 + random.nextInt (4000), 800 + random.nextInt (4000));
        // Besides the menu's ratios there are extreme, negative and NaN ones, whose derived sizes
        // could overflow or be no number at all; the result must still be within the limits.
        const double options[] = { 0.0, 16.0 / 9.0, 0.5625, 1.0, 0.8, 4.0 / 3.0, 1e-300, 1e300, -1.0, std::nan ("") };
        bar.ratio = options[random.nextInt (10)];
        for (auto* field : { &bar.widthField, &bar.heightField })
        {
            juce::String text;
            for (int i = random.nextInt (12); --i >= 0;)
                text += alphabet[random.nextInt (alphabet.length())];
            field->setText (text, false);
        }
        bar.commitResolution (random.nextBool());
        ASSERT_GE (bar.resolutionW, bar.minResolutionW);
        ASSERT_LE (bar.resolutionW, bar.maxResolutionW);
        ASSERT_GE (bar.resolutionH, bar.minResolutionH);
        ASSERT_LE (bar.resolutionH, bar.maxResolutionH);
    }
}
