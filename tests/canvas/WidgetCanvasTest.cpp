/*
 * Checks how a canvas lays out, selects, stacks, edits and restores its widget frames, and what it
 * reports to its owner. The fixture joins a canvas of 1200 by 800 pixels to a fake owner that
 * counts callbacks, and tests compare the frames, the undo and redo stacks and those counts.
 * Layout changes travel as XML: a snapshot taken before a change goes on the undo stack, and
 * undoing loads it back and puts the current layout on the redo stack. Many tests write grid
 * fields directly, which moves nothing on screen until the canvas is laid out again.
 */
#include "CanvasTestSupport.h"

#include "support/TestWait.h"

namespace
{
class WidgetCanvasTest : public ::testing::Test
{
protected:
    WidgetCanvasTest() { canvas.setSize (1200, 800); }

    // Returns the frame, not the widget, since most tests read grid cells and bounds. With 12
    // columns and 8 rows a cell is 100 px square, so cell (3, 0) begins at x 300.
    WidgetFrame* add (const juce::String& type, float gx = 0, float gy = 0, float gw = 2, float gh = 1)
    {
        auto* widget = canvas.addWidget (type, gx, gy, gw, gh, {});
        return canvas.frameOf (widget);
    }

    /** Five frames named A to E, bottom to top. */
    void addFive()
    {
        for (const auto* name : { "A", "B", "C", "D", "E" })
            add (name);
    }

    // Joins the types of the frames from bottom to top, so one string such as "ADBCE" shows the
    // whole stacking.
    juce::String order() const
    {
        juce::String text;
        for (auto* frame : canvas.frames)
            text << frame->type;
        return text;
    }

    // The types alone cannot tell a restored widget from a new one of the same type; comparing
    // uids before and after an undo does.
    juce::StringArray uids() const
    {
        juce::StringArray list;
        for (auto* frame : canvas.frames)
            list.add (frame->widget->uid);
        return list;
    }

    // Has to be declared before owner, which is built from it.
    WidgetCanvas canvas { testFactory(), testTypes() };
    FakeOwner owner { canvas };
};

bool isDashedVersion4Uuid (const juce::String& text)
{
    if (text.length() != 36 || text != text.toLowerCase())
        return false;

    for (int i = 0; i < 36; ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The first half catches a missing dash as well as a stray one. The second half runs at
        // the other positions, where getHexDigitValue gives -1 for a character that is not a hex
        // digit.
        if (dash != (text[i] == '-') || (! dash && juce::CharacterFunctions::getHexDigitValue (text[i]) < 0))
            return false;
    }

    // Character 14 is the version digit. Character 19 carries the variant, whose two top bits are
    // 10, which leaves 8, 9, a and b.
    return text[14] == '4' && juce::String ("89ab").containsChar (text[19]);
}
} // namespace

TEST_F (WidgetCanvasTest, RelayoutPlacesFramesOnTheGridWithTheGutter)
{
    auto* frame = add ("chordName", 1, 0, 2, 1);
    auto* keyboard = add ("keyboard", 0, 6.5f, 12, 1.5f);

    struct Case
    {
        int gutter;
        juce::Rectangle<int> frame, keyboard;
    };

    // Half the gutter, in whole pixels, comes off each side. The frame covers x 100 to 300, so
    // gutter 8 gives 104 and a width of 192. Gutter 5 halves to 2, giving 102 and 196, so an odd
    // gutter loses a pixel. The keyboard starts at 6.5 * 100 = 650 before its inset.
    const Case cases[] {
        { 8, { 104, 4, 192, 92 }, { 4, 654, 1192, 142 } },
        { 5, { 102, 2, 196, 96 }, { 2, 652, 1196, 146 } },
        { 0, { 100, 0, 200, 100 }, { 0, 650, 1200, 150 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gutter);
        canvas.gutter = c.gutter;
        // Assigning the gutter moves nothing by itself.
        canvas.relayout();
        EXPECT_EQ (frame->getBounds(), c.frame);
        EXPECT_EQ (keyboard->getBounds(), c.keyboard);
    }

    // Resizing the canvas lays the frames out again; 16 columns make the cells 75 px wide.
    canvas.gutter = 0;
    canvas.cols = 16;
    // No relayout() here: the change of size has to trigger it, and it must pick up the new column
    // count too. 1200 / 16 is 75 and 400 / 8 is 50.
    canvas.setSize (1200, 400);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (75, 0, 150, 50));
}

