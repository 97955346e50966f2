/*
 * Drives a whole OptionsPanel through its chord definitions page and checks the stages, the layout
 * and what happens to the stored list. The usual path is Add definition, then setChordCapture in
 * place of the window's notes, then Add label, which opens the editor, and finally the editor's
 * onSave, which changes the panel's list and reports it. That order matters, because a chord is
 * taken only while the panel listens. Page buttons are clicked through posted messages, while
 * editor and row callbacks are called directly, so their effects must be there as soon as the call
 * returns.
 */
#include "look/HarmoFonts.h"
#include "look/LookTestSupport.h"
#include "music/ChordDetector.h"
#include "music/ChordDictionary.h"
#include "options/OptionsPanel.h"
#include "options/chords/ChordDefRowComponent.h"
#include "support/OptionsSpy.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
using Mode = OptionsPanel::DefinitionMode;

// Builds a definition the way a capture does, from the detector's reading of the notes. The id is
// then overwritten with a fixed one, so that a test can follow the definition through merges,
// moves and replacements.
ChordDefinition definitionOf (const std::vector<int>& notes, const juce::String& id)
{
    auto d = ChordDictionary::fromReading (ChordDetector::detect (notes), notes);
    d.id = id;
    return d;
}

// GoogleTest builds a new fixture for each test, so definitions, naming and callbacks set in one
// test do not reach the next. The panel is never put in a window, which is why the helpers ask for
// isVisible: JUCE's isShowing needs a window on the desktop.
struct ChordPagesFixture : ::testing::Test
{
    ChordPagesFixture()
    {
        HarmoFonts::loadEmbeddedTypefaces();
        panel.fullSize = true;
        panel.setSize (1000, 800);
        panel.showPage (OptionsNav::chordDefinitions);
    }

    // A failed ASSERT here returns from this helper alone and the calling test runs on, so a
    // hidden button shows up as this failure followed by others.
    void press (juce::Button& button)
    {
        ASSERT_TRUE (button.isVisible()) << button.getButtonText();
        button.triggerClick(); // delivered as a posted message
        runPostedMessages();
    }

    /** Opens the editor's quality menu and picks a quality, as two clicks would. */
    void pickQuality (ChordQuality quality)
    {
        auto& editor = pages().definitionEditor;
        auto clickAt = [&editor] (juce::Rectangle<int> r)
        { editor.mouseDown (LookTestSupport::mouseAt (editor, r.getCentre().toFloat())); };
        // The chip with target -1 is the one whose click opens the quality section. The loop ends
        // right after that click, since going on would click an editor the first click has already
        // changed.
        for (const auto& chip : editor.chips)
            if (chip.kind == ZirovUzielEditor::Section::Quality && chip.target == -1)
            {
                clickAt (chip.bounds);
                break;
            }
        ASSERT_EQ (editor.section, ZirovUzielEditor::Section::Quality);
        // The kind is tested first because index means different things in different cells: a
        // quality cell's index points into kQualities, while a root cell's counts semitones above
        // the bass.
        for (const auto& cell : editor.cells)
            if (cell.kind == ZirovUzielEditor::CellKind::Quality && ZirovUzielEditor::kQualities[(size_t) cell.index] == quality)
            {
                clickAt (cell.bounds);
                ASSERT_EQ (editor.definition.quality, quality);
                return;
            }
        FAIL() << "no cell for the quality";
    }

    // Visibility alone is not enough, since a component keeps its own visible flag when it has no
    // parent. A control counts as shown when it is also a direct child of the page content.
    bool shown (juce::Component& c) { return c.isVisible() && c.getParentComponent() == &panel.pageContent(); }
    // The card's title is put in upper case before the comparison but titleStart is not, so
    // callers must pass capitals. Matching the start lets "YOUR DEFINITIONS" find "YOUR
    // DEFINITIONS (3)" too. The pointer leads into the panel's layout, so fetch it again after
    // anything that lays the page out.
    const CardChrome* card (const juce::String& titleStart) const
    {
        for (const auto& chrome : panel.pageLayout().chromes)
            if (chrome.title.toUpperCase().startsWith (titleStart))
                return &chrome;
        return nullptr;
    }
    // Null when the list has no component for that row, as for a row scrolled out of sight, so
    // callers check the result before using it.
    ChordDefRowComponent* row (int index)
    {
        return dynamic_cast<ChordDefRowComponent*> (pages().definitionsList.getComponentForRowNumber (index));
    }
    ChordPages& pages() { return panel.chordPages(); }

