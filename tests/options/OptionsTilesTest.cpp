/*
 * Clicks the tiles and swatches of the options pages at the rectangles the panel reports for them,
 * and checks both the panel's own state and the callbacks an OptionsSpy writes down as text. Tests
 * that click show a page first, then press the centre of a cell. Choices from the saved-item menus
 * are fed in by number without opening a menu, while the accent picker is really opened and closed
 * with the message loop pumped.
 */
#include "look/paint/GradientLibrary.h"
#include "options/OptionsPanel.h"
#include "support/OptionsSpy.h"
#include "support/TestMouse.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
const SavedGradient kMine { "id-mine", "Mine", { { 0.0f, 0xFF112233 }, { 1.0f, 0xFF445566 } } };

struct OptionsTiles : ::testing::Test
{
    OptionsTiles() { panel.setSize (1000, 800); }

    void click (juce::Rectangle<int> cell, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        auto& content = panel.pageContent();
        const auto at = cell.getCentre().toFloat();
        // The tiles act on the press, so no release is sent.
        content.mouseDown (mouseEventOn (content, at, mods, at));
    }

    OptionsPanel panel;
    // Declared after the panel, which it is built on.
    OptionsSpy spy { panel };
};
} // namespace

TEST (OptionsGradientTile, IsSelectedOnlyForTheSameStopsWithinRounding)
{
    const SavedGradient g { "g", "G", { { 0.0f, 0xFF000000 }, { 0.3f, 0xFF00FF00 }, { 1.0f, 0xFFFFFFFF } } };
    auto nudged = g.stops;
    // The next float after 0.3, as a rounding error would leave it; 0.3001 is a real move and must
    // not match.
    nudged[1].pos = std::nextafter (0.3f, 1.0f);
    auto moved = g.stops;
    moved[1].pos = 0.3001f;
    auto recoloured = g.stops;
    recoloured[1].argb = 0xFF00FF01;
    struct Case
    {
        const char* what;
        AccentPaint paint;
        bool selected;
    };
    // The solid colour is the same in each paint, so only the stops decide.
    const Case cases[] {
        { "the same stops", { 0xFF000000, g.stops }, true },
        { "a position off by one step", { 0xFF000000, nudged }, true },
        { "a position moved", { 0xFF000000, moved }, false },
        { "a colour changed", { 0xFF000000, recoloured }, false },
        { "fewer stops", { 0xFF000000, { g.stops[0], g.stops[2] } }, false },
        { "a solid paint", { 0xFF000000, {} }, false },
        { "one stop", { 0xFF000000, { g.stops[0] } }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (OptionsPanel::isSelectedGradient (c.paint, g), c.selected);
    }
    const SavedGradient single { "s", "S", { { 0.0f, 0xFF000000 } } };
    EXPECT_FALSE (OptionsPanel::isSelectedGradient ({ 0xFF000000, single.stops }, single)) << "a gradient needs two stops";
}

TEST_F (OptionsTiles, PickingAGradientMakesItTheAccentAndNewGradientOpensTheEditor)
{
    panel.setSavedGradients ({ kMine });
    panel.showPage (OptionsNav::interface);
    panel.controls().accentStyle.selectedIndex = 1;
    // Setting the index by hand does not lay the page out again, so this brings the cells in line
    // with it before they are read.
    panel.reflowKeepingScroll();
    const auto builtIns = (int) GradientLibrary::builtIns().size();
    const auto cells = panel.cells().gradient;
    // One cell more for kMine and one, the last, for a new gradient. Built-ins come first, so
    // index builtIns is kMine.
    ASSERT_EQ ((int) cells.size(), builtIns + 2);

    click (cells[(size_t) builtIns]);
    EXPECT_EQ (panel.selectedGradientTile(), builtIns);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onAccentPaint(" + AccentPaint { 0, kMine.stops }.toString().toStdString() + ",true)" }));
    EXPECT_EQ (panel.shown().accentColour, AccentPaint ({ 0, kMine.stops }).representative());

    spy.calls.clear();
    click (cells.back());
    EXPECT_TRUE (panel.shown().gradientEditorOpen);
    EXPECT_TRUE (panel.controls().gradientEditor.isVisible());
    EXPECT_TRUE (spy.calls.empty());

    click (cells[0], juce::ModifierKeys::rightButtonModifier);
    // dismissAllActiveMenus returns false when no menu was open, which shows that the right click
    // opened none.
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false) << "a built-in's pop-up does nothing";
    EXPECT_TRUE (spy.calls.empty());
}