TEST_F (WidgetCanvasTest, WidthFollowersTakeTheirLeadersColumns)
{
    auto* leader = add ("leader", 3, 0, 5, 1);
    auto* follower = add ("follower", 0, 2, 2, 1);
    auto* orphan = add ("orphan", 1, 4, 3, 1);
    testWidget (follower).follows = leader->widget->uid;
    // A uid that matches no widget must leave the frame at its own columns.
    testWidget (orphan).follows = "no-such-uid";

    canvas.relayout();

    // The follower takes the leader's column and width, 3 and 5, and keeps its own row, so it
    // lands at x 300, y 200 and is 500 px wide.
    EXPECT_EQ (follower->gx, 3.0f);
    EXPECT_EQ (follower->gw, 5.0f);
    EXPECT_EQ (follower->gy, 2.0f);
    EXPECT_EQ (follower->getBounds(), juce::Rectangle<int> (300, 200, 500, 100));
    EXPECT_EQ (orphan->gx, 1.0f);
    EXPECT_EQ (orphan->gw, 3.0f);
}

TEST_F (WidgetCanvasTest, AddWidgetFramesAndPlacesTheWidget)
{
    // The factory makes nothing for this type, so no empty frame may be left behind.
    EXPECT_EQ (canvas.addWidget ("nope", 0, 0, 2, 1, {}), nullptr);
    EXPECT_EQ (canvas.frames.size(), 0);

    auto* chord = add ("chordName", 3, 0, 6, 2);
    ASSERT_NE (chord, nullptr);
    EXPECT_EQ (chord->getBounds(), juce::Rectangle<int> (300, 0, 600, 200));
    EXPECT_EQ (chord->title, "Chord Name");
    EXPECT_EQ (chord->minW, 2);
    EXPECT_EQ (chord->minH, 1);
    EXPECT_EQ (chord->widget->host, &canvas);
    EXPECT_EQ (chord->getParentComponent(), &canvas);

    // The factory makes this widget, but the type list has no entry for it. The type name then
    // serves as the title and the smallest size is one cell.
    auto* unknown = add ("gadget");
    EXPECT_EQ (unknown->title, "gadget");
    EXPECT_EQ (unknown->minW, 1);
    EXPECT_EQ (unknown->minH, 1);

    auto* again = add ("chordName");
    EXPECT_TRUE (isDashedVersion4Uuid (chord->widget->uid)) << chord->widget->uid;
    EXPECT_TRUE (isDashedVersion4Uuid (again->widget->uid)) << again->widget->uid;
    EXPECT_NE (chord->widget->uid, again->widget->uid);

    // Adding is not a user change by itself.
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_EQ (owner.layoutChanges, 0);
    EXPECT_TRUE (canvas.selection.isEmpty());
}

TEST_F (WidgetCanvasTest, NewWidgetsGetTheCanvasThemeKeyAndFont)
{
    canvas.colorTheme = 2;
    // Beyond the last key on purpose: the widget has to receive 23, the highest there is.
    canvas.globalKeyIndex = 40;
    auto* widget = canvas.addWidget ("x", 0, 0, 2, 1, "IBM Plex Mono");
    auto& probe = *dynamic_cast<TestWidget*> (widget);

    EXPECT_EQ (probe.colorTheme, 2);
    EXPECT_EQ (probe.keyIndex, 23);
    EXPECT_EQ (probe.fontFamily, "IBM Plex Mono");
    EXPECT_EQ (probe.fontChanges, 1);
    EXPECT_EQ (probe.noteNameRefreshes, 2) << "once for the new key, once more in every case";

    canvas.colorTheme = -1;
    auto& plain = *dynamic_cast<TestWidget*> (canvas.addWidget ("y", 0, 0, 2, 1, ""));
    EXPECT_EQ (plain.colorTheme, -1);
    // An empty font name means no font was chosen, so the widget must not be told of a change.
    EXPECT_EQ (plain.fontChanges, 0);
}