    OptionsPanel panel;
};
} // namespace

// Follows one user through the stages, checking at each that the new controls have arrived and, at
// some, that the old ones have gone.
TEST_F (ChordPagesFixture, TheButtonsWalkTheStagesAndShowEachStagesControls)
{
    OptionsSpy spy (panel);
    auto& p = pages();
    EXPECT_TRUE (shown (p.addDefinitionButton));
    EXPECT_TRUE (panel.cells().capture.isEmpty());

    press (p.addDefinitionButton);
    EXPECT_EQ (panel.definitionMode(), Mode::listening);
    EXPECT_NE (card ("LISTENING"), nullptr);
    EXPECT_TRUE (shown (p.cancelButton));
    EXPECT_FALSE (shown (p.addDefinitionButton));
    EXPECT_EQ (panel.cells().capture.getHeight(), 74);

    panel.setChordCapture ({ 64, 60, 67 });
    EXPECT_EQ (panel.definitionMode(), Mode::captured);
    EXPECT_EQ (panel.cells().capture.getHeight(), 64 + 56) << "the buttons leave the text no room beside them";
    for (auto* c : std::initializer_list<juce::Component*> { &p.recaptureButton, &p.cancelButton, &p.addLabelButton, &panel.controls().captureKeyboard })
        EXPECT_TRUE (shown (*c));
    // The first note given is 64, so 64 becomes 0 and 67 becomes 3, while 60 would be -4 and is
    // dropped. Sorting the notes first would give 0, 4 and 7 instead.
    EXPECT_EQ (panel.controls().captureKeyboard.notes, (std::set<int> { 0, 3 })) << "relative to the first note given; below it drops out";

    press (p.recaptureButton);
    EXPECT_EQ (panel.definitionMode(), Mode::listening);
    EXPECT_TRUE (panel.capturedNotes().empty());
    panel.setChordCapture ({ 60, 64, 67 });
    press (p.addLabelButton);
    EXPECT_EQ (panel.definitionMode(), Mode::editing);
    EXPECT_NE (card ("NEW DEFINITION"), nullptr);
    EXPECT_TRUE (shown (p.definitionEditor));
    EXPECT_EQ (p.definitionEditor.notes, (std::vector<int> { 60, 64, 67 }));

    p.definitionEditor.onCancel();
    EXPECT_EQ (panel.definitionMode(), Mode::idle);
    EXPECT_TRUE (shown (p.addDefinitionButton));
    EXPECT_FALSE (shown (p.definitionEditor));
    // The two trues come from Add definition and Recapture, and the false from Add label. The
    // chord's arrival and the editor's cancel report nothing.
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onChordCaptureActive(true)", "onChordCaptureActive(true)", "onChordCaptureActive(false)" }));
}

TEST_F (ChordPagesFixture, AddLabelDisarmsTheCaptureBeforeTheEditorIsFilled)
{
    auto& p = pages();
    panel.setChordNaming (1, 0);
    press (p.addDefinitionButton);
    panel.setChordCapture ({ 57, 60, 64 });
    // The -1 tells a callback that never ran from one that ran and found the editor empty. The
    // callback is installed after Add definition was pressed, so the arming report does not reach
    // its EXPECT_FALSE.
    std::vector<int> editorNotesWhenReported { -1 };
    panel.onChordCaptureActive = [&] (bool on)
    {
        EXPECT_FALSE (on);
        editorNotesWhenReported = p.definitionEditor.notes;
    };
    press (p.addLabelButton);
    // Empty notes at the time of the report prove the order: the capture is disarmed first and the
    // editor receives the chord afterwards.
    EXPECT_TRUE (editorNotesWhenReported.empty());
    EXPECT_EQ (p.definitionEditor.nameStyle, 1) << "the editor spells as the window asked";
    EXPECT_EQ (p.definitionEditor.notes, (std::vector<int> { 57, 60, 64 }));
}