TEST_F (OptionsTiles, TheSavedGradientMenuDuplicatesDeletesAndKeepsTheScrollPosition)
{
    const SavedGradient other { "id-other", "Other", kMine.stops };
    panel.setSavedGradients ({ kMine, other });
    panel.setSize (1000, 600);
    panel.showPage (OptionsNav::interface);
    panel.controls().accentStyle.selectedIndex = 1;
    panel.reflowKeepingScroll();
    panel.scroller().setViewPosition (0, 40);
    ASSERT_EQ (panel.scroller().getViewPositionY(), 40);

    // The second argument is the menu choice: 0 is a dismissed menu, 1 edits, 2 duplicates and 3
    // deletes. The first is the index among the saved gradients, built-ins not counted.
    panel.applyGradientMenuChoice (0, 2);
    ASSERT_EQ (panel.shown().savedGradients.size(), 3u);
    const auto& copy = panel.shown().savedGradients.back();
    EXPECT_EQ (copy.name, "Mine copy");
    EXPECT_EQ (copy.stops, kMine.stops);
    EXPECT_NE (copy.id, kMine.id);
    EXPECT_EQ (panel.shown().savedGradients.front(), kMine) << "the source keeps its place";
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onSavedGradientsChanged([Mine,Other,Mine copy])" }));
    EXPECT_EQ (panel.scroller().getViewPositionY(), 40) << "the re-layout keeps the scroll position";
    // Three saved gradients and the new-gradient tile.
    EXPECT_EQ (panel.cells().gradient.size(), GradientLibrary::builtIns().size() + 4);

    spy.calls.clear();
    panel.applyGradientMenuChoice (1, 0); // dismissed
    panel.applyGradientMenuChoice (7, 3); // no such gradient any more
    EXPECT_TRUE (spy.calls.empty());
    panel.applyGradientMenuChoice (0, 3);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onSavedGradientsChanged([Other,Mine copy])" }));
    // Index 0 now means Other, as Mine was deleted just before.
    panel.applyGradientMenuChoice (0, 1);
    EXPECT_TRUE (panel.shown().gradientEditorOpen);
    EXPECT_EQ (panel.controls().gradientEditor.current().name, "Other");
}

TEST_F (OptionsTiles, SwatchesPickTheAccentAndTheBackdropAndSavedOnesCanBeRemoved)
{
    panel.setSavedAccents ({ 0xFF010101, 0xFF020202 });
    panel.showPage (OptionsNav::interface);
    // A copy, so the rectangles stay as they are while the clicks change the panel.
    const auto cells = panel.cells();
    ASSERT_EQ (cells.accentSwatch.size(), 9u);
    ASSERT_EQ (cells.savedSwatch.size(), 2u);
    ASSERT_EQ (cells.backdropSwatch.size(), 8u);

    click (cells.accentSwatch[5]);
    click (cells.savedSwatch[1]);
    click (cells.backdropSwatch[0]);
    click (cells.backdropSwatch[6]);
    // Backdrop 0 reports the colour 0, while backdrop 6 reports an opaque colour.
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onAccentColour(FF5B8CFF)", "onAccentColour(FF020202)", "onCanvasBackgroundColour(0)", "onCanvasBackgroundColour(FF00B140)" }));
    EXPECT_EQ (panel.shown().accentColour, 0xFF020202u);
    EXPECT_EQ (panel.shown().backdropIndex, 6);

    spy.calls.clear();
    panel.applySavedAccentMenuChoice (0, 0);
    // Index 5 is past the two saved accents, so even the remove choice changes nothing.
    panel.applySavedAccentMenuChoice (5, 1);
    EXPECT_TRUE (spy.calls.empty());
    panel.applySavedAccentMenuChoice (0, 1);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onSavedAccentsChanged([FF020202])" }));
    EXPECT_EQ (panel.cells().savedSwatch.size(), 1u);

    spy.calls.clear();
    click ({ 0, 0, 2, 2 });
    EXPECT_TRUE (spy.calls.empty()) << "a click on nothing painted";
}

