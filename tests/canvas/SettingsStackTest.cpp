/*
 * Exercises a settings panel built from group headings, choices, sliders and switches by adding
 * rows and then reading back geometry, visibility, pixels and callback counts. Each add call
 * returns the index by which later calls address the row, so the tests keep these indices and
 * reach a row's widgets through getRows(). Dependents are linked with setParentRow once both rows
 * exist, and the height callback is installed after building, so that only later changes are
 * counted. Input comes from mouse events sent straight to the widgets or from synchronous value
 * changes, so results can be checked on the next line.
 */
#include "CanvasTestSupport.h"

#include "canvas/SettingsStack.h"
#include "look/LookContext.h"
#include "look/ToggleSwitch.h"
#include "support/LookContextParent.h"

#include <limits>

namespace
{
// One decimal is the form the value boxes are checked against: 5 becomes "5.0".
juce::String fmt (double v) { return juce::String (v, 1); }

// These three accessors need a valid index and a row of the matching kind. The cast yields null
// for another kind, and the result is dereferenced without a check.
juce::Slider& sliderOf (SettingsStack& s, int row) { return *dynamic_cast<juce::Slider*> (s.getRows()[(size_t) row].control); }
juce::ComboBox& boxOf (SettingsStack& s, int row) { return *dynamic_cast<juce::ComboBox*> (s.getRows()[(size_t) row].control); }
ToggleSwitch& switchOf (SettingsStack& s, int row) { return *dynamic_cast<ToggleSwitch*> (s.getRows()[(size_t) row].control); }

/** Flips a switch as a click released inside it would. */
void click (ToggleSwitch& sw)
{
    // The same point serves as current and as press position, so the release counts as a click
    // without movement. It lies inside the 38 by 21 switch.
    const juce::Point<float> p (5.0f, 5.0f);
    sw.mouseUp (mouseEvent (sw, p, leftButton, p));
}
} // namespace

TEST (SettingsStack, GrowsByThirtyPerGroupAndFortyPerRowAtTheMinimumWidth)
{
    SettingsStack stack;
    EXPECT_EQ (stack.addGroup ("Display"), 0);
    // The first row gives an empty stack its minimum width, without a setBounds call from outside.
    EXPECT_EQ (stack.getBounds(), juce::Rectangle<int> (0, 0, 220, 30));
    EXPECT_EQ (stack.addChoice ("Mode", { "A", "B" }, 0, [] (int) {}), 1);
    EXPECT_EQ (stack.getBounds(), juce::Rectangle<int> (0, 0, 220, 70));
    EXPECT_EQ (stack.addToggle ("Show", true, {}), 2);
    EXPECT_EQ (stack.getHeight(), 110);

    stack.setBounds (10, 20, 400, 110);
    stack.addGroup ("More");
    EXPECT_EQ (stack.getBounds(), juce::Rectangle<int> (10, 20, 400, 140)) << "a wider stack keeps its width and place";
}

