/*
 * Drives layout editing through the callbacks of the canvas, palette, inspector and edit bar,
 * calling them directly as a click would. The controller made by make() answers them by changing
 * the canvas, saving the layout or the preferences, and asking the window for things through its
 * hooks, which the fixture counts or records. Each test calls make() before using the callbacks,
 * and stores beforehand the preferences that the controller should start from. Many inspector
 * edits depend on the canvas selection, so selecting a frame is part of the set-up.
 */
#include "window/layout/CanvasEditController.h"
#include "WindowTestSupport.h"
#include "base/AppPaths.h"
#include "canvas/EditBar.h"
#include "canvas/SettingsStack.h"
#include "canvas/WidgetCanvas.h"
#include "canvas/WidgetFrame.h"
#include "canvas/WidgetInspector.h"
#include "canvas/WidgetPalette.h"
#include "engine/PluginProcessor.h"
#include "look/IconTextButton.h"
#include "uisettings/UiSettings.h"
#include "widgets/BuiltInWidgetTypes.h"
#include "window/play/EngineWidgetContext.h"

namespace
{
/** A controller over a canvas of built-in widgets (12 x 8 cells), the edit bar, edit button,
    palette and inspector inside a stand-in window and a processor's preferences, in a fresh
    application folder; it keeps what it asks of the window. */
class CanvasEditControllerTest : public WindowTest
{
protected:
    CanvasEditControllerTest()
    {
        AppPaths::appDataFolder().deleteRecursively();
        AppPaths::appDataFolder().createDirectory();
        window.setSize (1000, 700);
        canvas.setBounds (0, 0, 1000, 700);
        window.addAndMakeVisible (canvas);
        // Added without being shown, so a test can see which of them the controller makes visible.
        for (auto* child : std::initializer_list<juce::Component*> { &editBar, &palette, &inspector })
            window.addChildComponent (child);
        // The tests rely on this order through frames[0] to frames[2]. The first widget fills the
        // bottom right corner, columns 10 to 12 of row 7 to 8, which leaves a duplicate no room to
        // move, and it starts with noteNames 1.
        canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8">
            <Widget type="notePills" gx="10" gy="7" gw="2" gh="1" noteNames="1"/>
            <Widget type="chordName" gx="0" gy="0" gw="4" gh="2"/>
            <Widget type="keyBadge" gx="5" gy="3" gw="2" gh="1"/></TonariumLayout>)"),
                               false);
        canvas.saveToFile(); // what an undo step goes back to
    }

    ~CanvasEditControllerTest() override
    {
        // Goes first because its hooks write to the counters and lists declared after it, which
        // would otherwise be destroyed while the controller still exists.
        controller.reset();
        AppPaths::appDataFolder().deleteRecursively();
    }

    // Kept out of the constructor so that a test can change preferences before the controller
    // reads them.
    CanvasEditController& make()
    {
        CanvasEditController::Hooks hooks;
        hooks.relayout = [this]
        { ++relayouts; };
        hooks.layoutChanged = [this]
        { ++changes; };
        hooks.showToast = [this] (const juce::String& text)
        { toasts.add (text); };
        // Reads the fixture's flag at each call, so a test can flip it after the controller
        // exists.
        hooks.chromeHidden = [this]
        { return chromeHidden; };
        hooks.aspectRatioChosen = [this] (double ratio)
        { ratios.push_back (ratio); };
        hooks.windowScreenBounds = []
        { return juce::Rectangle<int> (0, 0, 1000, 700); };
        // Records the size instead of resizing, so the test sees exactly what was asked for.
        hooks.applyContentSize = [this] (int width, int height)
        { sizes.push_back ({ width, height }); };
        controller = std::make_unique<CanvasEditController> (processor.prefs(), canvas, builtInWidgetTypes(), editBar, editButton, palette, inspector, std::move (hooks));
        return *controller;
    }

    // Declared ahead of the widget context and the canvas, as the context is built from it and the
    // canvas factory uses that context. Reordering these members would break their initialisation.
    AudioPluginAudioProcessor processor;
    const WidgetContext widgets = engineWidgetContext (processor.play(), processor.midiFile(), {});
    juce::Component window;
    // Makes real widgets, since the tests read back their settings, uids and settings editors.
    WidgetCanvas canvas { [this] (const juce::String& type)
                          { return builtInWidgetTypes().make (type, widgets); },
                          builtInWidgetTypes() };
    EditBar editBar;
    IconTextButton editButton;
    WidgetPalette palette { builtInWidgetTypes() };
    WidgetInspector inspector;
    std::unique_ptr<CanvasEditController> controller;
    bool chromeHidden = false;
    int relayouts = 0, changes = 0;
    juce::StringArray toasts;
    std::vector<double> ratios;
    std::vector<juce::Point<int>> sizes;
};
} // namespace