TEST_F (OptionsTiles, MeterAndNoteNameTilesReportTheirChoice)
{
    panel.showPage (OptionsNav::meterGradient);
    ASSERT_EQ (panel.cells().meterMap.size(), 7u);
    // The note is on the page at the start and again once tile 0 is picked. Tiles report their
    // index less one: 3 gives 2, 6 gives 5 and 0 gives -1.
    const auto decorationsWithNote = panel.pageLayout().decorations.size();
    click (panel.cells().meterMap[3]);
    EXPECT_EQ (panel.pageLayout().decorations.size(), decorationsWithNote - 1) << "the per-widget note goes";
    click (panel.cells().meterMap[6]);
    click (panel.cells().meterMap[0]);
    EXPECT_EQ (panel.pageLayout().decorations.size(), decorationsWithNote);

    panel.showPage (OptionsNav::textAndNotes);
    ASSERT_EQ (panel.cells().noteName.size(), 3u);
    click (panel.cells().noteName[1]);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onMeterColourMap(2)", "onMeterColourMap(5)", "onMeterColourMap(-1)", "onNoteNames(1)" }));
    EXPECT_EQ (panel.shown().noteNamesIndex, 1);
}

TEST_F (OptionsTiles, TheAccentPickerSavesItsColourFirstWhenItCloses)
{
    // With twelve entries the list is full: a new colour goes in front and the count stays at 12,
    // so an old one gives way.
    std::vector<juce::uint32> saved;
    for (juce::uint32 i = 0; i < 12; ++i)
        saved.push_back (0xFF200000 + i);
    panel.setSavedAccents (saved);
    // A component is showing only once it has a window, and the call-out box has to open for real.
    panel.addToDesktop (0);
    panel.showPage (OptionsNav::interface);

    struct Case
    {
        juce::uint32 picked;
        bool saves;
    };
    // The cases build on each other: the first puts FF345678 in front, and the other two expect it
    // still there.
    const Case cases[] { { 0x80345678, true }, { 0xFFEAB308, false }, { 0xFF200003, false } }; // new; a preset; already saved
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.picked));
        spy.calls.clear();
        click (panel.cells().customSwatch);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return panel.openAccentPickerOrNull() != nullptr; }));
        auto* picker = panel.openAccentPickerOrNull();
        // As a drag in the colour space ends: the selector's sliders echo a notified set colour.
        picker->setCurrentColour (juce::Colour (c.picked), juce::dontSendNotification);
        picker->sendSynchronousChangeMessage();
        auto* box = picker->findParentComponentOfClass<juce::CallOutBox>();
        ASSERT_NE (box, nullptr);
        box->dismiss();
        // dismiss() closes the box through the message queue, so the picker is gone only after
        // messages have run; the colour is saved by then.
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return panel.openAccentPickerOrNull() == nullptr; }));

        const auto opaque = c.picked | 0xFF000000;
        EXPECT_EQ (panel.shown().accentColour, opaque) << "the picked colour, made opaque";
        ASSERT_FALSE (spy.calls.empty());
        EXPECT_EQ (spy.calls.front(), "onAccentColour(" + OptionsSpy::text (opaque) + ")");
        // The accent call, plus the saved-accents call when the colour is new.
        EXPECT_EQ (spy.calls.size(), c.saves ? 2u : 1u);
        EXPECT_EQ (panel.shown().savedAccents.size(), 12u);
        EXPECT_EQ (panel.shown().savedAccents.front(), c.saves ? opaque : 0xFF345678u);
    }
    panel.removeFromDesktop();
}