TEST_F (WidgetCanvasTest, SelectionTogglesWithShiftOrCtrlOnly)
{
    addFive();
    auto* a = canvas.frames[0];
    auto* b = canvas.frames[1];
    auto* c = canvas.frames[2];
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

    canvas.selectFrame (a, {});
    EXPECT_EQ (canvas.selection, juce::Array<WidgetFrame*> ({ a }));
    EXPECT_EQ (owner.selectedWidget, a->widget.get());
    EXPECT_EQ (owner.selectedType, "A");
    EXPECT_TRUE (a->selected);

    canvas.selectFrame (b, ctrl);
    EXPECT_EQ (canvas.selection, juce::Array<WidgetFrame*> ({ a, b }));
    EXPECT_EQ (owner.selectedWidget, nullptr) << "two selected clears the inspector";

    canvas.selectFrame (a, shift);
    EXPECT_EQ (canvas.selection, juce::Array<WidgetFrame*> ({ b }));
    EXPECT_FALSE (a->selected);
    EXPECT_EQ (owner.selectedWidget, b->widget.get());

    canvas.selectFrame (c, shift);
    // Both counters are summed below, so the plain click may cause neither a new selection report
    // nor a clear.
    const int selectionsBefore = owner.selections, clearsBefore = owner.clears;
    canvas.selectFrame (b, {});
    EXPECT_EQ (canvas.selection, juce::Array<WidgetFrame*> ({ b, c })) << "a plain click on a selected frame keeps the group";
    EXPECT_EQ (owner.selections + owner.clears, selectionsBefore + clearsBefore);

    canvas.selectFrame (a, alt);
    EXPECT_EQ (canvas.selection, juce::Array<WidgetFrame*> ({ a })) << "Alt does not toggle";

    // A null frame stands for a click on empty canvas and drops the selection.
    canvas.selectFrame (nullptr, {});
    EXPECT_TRUE (canvas.selection.isEmpty());
    EXPECT_FALSE (a->selected);
}