TEST_F (CanvasEditControllerTest, APaletteWidgetIsCentredAndTakesTheStoredDefaults)
{
    auto& editing = make();
    // Opened with nothing selected, so that the title checked below can only come from the new
    // widget.
    inspector.setVisible (true);

    juce::XmlElement defaults ("keyboard");
    defaults.setAttribute ("kbLow", 36);
    defaults.setAttribute ("kbHigh", 60);
    defaults.setAttribute ("font", "IBM Plex Mono");
    // This value and the next lie outside the accepted range; they must arrive on the widget as 1
    // and 2.0.
    defaults.setAttribute ("glowMode", 7);
    defaults.setAttribute ("glowAmount", 9.0);
    defaults.setAttribute ("noteNames", 2);
    defaults.setAttribute ("accentPaint", "FF00FF00");
    canvas.onSaveTypeDefaults ("keyboard", defaults);

    const auto* info = builtInWidgetTypes().find ("keyboard");
    ASSERT_NE (info, nullptr);
    const int before = canvas.frames.size();
    palette.onPick ("keyboard");

    ASSERT_EQ (canvas.frames.size(), before + 1);
    const auto* frame = canvas.frames.getLast();
    // The start is half the free cells and is not rounded: a width of 5 in 12 columns would begin
    // at 3.5. The lower bound of 0 keeps a widget larger than the grid from starting outside it.
    EXPECT_FLOAT_EQ (frame->gx, juce::jmax (0.0f, (float) (canvas.cols - info->defaultW) / 2.0f));
    EXPECT_FLOAT_EQ (frame->gy, juce::jmax (0.0f, (float) (canvas.rows - info->defaultH) / 2.0f));
    const auto* widget = frame->widget.get();
    EXPECT_EQ (widget->fontFamily, "IBM Plex Mono");
    EXPECT_EQ (widget->glowMode, 1);
    EXPECT_FLOAT_EQ (widget->glowAmount, 2.0f);
    EXPECT_EQ (widget->noteNames, 2);
    EXPECT_EQ (widget->accentText, "FF00FF00");
    // The key range belongs to the keyboard and not to the common widget fields, so it is read
    // back through writeSettings.
    juce::XmlElement settings ("Widget");
    widget->writeSettings (settings);
    EXPECT_EQ (settings.getIntAttribute ("kbLow"), 36);
    EXPECT_EQ (canvas.selection.size(), 1);
    EXPECT_EQ (canvas.selection.getFirst(), frame) << "the new widget is selected";
    EXPECT_EQ (inspector.titleLabel.getText(), builtInWidgetTypes().titleOf ("keyboard")) << "the open inspector follows it";
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (juce::parseXML (WidgetCanvas::layoutFile())->toString().contains ("keyboard")) << "saved at once";

    // A keyboard from a layout gets none of it.
    canvas.applyLayoutXml (*juce::parseXML (R"(<TonariumLayout cols="12" rows="8"><Widget type="keyboard" gx="0" gy="0" gw="4" gh="2"/></TonariumLayout>)"), false);
    // Stored defaults apply when a widget is picked from the palette. A layout that leaves a value
    // out keeps the widget's own, which is an empty font and -1 for the note names.
    EXPECT_TRUE (canvas.frames[0]->widget->fontFamily.isEmpty());
    EXPECT_EQ (canvas.frames[0]->widget->noteNames, -1);

    // An unknown type adds nothing but still marks the layout changed.
    editing.addWidgetFromPalette ("noSuchWidget");
    EXPECT_EQ (canvas.frames.size(), 1);
    // One more than after the palette pick, so applying the layout in between did not count as a
    // change.
    EXPECT_EQ (changes, 2);
}