TEST (SettingsStack, LaysRowsOutByKindIndentAndWidth)
{
    // Each case: a stack of one group and the measured row (a dependent one hangs off a switch).
    enum Kind
    {
        choice,
        sliderWithBox,
        sliderNoBox,
        toggle
    };
    struct Case
    {
        Kind kind;
        bool dependent;
        int width;
        // An empty box means that the row must have no value box at all; its bounds are compared
        // only where one exists.
        juce::Rectangle<int> label, control, box;
    };
    // Worked for the slider with a box at width 220: the box takes 46 from the right (38 plus 4 on
    // both sides), which leaves 174. The slider gets 80 of that and the label the other 94. In a
    // dependent row the indent of 18 comes off the label, 94 down to 76. In a wide stack a choice
    // or slider stops at 200 and the label takes the rest; in a narrow one the label shrinks to 0
    // before the control drops below 80.
    const Case cases[] = {
        // y of the row: 30 after the group (70 when it hangs below the switch row).
        { choice, false, 220, { 0, 30, 112, 34 }, { 112, 32, 108, 30 }, {} },
        { sliderWithBox, false, 220, { 0, 30, 94, 34 }, { 94, 32, 80, 30 }, { 178, 30, 38, 34 } },
        { sliderWithBox, true, 220, { 18, 70, 76, 34 }, { 94, 72, 80, 30 }, { 178, 70, 38, 34 } },
        { sliderNoBox, false, 220, { 0, 30, 112, 34 }, { 112, 32, 108, 30 }, {} },
        { toggle, false, 220, { 0, 30, 112, 34 }, { 182, 36, 38, 21 }, {} },
        { choice, false, 400, { 0, 30, 200, 34 }, { 200, 32, 200, 30 }, {} },
        { sliderWithBox, false, 400, { 0, 30, 154, 34 }, { 154, 32, 200, 30 }, { 358, 30, 38, 34 } },
        { sliderWithBox, false, 500, { 0, 30, 254, 34 }, { 254, 32, 200, 30 }, { 458, 30, 38, 34 } },
        { choice, true, 150, { 18, 70, 52, 34 }, { 70, 72, 80, 30 }, {} },
        { choice, true, 90, { 18, 70, 0, 34 }, { 18, 72, 72, 30 }, {} },
        { sliderWithBox, false, 100, { 0, 30, 0, 34 }, { 0, 32, 54, 30 }, { 58, 30, 38, 34 } },
        { sliderWithBox, false, 30, { 0, 30, 0, 34 }, { 0, 32, 0, 30 }, { -4, 30, 38, 34 } },
        { toggle, false, 30, { 0, 30, 0, 34 }, { -4, 36, 38, 21 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.kind) + (c.dependent ? " dependent" : "") + " at " + juce::String (c.width));
        SettingsStack stack;
        stack.addGroup ("Group");
        const int parent = c.dependent ? stack.addToggle ("Parent", true, {}) : -1;
        int row = -1;
        switch (c.kind)
        {
            case choice:
                row = stack.addChoice ("Choice", { "A" }, 0, [] (int) {});
                break;
            case sliderWithBox:
                row = stack.addSlider ("Slider", 0, 1, 0.1, 0.5, {}, {}, fmt);
                break;
            case sliderNoBox:
                row = stack.addSlider ("Slider", 0, 1, 0.1, 0.5, {}, {}, {});
                break;
            case toggle:
                row = stack.addToggle ("Switch", false, {});
                break;
        }
        if (c.dependent)
            stack.setParentRow (row, parent);
        stack.setBounds (0, 0, c.width, stack.getHeight());
        // setBounds calls resized() only when the size changes. At width 220 the stack already has
        // this size, so the layout is run by hand.
        stack.resized();

        const auto& r = stack.getRows()[(size_t) row];
        EXPECT_EQ (r.label->getBounds(), c.label);
        // At width 30 the value box and the switch, both 38 wide, no longer fit. They stay centred
        // on the space there is, (30 - 38) / 2 = -4, and stick out on both sides.
        EXPECT_EQ (r.control->getBounds(), c.control);
        EXPECT_EQ (r.valueBox != nullptr, c.kind == sliderWithBox);
        if (r.valueBox != nullptr)
        {
            EXPECT_EQ (r.valueBox->getBounds(), c.box);
        }
    }
}