TEST_F (ChordPagesFixture, AnOpenEditorTakesANewNamingStyleAndKeyAndRebuilds)
{
    auto& p = pages();
    panel.setChordNaming (0, 0);
    press (p.addDefinitionButton);
    panel.setChordCapture ({ 58, 62, 65 }); // B flat major
    press (p.addLabelButton);
    ASSERT_TRUE (shown (p.definitionEditor));
    const auto letterReading = p.definitionEditor.readingText();

    // The same chord in a fresh editor told the new naming first gives what the open one must show.
    ZirovUzielEditor fresh;
    fresh.nameStyle = 1;
    fresh.keyIndex = 5;
    fresh.setCapture (p.definitionEditor.notes, std::nullopt);
    ASSERT_NE (fresh.readingText(), letterReading) << "the naming must change the reading for this test to mean anything";

    panel.setChordNaming (1, 5);
    EXPECT_EQ (p.definitionEditor.nameStyle, 1);
    EXPECT_EQ (p.definitionEditor.keyIndex, 5);
    EXPECT_EQ (p.definitionEditor.readingText(), fresh.readingText());
    // Joins the chip values into one string, so a chip that is missing, extra, out of order or
    // spelled differently makes the comparison fail.
    const auto chipValues = [] (const ZirovUzielEditor& editor)
    {
        juce::StringArray values;
        for (const auto& chip : editor.chips)
            values.add (chip.value);
        return values.joinIntoString ("|");
    };
    EXPECT_EQ (chipValues (p.definitionEditor), chipValues (fresh)) << "the chips are rebuilt too";
    EXPECT_TRUE (shown (p.definitionEditor));
}