TEST_F (CanvasEditControllerTest, DefaultsStoredTwiceKeepTheLaterAsTheLastEntry)
{
    auto& editing = make();

    // The tag "x" is there to be ignored: entries are named after the type passed to
    // storeTypeDefaults.
    juce::XmlElement first ("x"), other ("x"), second ("x");
    first.setAttribute ("kbLow", 30);
    other.setAttribute ("timeMs", 5);
    second.setAttribute ("kbLow", 40);
    editing.storeTypeDefaults ("KEYBOARD", first);
    editing.storeTypeDefaults ("oscilloscope", other);
    editing.storeTypeDefaults ("keyboard", second);

    // Read from the file and not from memory, which shows that storing also writes the
    // preferences.
    const auto prefs = juce::parseXML (AudioPluginAudioProcessor::getAppPrefsFile());
    ASSERT_NE (prefs, nullptr);
    const auto* store = prefs->getChildByName ("WidgetDefaults");
    ASSERT_NE (store, nullptr);
    // Two entries from three calls: the second keyboard set replaces the first despite the
    // different case, and moves behind the oscilloscope.
    ASSERT_EQ (store->getNumChildElements(), 2);
    EXPECT_EQ (store->getChildElement (1)->getIntAttribute ("kbLow"), 40);
    EXPECT_TRUE (store->getChildElement (1)->getTagName().equalsIgnoreCase ("keyboard"));
    ASSERT_NE (canvas.typeDefaults ("Keyboard"), nullptr) << "found without regard to case";
    EXPECT_EQ (canvas.typeDefaults ("Keyboard")->getIntAttribute ("kbLow"), 40);
    EXPECT_EQ (canvas.typeDefaults ("spectrum"), nullptr);
    ASSERT_EQ (toasts.size(), 3);
    EXPECT_EQ (toasts[2], "Saved as the default " + builtInWidgetTypes().titleOf ("keyboard").toLowerCase());
    EXPECT_EQ (toasts[0], "Saved as the default KEYBOARD") << "a type the catalogue does not know is named by its id";
}

TEST_F (CanvasEditControllerTest, TheInspectorsSaveAsDefaultStoresTheSelectedWidgetsSettings)
{
    make();
    auto* frame = canvas.frames[0];

    // With no selection there is no widget to take settings from, so nothing may be stored.
    inspector.onSaveAsDefault();
    EXPECT_EQ (canvas.typeDefaults (frame->type), nullptr) << "nothing selected";

    canvas.selectFrame (frame, {});
    inspector.onNoteNamesChanged (1);
    inspector.onSaveAsDefault();
    const auto* stored = canvas.typeDefaults (frame->type);
    ASSERT_NE (stored, nullptr);
    // The fallback of -1 makes a missing attribute fail instead of passing as a valid value.
    EXPECT_EQ (stored->getIntAttribute ("noteNames", -1), 1);
}