// Selecting a frame is also the start of a possible drag. The layout is therefore captured at the
// press, but becomes an undo step only if something has changed by the time commitPendingUndo()
// runs.
TEST_F (WidgetCanvasTest, PressRecordsStartStatesAndArmsThePendingSnapshot)
{
    auto* a = add ("A", 1, 1, 2, 1);
    auto* b = add ("B", 4, 2, 2, 1);
    canvas.selectFrame (a, {});
    canvas.selectFrame (b, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

    // The first frame is checked as well because a drag moves the whole selection, and each member
    // needs its own starting place.
    EXPECT_EQ (a->dragStartBounds, a->getBounds());
    EXPECT_EQ (b->dragStartCell, juce::Point<float> (4, 2));
    EXPECT_TRUE (canvas.pendingUndo);

    // Nothing changed since the press: no snapshot.
    canvas.commitPendingUndo();
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_FALSE (canvas.pendingUndo);

    // A plain press on a selected frame keeps the selection but arms a fresh snapshot, since the
    // commit above used up the last one.
    canvas.selectFrame (b, {});
    b->gx = 6;
    canvas.commitPendingUndo();
    ASSERT_EQ (canvas.undoStack.size(), 1u);
    // The stack receives the layout as it was at the press, with b still in column 4; a snapshot
    // taken at commit would already contain the move.
    EXPECT_EQ (canvas.undoStack.back(), canvas.pendingUndoXml);
}

TEST_F (WidgetCanvasTest, SelectAllTakesEveryFrameBottomUp)
{
    addFive();
    canvas.selectAll();
    ASSERT_EQ (canvas.selection.size(), 5);
    EXPECT_EQ (canvas.selection.getFirst(), canvas.frames[0]);
    EXPECT_EQ (canvas.selection.getLast(), canvas.frames[4]);
    EXPECT_GE (owner.clears, 1);
}

TEST_F (WidgetCanvasTest, ForwardMovesTwoSelectedFramesPastTheirNeighbour)
{
    addFive();
    const auto before = uids();
    canvas.selectFrame (canvas.frames[1], {});
    canvas.selectFrame (canvas.frames[2], juce::ModifierKeys (juce::ModifierKeys::shiftModifier));

    // The upper frame has to move first: C passes D for ABDCE, then B passes D for ADBCE. Starting
    // with B would only swap it with C, and C would then swap back, leaving ABCDE.
    canvas.moveSelectedZ (WidgetCanvas::ZMove::forward);

    EXPECT_EQ (order(), "ADBCE");
    EXPECT_EQ (canvas.undoStack.size(), 2u);
    EXPECT_EQ (owner.layoutChanges, 2);

    // The components' stacking follows the array.
    for (int i = 0; i < canvas.frames.size(); ++i)
        EXPECT_EQ (canvas.getIndexOfChildComponent (canvas.frames[i]), i);

    // One undo step per moved frame.
    canvas.undo();
    EXPECT_EQ (order(), "ABDCE");
    canvas.undo();
    EXPECT_EQ (order(), "ABCDE");
    // The frames came back from snapshots, so equal uids prove that the same widgets were
    // restored.
    EXPECT_EQ (uids(), before);
    canvas.redo();
    canvas.redo();
    EXPECT_EQ (order(), "ADBCE");
}

TEST_F (WidgetCanvasTest, ZMovesThatChangeNothingTakeNoSnapshot)
{
    addFive();
    // E is already on top and A at the bottom, so each move asks for the place the frame has. A
    // snapshot here would give the user an undo step with no visible effect.
    canvas.moveFrameZ (canvas.frames[4], WidgetCanvas::ZMove::toFront);
    canvas.moveFrameZ (canvas.frames[4], WidgetCanvas::ZMove::forward);
    canvas.moveFrameZ (canvas.frames[0], WidgetCanvas::ZMove::backward);
    canvas.moveFrameZ (canvas.frames[0], WidgetCanvas::ZMove::toBack);
    canvas.moveFrameZ (nullptr, WidgetCanvas::ZMove::toBack);
    canvas.moveSelectedZ (WidgetCanvas::ZMove::toFront);

    EXPECT_EQ (order(), "ABCDE");
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_EQ (owner.layoutChanges, 0);
}

// The order in which the selected frames move decides whether B stays below C. To the front B goes
// first: ACDEB, then ADEBC. To the back C goes first: CABDE, then BCADE.
TEST_F (WidgetCanvasTest, GroupsToFrontAndBackKeepTheirStacking)
{
    struct Case
    {
        WidgetCanvas::ZMove move;
        const char* expected;
    };

    const Case cases[] {
        { WidgetCanvas::ZMove::toFront, "ADEBC" },
        { WidgetCanvas::ZMove::toBack, "BCADE" },
        { WidgetCanvas::ZMove::backward, "BCADE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        canvas.frames.clear();
        // The selection holds plain pointers to the frames just cleared, so it has to be emptied
        // with them before the next case.
        canvas.selection.clear();
        addFive();
        canvas.selectFrame (canvas.frames[1], {});
        canvas.selectFrame (canvas.frames[2], juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        canvas.moveSelectedZ (c.move);
        EXPECT_EQ (order(), c.expected);
    }
}

TEST_F (WidgetCanvasTest, RemoveSelectedDeletesTheFramesWithOneSnapshot)
{
    addFive();
    const auto before = uids();
    canvas.selectFrame (canvas.frames[1], {});
    canvas.selectFrame (canvas.frames[3], juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    const int clears = owner.clears;

    canvas.removeSelected();

    EXPECT_EQ (order(), "ACE");
    EXPECT_TRUE (canvas.selection.isEmpty());
    // Both removals share one snapshot, so a single undo brings B and D back, unlike a stacking
    // move, which takes one step per frame.
    EXPECT_EQ (canvas.undoStack.size(), 1u);
    EXPECT_EQ (owner.layoutChanges, 1);
    EXPECT_GT (owner.clears, clears);
    EXPECT_TRUE (WidgetCanvas::layoutFile().existsAsFile());

    canvas.removeSelected(); // nothing selected
    EXPECT_EQ (canvas.undoStack.size(), 1u);

    canvas.undo();
    // The restored frames return to their old places in the stacking, not to the top.
    EXPECT_EQ (order(), "ABCDE");
    EXPECT_EQ (uids(), before);
}

TEST_F (WidgetCanvasTest, GlobalKeyIsClampedToTheKeysThereAre)
{
    auto* frame = add ("A");
    auto& widget = testWidget (frame);

    struct Case
    {
        int index, key;
    };

    // The keys run from 0 to 23. The case of 23 follows the one of 40 so that the widget already
    // has that key and must not refresh its note names again.
    const Case cases[] { { 5, 5 }, { -3, 0 }, { 40, 23 }, { 23, 23 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const int refreshes = widget.noteNameRefreshes;
        const int previous = widget.keyIndex;
        canvas.setGlobalKeyIndex (c.index);
        EXPECT_EQ (widget.keyIndex, c.key);
        // The canvas keeps the number it was given, 40 or -3 included; the limit applies to what
        // the widget receives.
        EXPECT_EQ (canvas.globalKeyIndex, c.index);
        EXPECT_EQ (widget.noteNameRefreshes, refreshes + (previous != c.key ? 1 : 0));
    }
}

TEST_F (WidgetCanvasTest, UndoKeepsTheNewestFiftySnapshots)
{
    auto* frame = add ("A");

    // Each snapshot is taken before the change, so number i holds gx i * 0.1 and the last value,
    // 5.1, is in none of them. 51 pushes are one more than the stack keeps.
    for (int i = 0; i < 51; ++i)
    {
        canvas.pushUndo();
        frame->gx = (float) (i + 1) * 0.1f;
    }

    ASSERT_EQ (canvas.undoStack.size(), 50u);

    int undone = 0;
    while (! canvas.undoStack.empty())
    {
        canvas.undo();
        ++undone;
    }

    EXPECT_EQ (undone, 50);
    EXPECT_EQ (canvas.redoStack.size(), 50u);
    // The oldest snapshot (gx 0) was dropped: the first kept one has gx 0.1.
    EXPECT_NEAR (canvas.frames[0]->gx, 0.1f, 1e-6);

    canvas.undo(); // empty: nothing happens
    EXPECT_EQ (canvas.redoStack.size(), 50u);
}

TEST_F (WidgetCanvasTest, SettingsEditsInABurstMakeOneSnapshot)
{
    add ("A");
    juce::uint32 now = 100000;
    // A hand-turned clock, so the limits of a burst can be tested to the millisecond without
    // waiting.
    canvas.millisecondCounter = [&now]
    { return now; };

    // The snapshot is the last saved layout, not the present one, because a settings callback
    // arrives after the value has already changed.
    canvas.pushSettingsUndo(); // nothing saved yet: no snapshot
    EXPECT_TRUE (canvas.undoStack.empty());

    now += 2000;
    canvas.saveToFile();
    const auto beforeBurst = canvas.lastSavedXml;
    auto* widget = canvas.frames[0]->widget.get();

    struct Step
    {
        juce::uint32 afterMs;
        size_t snapshots;
    };

    // Edits 1 s apart stay in one burst; 1500 ms is still inside it; 1501 ms starts another.
    const Step steps[] { { 2000, 1 }, { 1000, 1 }, { 1000, 1 }, { 1500, 1 }, { 1501, 2 }, { 2000, 3 } };

    for (const auto& step : steps)
    {
        // The pause is measured from the previous edit, not from the first of the burst: the edits
        // after 1000, 1000 and 1500 ms add up to 3500 ms and still share one snapshot.
        SCOPED_TRACE (step.snapshots);
        now += step.afterMs;
        widget->glowAmount += 0.1f;
        widget->onSettingsChanged();
        EXPECT_EQ (canvas.undoStack.size(), step.snapshots);
    }

    // Undoing a burst therefore leads back to before its first edit.
    EXPECT_EQ (canvas.undoStack.front(), beforeBurst);
    EXPECT_TRUE (canvas.redoStack.empty());
}

TEST_F (WidgetCanvasTest, SettingsClockSurvivesTheCounterWrapping)
{
    add ("A");
    canvas.saveToFile();
    // Close to the top of the 32-bit range. Subtracting unsigned numbers gives the right 512 ms
    // across the wrap, while comparing the two times directly would see the second one as earlier.
    juce::uint32 now = 0xFFFFFF00u;
    canvas.millisecondCounter = [&now]
    { return now; };

    canvas.pushSettingsUndo();
    ASSERT_EQ (canvas.undoStack.size(), 1u);
    now += 0x200u; // wraps to 0x100: 512 ms later, same burst
    canvas.pushSettingsUndo();
    EXPECT_EQ (canvas.undoStack.size(), 1u);
}

TEST_F (WidgetCanvasTest, UndoRestoresWidgetsButKeepsTheOwnersAttributes)
{
    auto* frame = add ("A", 1, 1, 2, 1);
    testWidget (frame).label = "before";
    // Holds the grid position, the label and the column count, all of which are changed next,
    // together with an attribute of the owner.
    canvas.pushUndo();

    frame->gx = 7;
    testWidget (frame).label = "after";
    canvas.cols = 16;
    owner.theme = "light";
    canvas.relayout();

    canvas.undo();

    ASSERT_EQ (canvas.frames.size(), 1);
    EXPECT_EQ (canvas.frames[0]->gx, 1.0f);
    EXPECT_EQ (testWidget (canvas.frames[0]).label, "before");
    // The column count belongs to the canvas and is restored, while the theme belongs to the owner
    // and must survive the undo.
    EXPECT_EQ (canvas.cols, 12);
    EXPECT_EQ (owner.readTheme, "light") << "the current layout's attribute, not the snapshot's";
    EXPECT_EQ (owner.readAudio, "light-audio");
    EXPECT_EQ (owner.layoutChanges, 1);

    // Copied before redo() takes it off the stack.
    const auto redoText = canvas.redoStack.back();
    EXPECT_TRUE (redoText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    owner.theme = "sepia";
    canvas.redo();
    EXPECT_EQ (canvas.frames[0]->gx, 7.0f);
    EXPECT_EQ (testWidget (canvas.frames[0]).label, "after");
    EXPECT_EQ (canvas.cols, 16);
    // The theme changed after the redo snapshot was made, so redo, like undo, has to carry over
    // the owner's present value.
    EXPECT_EQ (owner.readTheme, "sepia");
}

TEST_F (WidgetCanvasTest, UnreadableSnapshotIsDroppedAndTheLayoutKept)
{
    add ("A", 2, 2, 2, 1);
    // Cut off in the middle of a tag, so the text cannot be parsed as XML.
    canvas.undoStack.push_back ("<TonariumLayout><Widget");

    canvas.undo();

    EXPECT_TRUE (canvas.undoStack.empty());
    // The present layout was put aside for redo even though the snapshot could not be read, and
    // the owner is still told of a change.
    ASSERT_EQ (canvas.redoStack.size(), 1u);
    ASSERT_EQ (canvas.frames.size(), 1);
    EXPECT_EQ (canvas.frames[0]->gx, 2.0f);
    EXPECT_EQ (owner.layoutChanges, 1);
}

TEST_F (WidgetCanvasTest, EditModeChangesFramesAndLeavingClearsTheSelection)
{
    auto* big = add ("big", 0, 0, 2, 1);         // 200 x 100
    auto* small = add ("small", 3, 0, 0.65f, 1); // 65 px wide

    canvas.setEditMode (true);
    EXPECT_EQ (owner.editModes, std::vector<bool> ({ true }));
    EXPECT_TRUE (big->editMode);
    // Both start as true, the opposite of what is expected, so the checks cannot pass on leftover
    // values. In edit mode the widget lets the mouse through and its frame receives the clicks.
    bool self = true, children = true;
    big->widget->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    // Edit mode leaves one pixel of the frame free on each side, so 200 by 100 becomes 198 by 98;
    // leaving it gives the full size back.
    EXPECT_EQ (big->widget->getBounds(), juce::Rectangle<int> (1, 1, 198, 98));

    canvas.selectFrame (big, {});
    canvas.selectFrame (small, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (big->gearButton.isVisible());
    EXPECT_FALSE (small->gearButton.isVisible()) << "65 px is too narrow for the gear";

    canvas.setEditMode (false);
    EXPECT_TRUE (canvas.selection.isEmpty());
    EXPECT_FALSE (big->selected);
    EXPECT_FALSE (big->gearButton.isVisible());
    big->widget->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_EQ (big->widget->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (owner.editModes, std::vector<bool> ({ true, false }));

    // A frame added in edit mode starts in it.
    canvas.setEditMode (true);
    auto* late = add ("late");
    // The mode is passed on when a frame is added; otherwise the new widget would take clicks
    // meant for moving it.
    EXPECT_TRUE (late->editMode);
    late->widget->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST_F (WidgetCanvasTest, EditKeysReachTheCanvasOnlyInEditMode)
{
    addFive();
    const juce::ModifierKeys cmd (juce::ModifierKeys::commandModifier);
    const juce::ModifierKeys cmdShift (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);

    // False tells the caller that the key was not used, so outside edit mode it stays free for
    // others.
    EXPECT_FALSE (canvas.handleEditKey (juce::KeyPress ('a', cmd, 'a')));
    EXPECT_TRUE (canvas.selection.isEmpty());

    canvas.setEditMode (true);
    EXPECT_TRUE (canvas.handleEditKey (juce::KeyPress ('a', cmd, 'a')));
    EXPECT_EQ (canvas.selection.size(), 5);
    canvas.selectFrame (nullptr, {});
    EXPECT_TRUE (canvas.handleEditKey (juce::KeyPress ('A', cmdShift, 'A'))) << "Shift held: the capital";
    EXPECT_EQ (canvas.selection.size(), 5);

    canvas.selectFrame (nullptr, {});
    canvas.selectFrame (canvas.frames[1], {});
    struct Step
    {
        juce::KeyPress key;
        // The stacking after this key. The steps build on each other, so their order must not be
        // changed.
        const char* order;
    };

    // B is selected; undo and redo act on the last move.
    const Step steps[] {
        { juce::KeyPress (']', cmd, ']'), "ACBDE" },
        { juce::KeyPress (']', cmdShift, '}'), "ACDEB" },
        { juce::KeyPress ('[', cmd, '['), "ACDBE" },
        { juce::KeyPress ('[', cmdShift, '{'), "BACDE" },
        { juce::KeyPress ('z', cmd, 'z'), "ACDBE" },
        { juce::KeyPress ('z', cmdShift, 'Z'), "BACDE" },
    };

    // Brackets move the selected B by one place, or all the way with Shift. Undo takes back the
    // last move, from BACDE to ACDBE, and redo repeats it.
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.key.getTextDescription());
        EXPECT_TRUE (canvas.handleEditKey (step.key));
        EXPECT_EQ (order(), step.order);
    }

    // Backspace with a modifier is not a removal.
    canvas.selectFrame (canvas.frames[0], {});
    EXPECT_FALSE (canvas.handleEditKey (juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_EQ (canvas.frames.size(), 5);
    EXPECT_TRUE (canvas.handleEditKey (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (order(), "ACDE");
    // The removal cleared the selection, so a frame has to be picked again before the next key can
    // delete anything.
    canvas.selectFrame (canvas.frames[0], {});
    EXPECT_TRUE (canvas.handleEditKey (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (order(), "CDE");
    // An unknown key is refused even in edit mode.
    EXPECT_FALSE (canvas.handleEditKey (juce::KeyPress ('q', cmd, 'q')));
}

TEST_F (WidgetCanvasTest, HostListsSiblingsAndFindsByUid)
{
    auto* a = add ("meter", 1, 2);
    add ("other");
    auto* c = add ("meter", 5, 3);

    const auto siblings = canvas.widgetsOfType ("meter");
    ASSERT_EQ (siblings.size(), 2u);
    EXPECT_EQ (siblings[0].widget, a->widget.get());
    EXPECT_EQ (siblings[0].uid, a->widget->uid);
    EXPECT_EQ (siblings[0].gx, 1.0f);
    EXPECT_EQ (siblings[1].widget, c->widget.get());
    EXPECT_EQ (siblings[1].gy, 3.0f);
    // Types are compared with their case.
    EXPECT_TRUE (canvas.widgetsOfType ("Meter").empty());

    EXPECT_EQ (canvas.widgetByUid (c->widget->uid), c->widget.get());
    // An empty uid means no widget, so it must not match anything.
    EXPECT_EQ (canvas.widgetByUid (""), nullptr);
    EXPECT_EQ (canvas.widgetByUid ("missing"), nullptr);

    c->gx = 9;
    // The new column is only a number until here. A widget asks through its host, and the canvas
    // lays out again, tells the owner and saves: column 9 lands at x 900.
    a->widget->host->refreshLayout();
    EXPECT_EQ (c->getX(), 900);
    EXPECT_EQ (owner.layoutChanges, 1);
    EXPECT_TRUE (WidgetCanvas::layoutFile().loadFileAsString().contains ("gx=\"9"));
}

TEST_F (WidgetCanvasTest, WidgetCallbacksReachTheOwner)
{
    auto* frame = add ("chordName");
    auto& widget = testWidget (frame);
    widget.fontFamily = "IBM Plex Sans";
    widget.glowMode = 1;
    widget.glowAmount = 1.5f;
    widget.noteNames = 2;
    widget.setAccentOverride ("FF22C55E");

    widget.onGlobalKeyChanged (7);
    EXPECT_EQ (owner.globalKeys, std::vector<int> ({ 7 }));

    juce::XmlElement settings ("Widget");
    settings.setAttribute ("label", "mine");
    // The widget fills in its own settings. The canvas adds those common to all widgets, such as
    // font, glow and accent, to a copy and passes that on with the type.
    widget.onSaveAsDefaults (settings);
    EXPECT_EQ (owner.defaultsType, "chordName");
    ASSERT_NE (owner.defaults, nullptr);
    EXPECT_EQ (owner.defaults->getStringAttribute ("label"), "mine");
    EXPECT_EQ (owner.defaults->getStringAttribute ("font"), "IBM Plex Sans");
    EXPECT_EQ (owner.defaults->getIntAttribute ("glowMode"), 1);
    EXPECT_EQ (owner.defaults->getDoubleAttribute ("glowAmount"), 1.5);
    EXPECT_EQ (owner.defaults->getIntAttribute ("noteNames"), 2);
    EXPECT_EQ (owner.defaults->getStringAttribute ("accentPaint"), "FF22C55E");
    // The label copied from the widget keeps position 0 and the common settings follow after it.
    EXPECT_EQ (owner.defaults->getAttributeName (1), "font");
    EXPECT_FALSE (settings.hasAttribute ("font")) << "the widget's element is copied, not changed";

    // An owner without callbacks is simply not told.
    canvas.onGlobalKeyChanged = nullptr;
    canvas.onZirovUzielRequest = nullptr;
    // The canvas has to check its callbacks at the time of the call: calling an empty
    // std::function would throw.
    widget.onGlobalKeyChanged (3);
    widget.onZirovUzielRequest ({});
    // Still the one entry from before, so the 3 reached nobody.
    EXPECT_EQ (owner.globalKeys.size(), 1u);
}

TEST_F (WidgetCanvasTest, LayoutRoundTripsWidgetsAndClampsTheGrid)
{
    auto* frame = add ("chordName", 3, 0.5f, 6, 2);
    auto& widget = testWidget (frame);
    widget.label = "kept";
    widget.glowMode = 0;
    widget.glowAmount = 0.25f;
    widget.noteNames = 1;
    widget.setAccentOverride ("FF3B82F6");
    const auto uid = widget.uid;

    const auto layout = canvas.buildLayoutXml (false);
    // A widget the factory cannot make has to be skipped without stopping the rest of the layout
    // from loading.
    layout->createNewChildElement ("Widget")->setAttribute ("type", "nope");
    // Both grid sizes lie outside their limits: 1 column is raised to 2 and 100 rows are lowered
    // to 32.
    layout->setAttribute ("cols", 1);
    layout->setAttribute ("rows", 100);

    WidgetCanvas other (testFactory(), testTypes());
    other.setSize (1200, 800);
    other.applyLayoutXml (*layout, false);

    ASSERT_EQ (other.frames.size(), 1);
    auto& copy = testWidget (other.frames[0]);
    // Loading keeps the stored uid instead of making a new one, since width followers find their
    // leader by it.
    EXPECT_EQ (copy.uid, uid);
    EXPECT_EQ (copy.label, "kept");
    EXPECT_EQ (copy.glowMode, 0);
    EXPECT_EQ (copy.glowAmount, 0.25f);
    EXPECT_EQ (copy.noteNames, 1);
    EXPECT_EQ (copy.accentPaint.colour, 0xFF3B82F6u);
    EXPECT_EQ (other.frames[0]->gy, 0.5f);
    EXPECT_EQ (other.cols, 2);
    EXPECT_EQ (other.rows, 32);
}