TEST_F (ChordPagesFixture, TheListGrowsToSixRowsThenScrollsAndTheCardCountsTheDefinitions)
{
    struct Case
    {
        int count;
        const char* title;
        int listHeight; // 0: the empty text instead
    };
    // The heights fit 44 px a row plus 2: one row gives 46, three give 134 and six give 266. Ten
    // rows keep the height of six, while the title still counts ten.
    const Case cases[] { { 0, "YOUR DEFINITIONS", 0 }, { 1, "YOUR DEFINITIONS (1)", 46 }, { 3, "YOUR DEFINITIONS (3)", 134 }, { 6, "YOUR DEFINITIONS (6)", 266 }, { 10, "YOUR DEFINITIONS (10)", 266 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        std::vector<ChordDefinition> list;
        // The second note lies 1 to 10 semitones above the first, so no two definitions in a list
        // share a shape.
        for (int i = 0; i < c.count; ++i)
            list.push_back (definitionOf ({ 60, 61 + i }, "d" + juce::String (i)));
        panel.setChordDefinitions (list);
        const auto* chrome = card ("YOUR DEFINITIONS");
        ASSERT_NE (chrome, nullptr);
        EXPECT_EQ (chrome->title.toUpperCase(), c.title);
        EXPECT_EQ (shown (pages().definitionsEmptyLabel), c.listHeight == 0);
        EXPECT_EQ (shown (pages().definitionsList), c.listHeight > 0);
        if (c.listHeight > 0)
            EXPECT_EQ (pages().definitionsList.getHeight(), c.listHeight);
    }
}

TEST_F (ChordPagesFixture, DeletingOrSwitchingARowRecountsTheCardAtOnce)
{
    std::vector<ChordDefinition> list;
    for (int i = 0; i < 3; ++i)
        list.push_back (definitionOf ({ 60, 61 + i }, "d" + juce::String (i)));
    panel.setChordDefinitions (list);
    ASSERT_EQ (card ("YOUR DEFINITIONS")->title.toUpperCase(), "YOUR DEFINITIONS (3)");

    // Nothing is pushed back from the window here: the panel recounts what its own list holds.
    struct Step
    {
        int deleteRow; // -1: switch the first row instead
        const char* title;
        int listHeight; // 0: the empty text instead
    };
    // Starting from three rows, a delete leaves 2 * 44 + 2 = 90 px. The switch step changes
    // neither number, because a definition that is off still counts and keeps its row. The last
    // delete brings the empty text back.
    const Step steps[] { { 1, "YOUR DEFINITIONS (2)", 90 }, { -1, "YOUR DEFINITIONS (2)", 90 }, { 0, "YOUR DEFINITIONS (1)", 46 }, { 0, "YOUR DEFINITIONS", 0 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.title);
        // jmax turns the -1 of the switch step into row 0. The row is looked up afresh in each
        // step, because the step before may have changed the list's components.
        auto* shownRow = row (juce::jmax (0, step.deleteRow));
        ASSERT_NE (shownRow, nullptr);
        if (step.deleteRow >= 0)
            shownRow->onDeleteClicked();
        else
            shownRow->onSwitchToggled();
        const auto* chrome = card ("YOUR DEFINITIONS");
        ASSERT_NE (chrome, nullptr);
        EXPECT_EQ (chrome->title.toUpperCase(), step.title);
        EXPECT_EQ (shown (pages().definitionsEmptyLabel), step.listHeight == 0);
        if (step.listHeight > 0)
            EXPECT_EQ (pages().definitionsList.getHeight(), step.listHeight);
    }
}

TEST_F (ChordPagesFixture, DefinitionsPushedWhileAnotherPageShowsLayNothingOut)
{
    panel.showPage (OptionsNav::detection);
    const auto before = panel.pageLayout().chromes.size();
    panel.setChordDefinitions ({ definitionOf ({ 60, 64, 67 }, "a") });
    EXPECT_EQ (panel.pageLayout().chromes.size(), before);
    EXPECT_FALSE (shown (pages().definitionsList));
    // The list's model takes the new definition even though its page is not laid out, so the data
    // does not depend on which page is showing.
    EXPECT_EQ (pages().definitionsList.getModel()->getNumRows(), 1);
}

TEST_F (ChordPagesFixture, AddDefinitionSitsInTheReservedRectangleWhoseWidthFollowsTheCard)
{
    struct Case
    {
        int innerWidth, reserved;
    };
    // The reserved width grows more slowly than the card: doubling the inner width from 300 to 600
    // takes it from 120 to 170.
    for (const auto& c : { Case { 300, 120 }, Case { 450, 150 }, Case { 600, 170 } })
    {
        SCOPED_TRACE (c.innerWidth);
        // The 88 is 28 + 16 on both sides. An inner width of 300 therefore lays out 388 px, and
        // the button must end at 28 + 16 + 300 = 344.
        panel.layoutContent (c.innerWidth + 88); // the page's margins and the card's insets
        const auto b = pages().addDefinitionButton.getBounds();
        EXPECT_EQ (b.getWidth(), c.reserved);
        EXPECT_EQ (b.getHeight(), 30);
        EXPECT_EQ (b.getRight(), 28 + 16 + c.innerWidth) << "at the card's right inset";
    }
}

TEST_F (ChordPagesFixture, TheCaughtCardPlacesItsControlsFromTheRightAndOverhangsNarrowSlots)
{
    struct Case
    {
        int innerWidth;
        int addLabel, cancel, recapture, keyboard; // x relative to the card's inset
        int captureHeight;                         // a band below when the text has no room beside
    };
    // Controls are placed from the right edge, so Add label starts 116 px before it in each case.
    // A negative x comes from centring a control on a slot too narrow for it: Recapture, 104 px
    // wide, on the slot from 0 to 12 starts at 6 - 52 = -46, and the keyboard, 196 px wide, on an
    // empty slot at 0 starts at -98.
    const Case cases[] {
        { 800, 684, 588, 476, 0, 64 },   // 248 px for the text between keyboard and buttons
        { 600, 484, 388, 276, 0, 120 },  // every control in a slot of its own width; 48 px left
        { 232, 116, 20, -46, -98, 120 }, // Cancel gets 88 - 8; Recapture 12 px; the keyboard nothing
    };
    auto& p = pages();
    press (p.addDefinitionButton);
    panel.setChordCapture ({ 60, 64, 67 });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.innerWidth);
        panel.layoutContent (c.innerWidth + 88);
        const int x0 = 28 + 16;
        EXPECT_EQ (p.addLabelButton.getX() - x0, c.addLabel);
        EXPECT_EQ (p.cancelButton.getX() - x0, c.cancel);
        EXPECT_EQ (p.recaptureButton.getX() - x0, c.recapture);
        EXPECT_EQ (panel.controls().captureKeyboard.getX() - x0, c.keyboard);
        const auto strip = panel.cells().capture;
        EXPECT_EQ (strip.getWidth(), c.innerWidth);
        EXPECT_EQ (strip.getHeight(), c.captureHeight);
        // These offsets from the strip's top are the same at a height of 64 and of 120, so the
        // extra 56 px go below the controls and do not move them.
        EXPECT_EQ (p.addLabelButton.getY(), strip.getY() + 17);
        EXPECT_EQ (panel.controls().captureKeyboard.getY(), strip.getY() + 15);
    }
}