TEST_F (CanvasEditControllerTest, TheGearOpensAndClosesTheInspectorAndASelectionOfTwoClosesIt)
{
    make();
    auto* first = canvas.frames[0];
    auto* second = canvas.frames[1];

    canvas.onGearClicked (first->widget.get(), first->type, {});
    EXPECT_TRUE (inspector.isVisible());
    EXPECT_EQ (inspector.titleLabel.getText(), builtInWidgetTypes().titleOf (first->type));
    // The same gear again closes the inspector, so the third click is needed to have it open for
    // the selection checks.
    canvas.onGearClicked (first->widget.get(), first->type, {});
    EXPECT_FALSE (inspector.isVisible());
    canvas.onGearClicked (first->widget.get(), first->type, {});

    canvas.selectFrame (first, {});
    // Shift adds to the selection, where a plain click would replace it.
    canvas.selectFrame (second, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (inspector.isVisible()) << "two selected close it";
    canvas.selectFrame (second, {});
    EXPECT_FALSE (inspector.isVisible()) << "one selected again does not reopen it";

    // Neither a widget nor a catalogue entry is given, and the inspector still has to cope.
    canvas.onGearClicked (nullptr, "someFutureType", {});
    EXPECT_EQ (inspector.titleLabel.getText(), "someFutureType") << "an unknown type is titled by its id";
    inspector.onClose();
    EXPECT_FALSE (inspector.isVisible());
}

TEST_F (CanvasEditControllerTest, InspectorEditsActOnTheOneSelectedWidgetOnly)
{
    make();
    auto* frame = canvas.frames[0];

    // The frame keeps the 1 from its layout, and no undo step may be recorded for an edit that
    // reached nothing.
    inspector.onNoteNamesChanged (2);
    EXPECT_EQ (frame->widget->noteNames, 1) << "nothing selected";
    EXPECT_TRUE (canvas.undoStack.empty());

    canvas.selectFrame (frame, {});
    // The values are brought into range on the way to the widget: 9 becomes 2, -5 becomes -1 and
    // the amount 3.0 becomes 2.0.
    inspector.onNoteNamesChanged (9);
    inspector.onGlowChanged (-5, 3.0f);
    inspector.onFontChanged ("IBM Plex Mono");
    inspector.onAccentChanged ("FF123456");
    EXPECT_EQ (frame->widget->noteNames, 2);
    EXPECT_EQ (frame->widget->glowMode, -1);
    EXPECT_FLOAT_EQ (frame->widget->glowAmount, 2.0f);
    EXPECT_EQ (frame->widget->fontFamily, "IBM Plex Mono");
    EXPECT_EQ (frame->widget->accentText, "FF123456");
    // Undo steps and change notices are counted apart: four edits in quick succession make one
    // step but four notices.
    EXPECT_EQ (canvas.undoStack.size(), 1u) << "quick edits coalesce";
    EXPECT_EQ (changes, 4) << "each edit marks the layout changed";
    EXPECT_TRUE (juce::parseXML (WidgetCanvas::layoutFile())->toString().contains ("FF123456")) << "saved at once";

    canvas.selectFrame (canvas.frames[1], juce::ModifierKeys::shiftModifier);
    // Valid on its own, but with two widgets selected it must change neither the widget nor the
    // count.
    inspector.onNoteNamesChanged (0);
    EXPECT_EQ (frame->widget->noteNames, 2) << "two selected";
    EXPECT_EQ (changes, 4);
}

TEST_F (CanvasEditControllerTest, CtrlZAfterAnInspectorEditUndoesThatEditAndNoEarlierStep)
{
    make();
    const auto layoutText = [this]
    { return canvas.buildLayoutXml (false)->toString(); };
    juce::uint32 nowMs = 100000;
    // Replaces the canvas's clock, so the test decides how far apart two edits lie without
    // waiting. The capture is by reference, and adding to nowMs moves the clock.
    canvas.millisecondCounter = [&nowMs]
    { return nowMs; };
    canvas.selectFrame (canvas.frames[0], {});

    // A settings edit, then within the same second and a half another step: a tidy-up.
    inspector.onNoteNamesChanged (2);
    nowMs += 200;
    canvas.tidyUp();
    const auto tidied = layoutText();

    // A row of the inspector's own: undone alone, the tidy-up stays.
    nowMs += 200;
    // This comes 400 ms after the first settings edit, so going by time alone it could be merged
    // into the earlier step. Undoing it must bring back the tidied layout and nothing older.
    inspector.onGlowChanged (1, 1.5f);
    // Without a real difference here, the comparison after the undo would pass even if undo did
    // nothing.
    ASSERT_NE (layoutText(), tidied);
    canvas.undo();
    EXPECT_EQ (layoutText(), tidied);

    // The widget's own settings editor in the inspector: its change is a step of its own too.
    nowMs += 5000;
    // Five seconds on, this edit is well clear of the previous ones.
    auto* frame = canvas.frames[0];
    canvas.selectFrame (frame, {});
    canvas.onGearClicked (frame->widget.get(), frame->type, {});
    auto* stack = dynamic_cast<SettingsStack*> (inspector.getSettingsEditor());
    ASSERT_NE (stack, nullptr);
    // Takes the first combo box with at least two items, as one with a single item could not be
    // changed.
    juce::ComboBox* choice = nullptr;
    for (const auto& row : stack->getRows())
        if (auto* box = dynamic_cast<juce::ComboBox*> (row.control); box != nullptr && box->getNumItems() > 1 && choice == nullptr)
            choice = box;
    ASSERT_NE (choice, nullptr);
    const auto before = layoutText();
    // Steps to the next item and wraps from the last to the first, so the choice always differs.
    // The synchronous notification lets the change reach the canvas before the next line compares.
    choice->setSelectedItemIndex ((choice->getSelectedItemIndex() + 1) % choice->getNumItems(), juce::sendNotificationSync);
    ASSERT_NE (layoutText(), before);
    canvas.undo();
    EXPECT_EQ (layoutText(), before);
}

TEST_F (CanvasEditControllerTest, ADuplicateStaysInsideTheGrid)
{
    make();

    // Without a selection there is nothing to copy, and the three frames stay as they are.
    inspector.onDuplicate();
    EXPECT_EQ (canvas.frames.size(), 3) << "nothing selected";

    canvas.selectAll();
    inspector.onDuplicate();
    ASSERT_EQ (canvas.frames.size(), 6);

    struct Expected
    {
        float gx, gy;
    };
    // Each copy moves one cell right and down, then is held inside the 12 x 8 grid. The first is 2
    // x 1 at (10, 7); (11, 8) would stick out, so it is held at 12 - 2 = 10 and 8 - 1 = 7. The
    // others have room and go from (0, 0) to (1, 1) and from (5, 3) to (6, 4).
    const Expected expected[] { { 10, 7 }, { 1, 1 }, { 6, 4 } };
    for (int i = 0; i < 3; ++i)
    {
        // Copies are appended in the order of their originals, so copy i sits at index 3 + i.
        const auto* copy = canvas.frames[3 + i];
        EXPECT_EQ (copy->type, canvas.frames[i]->type);
        EXPECT_FLOAT_EQ (copy->gx, expected[i].gx) << copy->type;
        EXPECT_FLOAT_EQ (copy->gy, expected[i].gy) << copy->type;
        // A copy takes over the settings but must get an identity of its own.
        EXPECT_NE (copy->widget->uid, canvas.frames[i]->widget->uid);
    }
    EXPECT_EQ (canvas.frames[3]->widget->noteNames, 1);
    EXPECT_EQ (canvas.selection.size(), 3) << "the selection stays";
    // Three copies made by one command are reported as one change.
    EXPECT_EQ (changes, 1);
}

TEST_F (CanvasEditControllerTest, ThePaletteOpensOnlyInEditModeAndClosesWhenItEnds)
{
    auto& editing = make();

    // Outside edit mode the button must have no effect, neither on the open flag nor on the
    // palette itself.
    editBar.onAddWidget();
    EXPECT_FALSE (editing.paletteOpen());
    EXPECT_FALSE (palette.isVisible());

    canvas.setEditMode (true);
    editBar.onAddWidget();
    EXPECT_TRUE (editing.paletteOpen());
    EXPECT_TRUE (palette.isVisible());
    // The button's style follows the open flag, so it is checked again after each way of closing.
    EXPECT_EQ (editBar.addButton.style, IconTextButton::filled);

    palette.onClose();
    EXPECT_FALSE (editing.paletteOpen());
    EXPECT_FALSE (palette.isVisible());
    EXPECT_EQ (editBar.addButton.style, IconTextButton::faceplate);

    editBar.onAddWidget();
    editBar.onAddWidget();
    EXPECT_FALSE (palette.isVisible()) << "the button toggles it";

    // Opened once more, so that leaving edit mode has something to close.
    editBar.onAddWidget();
    canvas.setEditMode (false);
    EXPECT_FALSE (editing.paletteOpen()) << "leaving edit mode closes it";
    EXPECT_FALSE (palette.isVisible());
    EXPECT_EQ (editBar.addButton.style, IconTextButton::faceplate);
}

TEST_F (CanvasEditControllerTest, EditModeShowsTheEditBarUnlessTheChromeIsHidden)
{
    make();

    struct Case
    {
        bool editing, chromeHidden, barShown;
        const char* text;
        int style;
    };
    // The four rows cover both flags in full. The button's text and style follow the edit mode
    // alone, while the bar also needs the chrome to be shown.
    const Case cases[] {
        { true, false, true, "DONE", IconTextButton::filled },
        { false, false, false, "EDIT", IconTextButton::faceplate },
        { true, true, false, "DONE", IconTextButton::filled },
        { false, true, false, "EDIT", IconTextButton::faceplate },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.chromeHidden ? " hidden" : " shown"));
        chromeHidden = c.chromeHidden;
        // Starts from the opposite of what is expected, so the check fails if the callback leaves
        // the bar as it was.
        editBar.setVisible (! c.barShown);
        relayouts = 0;

        canvas.onEditModeChanged (c.editing);

        EXPECT_EQ (editBar.isVisible(), c.barShown);
        EXPECT_EQ (editButton.getButtonText(), c.text);
        EXPECT_EQ (editButton.style, c.style);
        // At least one relayout is required; the exact number is left open.
        EXPECT_GE (relayouts, 1);
    }
}

