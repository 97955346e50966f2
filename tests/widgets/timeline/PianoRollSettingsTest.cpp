// The piano roll's settings page: its rows, the range and keyboard choices, and the rows that
// show only in one mode or without a keyboard.
#include "PianoRollTestSupport.h"

#include "../keyboard/KeyboardWidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace RollTest;
using namespace KeyboardTest;

namespace RollPage
{
// The values are indices into the page's rows, group headings included, so the order must match
// the page exactly. A row added there needs its entry at the same place here, or each later name
// points at the wrong row.
enum RollRow
{
    rowSourceGroup,
    rowAttach,
    rowRangeGroup,
    rowKeys,
    rowStart,
    rowScrollGroup,
    rowMode,
    rowDirection,
    rowFalls,
    rowSpeed,
    rowFade,
    rowLookGroup,
    rowColours,
    rowBlackDark,
    rowBorder,
    rowCorners,
    rowBackdropGroup,
    rowBackground,
    rowGuides
};

/** A roll on a stand-in canvas, its page, and counts of the page's reports. */
struct RollEditor
{
    // The canvas member is declared before the editor, so the roll exists when the page is built
    // and outlives it.
    explicit RollEditor (Clock& clock)
        : canvas (clock)
    {
        rebuild();
    }

    // Makes a new page from the roll's present settings; tests call it after writing a setting
    // directly. The old page is destroyed, so references into it end here, and the height callback
    // must be set on the new stack. The counters run on.
    void rebuild()
    {
        editor = canvas.roll->createSettingsEditor ([this]
                                                    { ++changes; });
        stack = dynamic_cast<SettingsStack*> (editor.get());
        stack->onHeightChanged = [this]
        { ++heights; };
    }

    PianoRollWidget& roll() { return *canvas.roll; }

    TwoWidgetHost canvas;
    std::unique_ptr<juce::Component> editor;
    // Points into the editor, which owns it, and is renewed with each rebuild.
    SettingsStack* stack = nullptr;
    int changes = 0, heights = 0;
};
} // namespace RollPage

using namespace RollPage;