TEST (SettingsStack, ChoiceIdsFollowIndicesAcrossEmptyTexts)
{
    SettingsStack stack;
    std::vector<int> picked;
    // Ids are the index plus one, because a combo box uses 0 for "nothing selected". An empty text
    // adds no item but keeps its index, so "Log" at index 2 has id 3 although it is the second
    // item in the box.
    const int row = stack.addChoice ("Scale", { "Linear", "", "Log" }, 2, [&] (int i)
                                     { picked.push_back (i); });
    auto& box = boxOf (stack, row);
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), "Log");
    EXPECT_TRUE (picked.empty()) << "building the row reports nothing";

    // The callback receives indices, so ids 1 and 3 arrive as 0 and 2.
    box.setSelectedId (1, juce::sendNotificationSync);
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (picked, (std::vector<int> { 0, 2 }));

    // Index 0 is empty this time, so the first item is "Mid" with id 2.
    stack.setChoiceItems (row, { "", "Mid", "High" }, 1);
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemId (0), 2);
    EXPECT_EQ (box.getText(), "Mid");
    EXPECT_EQ (picked.size(), 2u) << "replacing the items calls no callback";

    // With a single item only id 1 exists. The largest int is the edge case: adding one to it
    // would overflow, and it must still end up selecting nothing.
    for (const int outside : { 5, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
    {
        stack.setChoiceItems (row, { "One" }, outside);
        EXPECT_EQ (box.getSelectedId(), 0) << outside << ": an index that matches no item selects nothing";
        EXPECT_EQ (box.getText(), "") << outside;
    }
    EXPECT_EQ (picked.size(), 2u);
}

TEST (SettingsStack, InvalidRowsAndWrongKindsAreIgnored)
{
    SettingsStack stack;
    const int group = stack.addGroup ("G");
    const int sw = stack.addToggle ("On", true, {});
    int heightReports = 0;
    stack.onHeightChanged = [&]
    { ++heightReports; };

    // Rows 0 and 1 exist, so 2 is the first index past the end.
    for (int bad : { -1, 2, 99 })
    {
        stack.setChoiceItems (bad, { "x" }, 0);
        stack.setParentRow (bad, sw);
        // A bad parent must leave the row independent, which the check for a parentRow of -1 at
        // the end confirms.
        stack.setParentRow (sw, bad);
        stack.setRowVisible (bad, false);
        stack.setRowEnabled (bad, false);
        stack.setRowLabel (bad, "x");
    }
    // From here the indices are valid but the kind does not fit the call: a switch has no items to
    // replace.
    stack.setChoiceItems (sw, { "x" }, 0);
    stack.setRowLabel (group, "x");
    stack.setRowVisible (sw, true); // already visible
    EXPECT_EQ (heightReports, 0);
    EXPECT_EQ (stack.getHeight(), 70);
    EXPECT_EQ (stack.getRows()[(size_t) sw].parentRow, -1);
}

TEST (SettingsStack, SliderDragReportsEveryStepAndCommitsOnceOnRelease)
{
    SettingsStack stack;
    std::vector<double> changes;
    int commits = 0;
    const int row = stack.addSlider (
        "Gain", 0.0, 10.0, 1.0, 5.0, [&] (double v)
        { changes.push_back (v); },
        [&]
        { ++commits; },
        fmt);
    // Gives the slider its final width before the mouse positions are derived from it.
    stack.setSize (220, stack.getHeight());
    stack.resized();
    auto& slider = sliderOf (stack, row);
    auto* box = stack.getRows()[(size_t) row].valueBox;
    EXPECT_EQ (box->getText(), "5.0");

    // Positions are fractions of the slider's width, so they follow the layout; 15 is the middle
    // of its height of 30.
    const float w = (float) slider.getWidth(), y = 15.0f;
    const juce::Point<float> start (w * 0.5f, y);
    slider.mouseDown (mouseEvent (slider, start, leftButton, start));
    for (float x : { w * 0.6f, w * 0.75f, w * 0.9f })
        slider.mouseDrag (mouseEvent (slider, { x, y }, leftButton, start, 1, true));
    // Only a lower bound is checked, since the exact count depends on how the three positions snap
    // to the step of 1.
    EXPECT_GE (changes.size(), 2u);
    EXPECT_EQ (commits, 0) << "nothing commits while the button is held";
    slider.mouseUp (mouseEvent (slider, { w * 0.9f, y }, leftButton, start, 1, true));
    EXPECT_EQ (commits, 1);
    EXPECT_EQ (box->getText(), fmt (slider.getValue())) << "the value box follows the slider";

    // A plain click on the track also commits once, on release.
    changes.clear();
    const juce::Point<float> left (2.0f, y);
    // Close to the left edge the click itself moves the value away from where the drag left it.
    // That is the single change expected below.
    slider.mouseDown (mouseEvent (slider, left, leftButton, left));
    EXPECT_EQ (commits, 1);
    slider.mouseUp (mouseEvent (slider, left, leftButton, left));
    EXPECT_EQ (commits, 2);
    EXPECT_EQ (changes.size(), 1u);

    // Changes without a held button commit at once.
    slider.setValue (7.0, juce::sendNotificationSync);
    // The click left a low value, so 7 is a real change; a slider does not notify when it is set
    // to the value it already has.
    EXPECT_EQ (commits, 3);
    EXPECT_EQ (changes.back(), 7.0);
    EXPECT_EQ (box->getText(), "7.0");
}

TEST (SettingsStack, SwitchWithDependentsHidesThemWithOneHeightReport)
{
    SettingsStack stack;
    stack.addGroup ("Trail");
    const int master = stack.addToggle ("Trail", true, {});
    const int length = stack.addSlider ("Length", 0, 1, 0.1, 0.5, {}, {}, fmt);
    const int fade = stack.addToggle ("Fade", true, {});
    const int fadeTime = stack.addSlider ("Fade time", 0, 1, 0.1, 0.5, {}, {}, {});
    const int other = stack.addToggle ("Other", true, {});
    // This makes a chain: length and fade hang off master, and fadeTime hangs off fade, so
    // fadeTime shows only while both switches are on.
    stack.setParentRow (length, master);
    stack.setParentRow (fade, master);
    stack.setParentRow (fadeTime, fade);
    EXPECT_EQ (stack.getHeight(), 30 + 5 * 40);

    int reports = 0;
    int reportedHeight = 0;
    // The height is read inside the callback to prove that the stack already has its new size when
    // it reports.
    stack.onHeightChanged = [&]
    {
        ++reports;
        reportedHeight = stack.getHeight();
    };

    // Switching master off leaves the group, master itself and other: 30 + 80 = 110.
    click (switchOf (stack, master));
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (reportedHeight, 30 + 2 * 40) << "the dependents and their own dependents go";
    for (int r : { length, fade, fadeTime })
    {
        // Asks the stack and then the widget itself, since the two must agree.
        EXPECT_FALSE (stack.isRowShown (r));
        EXPECT_FALSE (stack.getRows()[(size_t) r].control->isVisible());
    }
    EXPECT_EQ (stack.getRows()[(size_t) other].top, 70) << "rows below move up";

    // fade was never switched off itself, so its own dependent comes back together with it.
    click (switchOf (stack, master));
    EXPECT_EQ (reports, 2);
    EXPECT_EQ (stack.getHeight(), 30 + 5 * 40);
    EXPECT_TRUE (stack.getRows()[(size_t) fadeTime].label->isVisible());
    EXPECT_TRUE (stack.getRows()[(size_t) length].valueBox->isVisible());

    // Only fadeTime goes, and this click makes the third report. The click on the switch without
    // dependents must not add a fourth.
    click (switchOf (stack, fade));
    EXPECT_EQ (stack.getHeight(), 30 + 4 * 40) << "a chain switch hides only its own dependents";

    click (switchOf (stack, other));
    EXPECT_EQ (reports, 3) << "a switch without dependents never relays out";
}

TEST (SettingsStack, HidingASwitchRowHidesItsDependentsWhateverItsState)
{
    SettingsStack stack;
    const int sw = stack.addToggle ("Show", true, {});
    const int dep = stack.addChoice ("Style", { "A" }, 0, [] (int) {});
    stack.setParentRow (dep, sw);
    int reports = 0;
    stack.onHeightChanged = [&]
    { ++reports; };

    // Hiding a row leaves the switch's value alone: it still reads on below, yet the dependent
    // goes because its parent is not shown.
    stack.setRowVisible (sw, false);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (stack.getHeight(), 0);
    EXPECT_FALSE (stack.isRowShown (dep));
    EXPECT_TRUE (switchOf (stack, sw).on);

    // Showing the parent is enough to bring the dependent back: two rows of 40.
    stack.setRowVisible (sw, true);
    EXPECT_EQ (stack.getHeight(), 80);
}

TEST (SettingsStack, FirstShownGroupHasNoHairline)
{
    SettingsStack stack;
    const int g1 = stack.addGroup ("One");
    stack.addToggle ("A", true, {});
    const int g2 = stack.addGroup ("Two");
    stack.addToggle ("B", true, {});
    stack.resized();
    EXPECT_TRUE (stack.getRows()[(size_t) g1].firstGroup);
    EXPECT_FALSE (stack.getRows()[(size_t) g2].firstGroup);

    // At scale 1 the pixels of the image match the stack's own coordinates.
    auto image = stack.createComponentSnapshot (stack.getLocalBounds(), false, 1.0f);
    const auto hairline = juce::Colour (LookContext::of (stack).theme().chromeHairline);
    // The second group starts at 70, after 30 for the first group and 40 for its switch, and its
    // line lies 4 below its top. The same offset in the first group must not show the line.
    EXPECT_EQ (image.getPixelAt (100, 70 + 4), hairline);
    EXPECT_NE (image.getPixelAt (100, 4), hairline);

    // Only the heading goes. Rows below a group are not its dependents, so the switch keeps its 40
    // and the second group starts there.
    stack.setRowVisible (g1, false);
    EXPECT_TRUE (stack.getRows()[(size_t) g2].firstGroup) << "the next shown group becomes first";
    EXPECT_EQ (stack.getRows()[(size_t) g2].top, 40);
}

TEST (SettingsStack, DependentRowsDrawTheConnectorEvenFarFromTheirParent)
{
    SettingsStack stack;
    const int sw = stack.addToggle ("Parent", true, {});
    stack.addToggle ("Between", true, {});
    const int dep = stack.addChoice ("Child", { "A" }, 0, [] (int) {});
    stack.setParentRow (dep, sw);
    stack.resized();

    const auto& r = stack.getRows()[(size_t) dep];
    EXPECT_EQ (r.top, 80);
    EXPECT_EQ (r.label->getX(), 18);

    auto image = stack.createComponentSnapshot (stack.getLocalBounds(), false, 1.0f);
    const auto divider = juce::Colour (LookContext::of (stack).theme().chromeDivider);
    // The connector runs down the middle of the 18 wide indent, at x = 9, from the row's top at 80
    // to a tick at about 97, level with the middle of the 34 high label (80 + 17).
    EXPECT_EQ (image.getPixelAt (9, 80), divider);
    EXPECT_EQ (image.getPixelAt (9, 96), divider);
    EXPECT_EQ (image.getPixelAt (13, 97), divider);
    EXPECT_NE (image.getPixelAt (9, 99), divider) << "the line stops at the tick";
    // 40 is the top of the row between parent and child, so the connector stays within the child's
    // own row.
    EXPECT_NE (image.getPixelAt (9, 40), divider) << "rows without a parent draw no connector";
}

TEST (SettingsStack, EnablingDimsLabelAndControlOnly)
{
    SettingsStack stack;
    const int row = stack.addSlider ("Amount", 0, 1, 0.1, 0.5, {}, {}, fmt);
    stack.setRowEnabled (row, false);
    const auto& r = stack.getRows()[(size_t) row];
    EXPECT_FALSE (r.control->isEnabled());
    // One step in eight bits is 1/255, about 0.004, so a tolerance of 0.01 covers the rounding.
    EXPECT_NEAR (r.label->getAlpha(), 0.45f, 0.01f); // alpha is kept in eight bits
    EXPECT_NEAR (r.control->getAlpha(), 0.45f, 0.01f);
    EXPECT_FLOAT_EQ (r.valueBox->getAlpha(), 1.0f);
    stack.setRowEnabled (row, true);
    EXPECT_TRUE (r.label->isEnabled());
    EXPECT_FLOAT_EQ (r.control->getAlpha(), 1.0f);
}

// Rows take the colours of the window the stack stands in when added, when the stack moves to
// another window, and when its window sends a look-and-feel change after a theme change.
TEST (SettingsStack, ThemeChangeRecoloursCaptionsAndValueBoxes)
{
    LookContextParent dark, light;
    dark.context.setTheme (Theme::make (Theme::Mode::dark, {}));
    light.context.setTheme (Theme::make (Theme::Mode::light, {}));
    SettingsStack stack;
    // The stack gets its window before it gets rows, so the rows take the dark colours while they
    // are being built.
    dark.addAndMakeVisible (stack);
    const int sw = stack.addToggle ("On", true, {});
    const int sl = stack.addSlider ("Amount", 0, 1, 0.1, 0.5, {}, {}, fmt);

    // A switch caption uses the primary text colour, a slider caption the secondary one and the
    // value box the dim one.
    const auto expectColours = [&] (const Theme& theme)
    {
        const auto& rows = stack.getRows();
        EXPECT_EQ (rows[(size_t) sw].label->findColour (juce::Label::textColourId), juce::Colour (theme.textPrimary));
        EXPECT_EQ (rows[(size_t) sl].label->findColour (juce::Label::textColourId), juce::Colour (theme.textSecondary));
        EXPECT_EQ (rows[(size_t) sl].valueBox->findColour (juce::Label::textColourId), juce::Colour (theme.textDim));
    };
    {
        SCOPED_TRACE ("built in a dark window");
        expectColours (dark.context.theme());
    }
    {
        SCOPED_TRACE ("moved to a light window");
        // Adding the stack to another parent takes it out of the first, so it needs no explicit
        // removal.
        light.addAndMakeVisible (stack);
        expectColours (light.context.theme());
    }
    {
        SCOPED_TRACE ("its window turned dark");
        // The stack stays where it is, so no change of parent can cause the recolouring here; the
        // message sent next has to.
        light.context.setTheme (Theme::make (Theme::Mode::dark, {}));
        light.sendLookAndFeelChange();
        expectColours (light.context.theme());
    }
    light.removeChildComponent (&stack);
}

TEST (SettingsStack, BackdropRowsStoreRepaintAndReport)
{
    for (bool withGuides : { false, true })
    {
        SCOPED_TRACE (withGuides ? "with guides" : "background only");
        SettingsStack stack;
        BackdropOptions options;
        juce::Component owner;
        int changes = 0;
        addBackdropRows (
            stack, options, owner, [&]
            { ++changes; },
            withGuides);
        // Stops the test on a wrong count, because the lines below index the rows.
        ASSERT_EQ ((int) stack.getRows().size(), withGuides ? 2 : 1);
        EXPECT_EQ (stack.getRows()[0].label->getText(), "Background");

        click (switchOf (stack, 0));
        EXPECT_FALSE (options.showBg);
        // The background switch must write its own option only, whether or not the guides row
        // exists.
        EXPECT_TRUE (options.showGuides);
        EXPECT_EQ (changes, 1);
        if (withGuides)
        {
            EXPECT_EQ (stack.getRows()[1].label->getText(), "Guides");
            click (switchOf (stack, 1));
            EXPECT_FALSE (options.showGuides);
            EXPECT_EQ (changes, 2);
        }
    }
}

TEST (SettingsStack, BackdropRowsWriteNothingOnceTheirOwnerIsGone)
{
    SettingsStack stack;
    auto owner = std::make_unique<juce::Component>();
    // The options are held apart from the owner and outlive it, so they can still be read after
    // the click.
    auto options = std::make_unique<BackdropOptions>();
    int changes = 0;
    addBackdropRows (
        stack, *options, *owner, [&]
        { ++changes; },
        true);
    const auto seen = *options;
    owner.reset();
    // Row 1 is the guides switch. The stack is still alive and the switch can be clicked, but its
    // callback must neither write nor report.
    click (switchOf (stack, 1));
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (options->showGuides, seen.showGuides);
}

TEST (SettingsStack, RowCallbacksStopWhenTheWatchedWidgetIsDeleted)
{
    auto widget = std::make_unique<TestWidget>();
    // One counter serves all callbacks of the three rows, so a call from any of them is noticed.
    int calls = 0;
    SettingsStack stack;
    const int sw = stack.addToggle ("Show", true, [&] (bool)
                                    { ++calls; });
    const int dep = stack.addSlider (
        "Size", 0, 10, 1, 5, [&] (double)
        { ++calls; },
        [&]
        { ++calls; },
        fmt);
    const int choice = stack.addChoice ("Mode", { "A", "B" }, 0, [&] (int)
                                        { ++calls; });
    stack.setParentRow (dep, sw);
    stack.watchSubject (widget.get());

    // This turns the switch off and hides its dependent. The second click below turns it on again,
    // which is why the dependent is shown at the end.
    click (switchOf (stack, sw));
    EXPECT_EQ (calls, 1) << "alive: callbacks run";
    EXPECT_FALSE (stack.subjectGone());

    widget.reset();
    EXPECT_TRUE (stack.subjectGone());
    click (switchOf (stack, sw));
    // With a living widget this would add two calls, one for the change and one for the commit.
    sliderOf (stack, dep).setValue (8, juce::sendNotificationSync);
    boxOf (stack, choice).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (stack.isRowShown (dep)) << "the editor itself keeps working";
    // The text is updated by the stack itself and does not depend on the silenced callbacks.
    EXPECT_EQ (stack.getRows()[(size_t) dep].valueBox->getText(), "8.0");
}