TEST_F (CanvasEditControllerTest, TheEditBarStoresSnapAndGridAndPassesRatioAndSize)
{
    // Set before make(), because the checks below expect the controller to start from the stored
    // values.
    UiSettings::of (processor.prefs().edit()).canvas.editSnap = false;
    UiSettings::of (processor.prefs().edit()).canvas.editGridPx = 100;
    make();

    EXPECT_FALSE (canvas.snapEnabled);
    EXPECT_FALSE (editBar.snapOn);
    EXPECT_EQ (editBar.snapButton.style, IconTextButton::faceplate);
    EXPECT_EQ (canvas.gridPx, 48) << "drawn within the pitches the canvas supports";
    EXPECT_EQ (editBar.gridValueLabel.getText(), "100px") << "shown as stored";

    struct Case
    {
        int chosen, drawn;
    };
    // Drawing is limited to 8 to 48 pixels while the preference keeps the number chosen: 4 is
    // drawn as 8 and 60 as 48, yet 4 and 60 are what is stored.
    for (const auto c : { Case { 4, 8 }, Case { 8, 8 }, Case { 24, 24 }, Case { 48, 48 }, Case { 60, 48 } })
    {
        SCOPED_TRACE (c.chosen);
        editBar.onGridChanged (c.chosen);
        EXPECT_EQ (canvas.gridPx, c.drawn);
        EXPECT_EQ (UiSettings::of (processor.prefs().values()).canvas.editGridPx, c.chosen);
    }
    editBar.onSnapChanged (true);
    EXPECT_TRUE (canvas.snapEnabled);
    // Reading the file shows that the switch was written out and not just changed in memory.
    const auto saved = juce::parseXML (AudioPluginAudioProcessor::getAppPrefsFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->toString().contains ("editSnap=\"1\"")) << "stored at once";

    editBar.onRatioChanged (1.5);
    EXPECT_EQ (ratios, std::vector<double> { 1.5 });
    // The ratio is the first thing here to count as a layout change; the snap and grid choices
    // before it went to the preferences without one.
    EXPECT_EQ (changes, 1);

    editBar.onResolutionCommitted (100, 100);
    ASSERT_EQ (sizes.size(), 1u);
    // Both sides are raised before the hook is called, so 100 x 100 reaches the window as 460 x
    // 300.
    EXPECT_EQ (sizes[0], juce::Point<int> (460, 300)) << "no smaller than the window's floor";
}