TEST (PianoRollSettings, NineteenRowsWithTheirTexts)
{
    Clock clock;
    RollEditor page (clock);
    const auto& rows = page.stack->getRows();
    // Stops the test on a wrong count, since the loop below indexes the captions by row.
    ASSERT_EQ (rows.size(), 19u);
    const char* captions[] { "Source", "Attach to keyboard", "Range", "Keys", "Start", "Scroll", "Mode", "Direction", "Falls", "Window", "Fade out", "Look", "Note colours", "Black keys darker", "Border", "Corners", "Backdrop", "Background", "Guides" };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].isGroup ? rows[i].title : rows[i].label->getText(), captions[i]) << i;

    EXPECT_EQ (itemsOf (*page.stack, rowAttach), juce::StringArray ({ "Off", "Keyboard 1" }));
    EXPECT_EQ (itemsOf (*page.stack, rowMode), juce::StringArray ({ "Live trail", "Falling (MIDI file)" }));
    EXPECT_EQ (itemsOf (*page.stack, rowFalls), juce::StringArray ({ "Down (keyboard below)", "Up (keyboard above)" }));
    EXPECT_EQ (itemsOf (*page.stack, rowColours), juce::StringArray ({ "Auto", "Rainbow (fifths)", "Accent", "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }));
    EXPECT_EQ (boxOf (*page.stack, rowColours).getSelectedItemIndex(), 0);
    // A new roll shows the live trail, so its direction row is visible and the falling one is
    // hidden.
    EXPECT_TRUE (page.stack->isRowShown (rowDirection));
    EXPECT_FALSE (page.stack->isRowShown (rowFalls));
}

TEST (PianoRollSettings, KeysAndStartMoveTheOwnRange)
{
    Clock clock;
    RollEditor page (clock);
    auto& roll = page.roll();
    EXPECT_EQ (boxOf (*page.stack, rowKeys).getSelectedItemIndex(), 3); // 61 keys
    // A start is offered while its top note stays below 110: 48 + 60 gives 108, but 60 + 60 would
    // give 120.
    EXPECT_EQ (itemsOf (*page.stack, rowStart).size(), 3);              // 24, 36, 48
    EXPECT_EQ (boxOf (*page.stack, rowStart).getSelectedItemIndex(), 1);

    // The range before, the item chosen under Keys, then the range and the number of starts
    // expected.
    struct Case
    {
        int fromLow, fromHigh, item;
        int low, high;
        int starts;
    };
    const Case cases[] {
        { 36, 96, 5, 21, 108, 1 }, // 36 + 88 is not below 110: the size's own low note
        { 36, 96, 0, 36, 60, 6 },  // 25 keys keep the C at 36
        { 50, 74, 1, 48, 84, 5 },  // a low note that is no C gives the size's own
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        roll.setRange (c.fromLow, c.fromHigh);
        page.rebuild();
        // The count runs on across the cases, so each one compares with its own starting value.
        const int before = page.changes;
        choose (*page.stack, rowKeys, c.item);
        EXPECT_EQ (roll.rollLow, c.low);
        EXPECT_EQ (roll.rollHigh, c.high);
        EXPECT_EQ (itemsOf (*page.stack, rowStart).size(), c.starts);
        EXPECT_EQ (page.changes, before + 1);
    }

    roll.setRange (50, 74); // 25 keys from a layout at a note that is no C
    page.rebuild();
    // The odd low note is sorted in among the six Cs that fit 25 keys, so the present start can be
    // shown as selected. Choosing the next item keeps the 24 semitones: 60 to 84.
    EXPECT_EQ (itemsOf (*page.stack, rowStart).size(), 7); // 24, 36, 48, 50, 60, 72, 84
    EXPECT_EQ (boxOf (*page.stack, rowStart).getSelectedItemIndex(), 3);
    choose (*page.stack, rowStart, 4);
    EXPECT_EQ (roll.rollLow, 60);
    EXPECT_EQ (roll.rollHigh, 84);
}

TEST (PianoRollSettings, AMissingKeyboardIsOfferedAndChoosingItDetachesWithOneHeightChange)
{
    Clock clock;
    RollEditor page (clock);
    page.roll().rollAnchor = "kb-gone";
    page.rebuild();
    // An anchor that matches no keyboard gets an entry of its own, so the page shows the setting
    // as it is, and the roll still counts as attached: its range rows stay hidden.
    EXPECT_EQ (itemsOf (*page.stack, rowAttach), juce::StringArray ({ "Off", "Keyboard 1", "(missing keyboard)" }));
    EXPECT_EQ (boxOf (*page.stack, rowAttach).getSelectedItemIndex(), 2);
    EXPECT_FALSE (page.stack->isRowShown (rowKeys));

    choose (*page.stack, rowAttach, 1);
    EXPECT_EQ (page.roll().rollAnchor, "kb-1");
    EXPECT_EQ (page.canvas.layouts, 1);
    EXPECT_EQ (page.heights, 0); // still attached: the range rows stay hidden

    // The page wasn't rebuilt, so item 2 is still the missing keyboard. Choosing it clears the
    // anchor, and the three range rows appear with a single height report.
    choose (*page.stack, rowAttach, 2);
    EXPECT_TRUE (page.roll().rollAnchor.isEmpty());
    EXPECT_EQ (page.heights, 1);
    EXPECT_TRUE (page.stack->isRowShown (rowRangeGroup));
    EXPECT_TRUE (page.stack->isRowShown (rowKeys));
    EXPECT_TRUE (page.stack->isRowShown (rowStart));
    EXPECT_EQ (page.changes, 2);
}

TEST (PianoRollSettings, TheModeSwapsItsRowsWithOneHeightChangeAndEmptiesTheTrail)
{
    Clock clock;
    RollEditor page (clock);
    // Gives the trail a bar, so that finding it empty after the switch proves something.
    page.roll().setMusicState (notes ({ 60 }));
    choose (*page.stack, rowMode, 1);
    EXPECT_EQ (page.roll().rollMode, PianoRollWidget::Mode::falling);
    EXPECT_TRUE (page.roll().trail().empty());
    EXPECT_EQ (page.heights, 1);
    EXPECT_FALSE (page.stack->isRowShown (rowDirection));
    EXPECT_TRUE (page.stack->isRowShown (rowFalls));
    // Both modes share this row; only its label changes.
    EXPECT_EQ (page.stack->getRows()[rowSpeed].label->getText(), "Fall time");

    choose (*page.stack, rowMode, 0);
    EXPECT_EQ (page.heights, 2);
    EXPECT_EQ (page.stack->getRows()[rowSpeed].label->getText(), "Window");
    EXPECT_EQ (page.changes, 2);
}

TEST (PianoRollSettings, ColoursAndSwitchesWriteTheirSettings)
{
    Clock clock;
    RollEditor page (clock);
    // The stored number is one less than the item's place in the list.
    choose (*page.stack, rowColours, 3);
    EXPECT_EQ (page.roll().rollColor, 2);
    // This row is hidden in the live trail mode, yet a choice made in it is still written.
    choose (*page.stack, rowFalls, 1);
    EXPECT_EQ (page.roll().rollFallDir, PianoRollWidget::Direction::up);
    flip (*page.stack, rowBorder);
    EXPECT_FALSE (page.roll().rollBorder);
    EXPECT_EQ (page.changes, 3);
}

TEST (PianoRollSettings, KeyboardsAreNumberedTopToBottomThenLeftToRight)
{
    struct Host final : CanvasHost
    {
        std::vector<Sibling> widgetsOfType (const juce::String&) const override { return siblings; }
        VizWidget* widgetByUid (const juce::String&) const override { return nullptr; }
        void refreshLayout() override {}
        // "left" sits a single float step below "right", and the two must still count as one row.
        // By exact height "right" would come second; the expected order is top, left, right, so
        // the anchor "right" is item 3 and item 2 writes "left".
        std::vector<Sibling> siblings { { nullptr, "right", 5.0f, 2.0f }, { nullptr, "top", 9.0f, 1.0f }, { nullptr, "left", 0.0f, std::nextafter (2.0f, 3.0f) } };
    } host;

    Clock clock;
    auto roll = makeRoll (clock);
    roll->host = &host;
    roll->rollAnchor = "right";
    // An empty callback: the choice below must work with nobody listening for changes.
    auto editor = roll->createSettingsEditor ({});
    auto& stack = dynamic_cast<SettingsStack&> (*editor);
    EXPECT_EQ (itemsOf (stack, rowAttach), juce::StringArray ({ "Off", "Keyboard 1", "Keyboard 2", "Keyboard 3" }));
    EXPECT_EQ (boxOf (stack, rowAttach).getSelectedItemIndex(), 3);
    choose (stack, rowAttach, 2);
    EXPECT_EQ (roll->rollAnchor, "left");
}