TEST_F (ChordPagesFixture, SavingANewReadingOfAShapePutsItFirstAndSwitchesTheOthersOff)
{
    const auto majorTriad = definitionOf ({ 60, 64, 67 }, "triad");
    const auto minorTriad = definitionOf ({ 60, 63, 67 }, "minor");
    // The triad is stored second, so once the new definition goes in at the front the order is
    // new, minor, triad, which the indices below rely on.
    panel.setChordDefinitions ({ minorTriad, majorTriad });

    std::vector<std::string> sent;
    std::vector<juce::String> firstRowWhenSent;
    panel.onChordDefinitionsChanged = [&] (const std::vector<ChordDefinition>& list)
    {
        sent.push_back (std::to_string (list.size()));
        auto* first = row (0);
        // Reads the row from inside the callback to prove that the list box was refreshed before
        // the send. A missing row gives "none", which fails the comparison below without a crash.
        firstRowWhenSent.push_back (first != nullptr ? first->shown().id : "none");
    };

    auto& p = pages();
    press (p.addDefinitionButton);
    panel.setChordCapture ({ 62, 66, 69 }); // D major: the triad's shape
    press (p.addLabelButton);
    // The captured notes have the stored triad's shape, so it is the changed quality that makes
    // this a different reading and leads to a new entry.
    pickQuality (ChordQuality::Sus4);
    p.definitionEditor.onSave();

    const auto& list = panel.definitions();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].quality, ChordQuality::Sus4);
    EXPECT_TRUE (list[0].on);
    EXPECT_NE (list[0].id, "triad");
    EXPECT_FALSE (list[2].on) << "the older label of the shape is off";
    EXPECT_TRUE (list[1].on) << "another shape is untouched";
    EXPECT_EQ (sent, (std::vector<std::string> { "3" })) << "one send";
    EXPECT_EQ (firstRowWhenSent, (std::vector<juce::String> { list[0].id })) << "after the list was refreshed";
    EXPECT_EQ (panel.definitionMode(), Mode::idle);
}

TEST_F (ChordPagesFixture, SavingTheSameReadingOfAShapeMergesInPlace)
{
    auto majorTriad = definitionOf ({ 60, 64, 67 }, "triad");
    // Stored as off, so that finding it on after the save shows that merging switches a definition
    // back on.
    majorTriad.on = false;
    panel.setChordDefinitions ({ definitionOf ({ 60, 63, 67 }, "minor"), majorTriad });
    auto& p = pages();
    press (p.addDefinitionButton);
    panel.setChordCapture ({ 55, 59, 62 }); // G major, read as the stored triad reads it
    press (p.addLabelButton);
    p.definitionEditor.scopeControl.onChange (1); // "This session"
    p.definitionEditor.onSave();

    const auto& list = panel.definitions();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].id, "triad");
    EXPECT_TRUE (list[1].on);
    EXPECT_TRUE (list[1].session);
}

TEST_F (ChordPagesFixture, RecapturingWhileEditingReplacesTheEditedDefinition)
{
    struct Case
    {
        const char* what;
        std::vector<int> recaptured;
    };
    // The first chord repeats the stored intervals 0, 4, 7 and the second has 0, 3, 7, 10. Both
    // must land in the same row, because a definition being edited is found again by its id and
    // not by its shape.
    const Case cases[] {
        { "the same shape", { 62, 66, 69 } },
        { "another shape", { 62, 65, 69, 72 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panel.setChordDefinitions ({ definitionOf ({ 60, 63, 67 }, "minor"), definitionOf ({ 60, 64, 67 }, "triad") });
        auto& p = pages();
        pages().editRow (1);
        p.definitionEditor.onRecapture();
        EXPECT_EQ (panel.definitionMode(), Mode::listening);
        panel.setChordCapture (c.recaptured);
        press (p.addLabelButton);
        EXPECT_NE (card ("EDITING"), nullptr) << "the id survived the recapture";
        // Changing the quality as well rules out a merge with an equal reading as the cause of the
        // replacement.
        pickQuality (ChordQuality::Sus2);
        p.definitionEditor.onSave();

        const auto& list = panel.definitions();
        ASSERT_EQ (list.size(), 2u) << "replaced, not added";
        EXPECT_EQ (list[1].id, "triad");
        EXPECT_EQ (list[1].quality, ChordQuality::Sus2);
        EXPECT_EQ (list[1].mask, ChordDictionary::maskFor (c.recaptured));
        EXPECT_EQ (list[0].id, "minor");
    }
}

TEST_F (ChordPagesFixture, EditOpensTheRowInTheEditorAndLeavingListeningDisarmsTheCapture)
{
    auto session = definitionOf ({ 60, 64, 67, 70 }, "seventh");
    session.session = true;
    auto empty = definitionOf ({ 60, 64, 67 }, "empty-mask");
    // Cleared by hand, since a definition made from a detected triad has bits set.
    empty.mask = 0;
    panel.setChordDefinitions ({ session, empty });
    panel.setChordNaming (2, 3);
    OptionsSpy spy (panel);
    auto& p = pages();

    press (p.addDefinitionButton);
    pages().editRow (0);
    EXPECT_EQ (spy.calls, (std::vector<std::string> { "onChordCaptureActive(true)", "onChordCaptureActive(false)" }));
    // A stored definition keeps intervals and not pitches, so the chord captured from 60 reopens
    // from 48 with the same steps of 4, 7 and 10.
    EXPECT_EQ (panel.capturedNotes(), (std::vector<int> { 48, 52, 55, 58 }));
    EXPECT_NE (card ("EDITING"), nullptr);
    EXPECT_TRUE (p.definitionEditor.sessionOnly);
    EXPECT_EQ (p.definitionEditor.scopeControl.selectedIndex, 1);
    EXPECT_EQ (p.definitionEditor.keyIndex, 3);
    EXPECT_EQ (p.definitionEditor.definition.id, "seventh");

    pages().editRow (1);
    EXPECT_EQ (panel.capturedNotes(), (std::vector<int> { 48 })) << "an empty mask opens on note 48";
    // The row edited before was for the session only, so this shows that the flag is taken from
    // the new row and not left over.
    EXPECT_FALSE (p.definitionEditor.sessionOnly);

    // The list holds rows 0 and 1, so these are the nearest indices outside it. Editing such a row
    // must leave the open definition as it was.
    for (const int bad : { -1, 2 })
    {
        pages().editRow (bad);
        EXPECT_EQ (p.definitionEditor.definition.id, "empty-mask");
    }
    EXPECT_EQ (spy.calls.size(), 2u) << "editing reports nothing more";
}
