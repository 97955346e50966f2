/*
 * Drives a widget's frame and its canvas with hand-made mouse events and checks what is moved,
 * resized, selected or reported. The fixture replaces the frame's callbacks with ones that count
 * calls or store their arguments, so a test can read the frame's decisions from plain members. One
 * drag test builds a fresh frame instead, to follow the canvas's own callbacks through grid
 * rounding, undo snapshots and the owner's notices. The last two tests use a canvas of their own
 * for the long press that starts edit mode, first on a substituted clock and then on the running
 * message loop.
 */
#include "CanvasTestSupport.h"

#include "canvas/FrameGeometry.h"
#include "support/TestWait.h"

namespace
{
/** A frame on a canvas in edit mode, with every frame callback recorded. */
class WidgetFrameTest : public ::testing::Test
{
protected:
    // Edit mode is on before each test body runs, so a test of the other mode has to switch it off
    // itself.
    WidgetFrameTest()
    {
        // At this size a cell is 100 px, and the tests' pixel numbers rest on that: x = 144 is
        // stored as gx 1.44.
        canvas.setSize (1200, 800);
        frame = canvas.frameOf (canvas.addWidget ("chordName", 1, 1, 1, 1, {})); // 100 x 100 at (100, 100)
        canvas.setEditMode (true);

        frame->onPressed = [this] (WidgetFrame*, const juce::ModifierKeys& mods)
        {
            presses.push_back (mods);
            // The press is still handed on to the canvas, because the control-click test reads the
            // selection that follows from it.
            canvas.selectFrame (frame, mods);
        };
        frame->onDragging = [this] (WidgetFrame*)
        { ++drags; };
        frame->onDragEnd = [this] (WidgetFrame*)
        { ++dragEnds; };
        frame->onClicked = [this] (WidgetFrame*)
        { ++clicks; };
        frame->onContextMenu = [this] (WidgetFrame*, juce::Point<int> p)
        { menus.push_back (p); };
        frame->onBringBack = [this] (WidgetFrame*)
        { ++bringBacks; };
    }

    /** Press at `at`, drag by `travel`, release. */
    void pressDragRelease (juce::Point<float> at, juce::Point<float> travel, juce::ModifierKeys mods = leftButton)
    {
        // The handlers are called directly, without a window or an event queue. Each event carries
        // the press position next to its own, and the release has no button left in its modifiers.
        frame->mouseDown (mouseEvent (*frame, at, mods, at));
        // With zero travel no drag event is sent and the release is marked as not dragged, which
        // is the case the frame has to report as a click.
        if (travel != juce::Point<float>())
            frame->mouseDrag (mouseEvent (*frame, at + travel, mods, at, 1, true));
        frame->mouseUp (mouseEvent (*frame, at + travel, juce::ModifierKeys(), at, 1, travel != juce::Point<float>()));
    }

    WidgetCanvas canvas { testFactory(), testTypes() };
    // Points at a frame held in canvas.frames, so it has to be fetched again once that list is
    // cleared.
    WidgetFrame* frame = nullptr;
    std::vector<juce::ModifierKeys> presses;
    std::vector<juce::Point<int>> menus;
    int drags = 0, dragEnds = 0, clicks = 0, bringBacks = 0;
};
} // namespace

// Pins the border between resizing and moving to the pixel: on a frame 100 px wide, x = 8 and x =
// 92 take an edge, while 9 and 91 move the whole frame. dragEdges is read after the release, so it
// must keep its value until then.
TEST_F (WidgetFrameTest, PressNearTheLeftEdgeResizesAndFurtherInMoves)
{
    // A travel of 200 would carry the left edge from 100 to 300, past the right edge at 200. It
    // stops at 180 instead, which leaves a width of 20.
    pressDragRelease ({ 8, 50 }, { 200, 0 });
    EXPECT_EQ (frame->dragEdges, FrameGeometry::leftEdge);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (180, 100, 20, 100)) << "the right edge stays at 200";
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (dragEnds, 1);

    // The bounds are put back before each case, since the right-hand border is measured from the
    // current width and the expected values start from 100.
    frame->setBounds (100, 100, 100, 100);
    // One pixel further in, the drag applies to both axes: 100 + 30 and 100 + 12, with the size
    // unchanged.
    pressDragRelease ({ 9, 50 }, { 30, 12 });
    EXPECT_EQ (frame->dragEdges, 0);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (130, 112, 100, 100));

    frame->setBounds (100, 100, 100, 100);
    pressDragRelease ({ 92, 50 }, { 25, 0 });
    EXPECT_EQ (frame->dragEdges, FrameGeometry::rightEdge);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (100, 100, 125, 100));

    frame->setBounds (100, 100, 100, 100);
    pressDragRelease ({ 91, 50 }, { 25, 0 });
    EXPECT_EQ (frame->dragEdges, 0);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (125, 100, 100, 100));
    // None of the four drags may end as a click as well.
    EXPECT_EQ (clicks, 0);
}

// A press and release on the same spot gives one click and no drag callbacks. The undo stack stays
// empty, which also shows that adding the widget and entering edit mode in the fixture took no
// snapshot.
TEST_F (WidgetFrameTest, ReleaseWithoutMovementIsAClick)
{
    pressDragRelease ({ 50, 50 }, {});
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (dragEnds, 0);
    EXPECT_EQ (drags, 0);
    EXPECT_TRUE (canvas.undoStack.empty());
}

// JUCE counts Ctrl with the left button as a popup click on macOS, so a frame that relied on that
// test would open its menu here instead of selecting. The press must arrive with its Ctrl flag
// intact.
TEST_F (WidgetFrameTest, ControlClickSelectsWhileTheRightButtonOpensTheMenu)
{
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    pressDragRelease ({ 50, 50 }, {}, ctrlLeft);
    ASSERT_EQ (presses.size(), 1u);
    EXPECT_TRUE (presses[0].isCtrlDown());
    EXPECT_TRUE (menus.empty());
    EXPECT_TRUE (frame->selected);

    // The menu opens on the press, without waiting for a release. The frame stands at (100, 100),
    // so (30, 40) inside it becomes (130, 140).
    frame->mouseDown (mouseEvent (*frame, { 30, 40 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), { 30, 40 }));
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0], juce::Point<int> (130, 140)) << "in the canvas's coordinates";
    // Still the one press from the control-click: a right press goes to the menu callback alone.
    EXPECT_EQ (presses.size(), 1u);
}

// With edit mode off, a left press and release on the widget leave the frame's press and click
// callbacks silent, while a right press still opens the menu.
TEST_F (WidgetFrameTest, OutsideEditModeTheFrameOnlyOffersItsMenu)
{
    canvas.setEditMode (false);
    auto& widget = *frame->widget;

    // Events on the widget reach the frame as its listener.
    frame->mouseDown (mouseEvent (widget, { 10, 10 }, leftButton, { 10, 10 }));
    frame->mouseUp (mouseEvent (widget, { 10, 10 }, {}, { 10, 10 }));
    EXPECT_TRUE (presses.empty());
    EXPECT_EQ (clicks, 0);

    // The position is relative to the widget this time and still has to come out in canvas
    // coordinates: 100 + 10 on both axes.
    frame->mouseDown (mouseEvent (widget, { 10, 10 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), { 10, 10 }));
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0], juce::Point<int> (110, 110));
}

// A frame whose widget is popped out takes no part in dragging or selecting, even in edit mode.
// Double click, right press and the button keep working.
TEST_F (WidgetFrameTest, PoppedOutPlaceholderIgnoresGesturesButBringsBack)
{
    // The flag is set directly, so resized() is called by hand to lay the frame out for its new
    // state.
    frame->poppedOut = true;
    frame->resized();
    const auto bounds = frame->getBounds();

    // One press on the left border and one in the middle, so that both resizing and moving are
    // tried.
    pressDragRelease ({ 8, 50 }, { 40, 0 });
    pressDragRelease ({ 50, 50 }, { 40, 0 });
    EXPECT_EQ (frame->getBounds(), bounds);
    EXPECT_TRUE (presses.empty());
    EXPECT_EQ (drags + dragEnds + clicks, 0);

    frame->mouseDoubleClick (mouseEvent (*frame, { 50, 50 }, leftButton, { 50, 50 }, 2));
    EXPECT_EQ (bringBacks, 1);
    frame->mouseDown (mouseEvent (*frame, { 5, 5 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), { 5, 5 }));
    EXPECT_EQ (menus.size(), 1u);

    frame->popBackButton.onClick();
    EXPECT_EQ (bringBacks, 2);

    // The button is centred across, (300 - 150) / 2 = 75, and starts 8 px below the middle of the
    // 200 px height.
    frame->setSize (300, 200);
    EXPECT_EQ (frame->popBackButton.getBounds(), juce::Rectangle<int> (75, 108, 150, 30));
}

// Follows a settings request from the frame through onGearClicked to the owner, once by double
// click and once by the gear button.
TEST_F (WidgetFrameTest, DoubleClickAndGearOpenSettingsThroughTheCanvas)
{
    FakeOwner owner (canvas);
    frame->onOpenSettings = [this] (WidgetFrame* f)
    { canvas.onGearClicked (f->widget.get(), f->type, f->widget->fontFamily); };

    frame->mouseDoubleClick (mouseEvent (*frame, { 50, 50 }, leftButton, { 50, 50 }, 2));
    EXPECT_EQ (owner.gearWidget, frame->widget.get());

    // Cleared between the steps, as the pointer left by the previous one would satisfy the next
    // check by itself.
    owner.gearWidget = nullptr;
    frame->gearButton.onClick();
    EXPECT_EQ (owner.gearWidget, frame->widget.get());

    owner.gearWidget = nullptr;
    canvas.setEditMode (false);
    frame->mouseDoubleClick (mouseEvent (*frame, { 50, 50 }, leftButton, { 50, 50 }, 2));
    EXPECT_EQ (owner.gearWidget, nullptr);
}

// The cursor follows the same 8 px border as the drag, so the user sees beforehand what a press
// will do.
TEST_F (WidgetFrameTest, HoverCursorShowsTheEdges)
{
    struct Case
    {
        juce::Point<float> at;
        juce::MouseCursor cursor;
    };

    // (2, 2) lies within 8 px of two edges and gives the corner cursor; 95 is past the limit of 92
    // for the right or bottom edge.
    const Case cases[] {
        { { 2, 2 }, juce::MouseCursor::TopLeftCornerResizeCursor },
        { { 95, 50 }, juce::MouseCursor::LeftRightResizeCursor },
        { { 50, 95 }, juce::MouseCursor::UpDownResizeCursor },
        { { 50, 50 }, juce::MouseCursor::DraggingHandCursor },
    };

    for (const auto& c : cases)
    {
        frame->mouseMove (mouseEvent (*frame, c.at, {}, c.at));
        EXPECT_EQ (frame->getMouseCursor(), c.cursor);
    }

    frame->mouseEnter (mouseEvent (*frame, { 50, 50 }, {}, { 50, 50 }));
    EXPECT_TRUE (frame->hovered);
    // Leaving resets the cursor too, not just the hover flag.
    frame->mouseExit (mouseEvent (*frame, { 50, 50 }, {}, { 50, 50 }));
    EXPECT_FALSE (frame->hovered);
    EXPECT_EQ (frame->getMouseCursor(), juce::MouseCursor::NormalCursor);

    canvas.setEditMode (false);
    frame->mouseMove (mouseEvent (*frame, { 2, 2 }, {}, { 2, 2 }));
    EXPECT_EQ (frame->getMouseCursor(), juce::MouseCursor::NormalCursor);
}

// One finished drag must store the new cells, take one undo snapshot and tell the owner once,
// however the position was rounded.
TEST_F (WidgetFrameTest, ReleaseAfterADragStoresCellsAndOneSnapshot)
{
    FakeOwner owner (canvas);

    // A fresh frame, with the canvas's own callbacks rather than the recording ones.
    canvas.frames.clear();
    canvas.selection.clear();
    // The recording callbacks went with the old frame; a drag end on that one would never have
    // reached the canvas.
    frame = canvas.frameOf (canvas.addWidget ("chordName", 1, 1, 1, 1, {}));
    canvas.setEditMode (true);
    canvas.gridPx = 24;

    // Moved by 37 px: 137 lands on the 24 px grid at 144.
    frame->mouseDown (mouseEvent (*frame, { 50, 50 }, leftButton, { 50, 50 }));
    frame->mouseDrag (mouseEvent (*frame, { 87, 50 }, leftButton, { 50, 50 }, 1, true));
    frame->mouseUp (mouseEvent (*frame, { 87, 50 }, {}, { 50, 50 }, 1, true));

    // 137 / 24 is about 5.7, which rounds to 6 steps or 144 px; at 100 px a cell that is 1.44.
    EXPECT_NEAR (frame->gx, 1.44f, 1e-5);
    EXPECT_EQ (frame->getX(), 144);
    EXPECT_EQ (canvas.undoStack.size(), 1u);
    EXPECT_EQ (owner.layoutChanges, 1);

    // Ctrl held: no grid rounding, fractional cells.
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    frame->mouseDown (mouseEvent (*frame, { 50, 50 }, leftButton, { 50, 50 }));
    // Ctrl is set on the drag event alone, neither on the press nor on the release. From 144 the
    // frame goes to 145, or 1.45 cells; with rounding it would have fallen back to 144, so the
    // single pixel shows that the grid was left out.
    frame->mouseDrag (mouseEvent (*frame, { 51, 50 }, ctrlLeft, { 50, 50 }, 1, true));
    frame->mouseUp (mouseEvent (*frame, { 51, 50 }, {}, { 50, 50 }, 1, true));
    EXPECT_NEAR (frame->gx, 1.45f, 1e-5);
    EXPECT_EQ (canvas.undoStack.size(), 2u);
}

// The press is timed on the canvas's clock: edit mode comes at 550 ms held, not a moment before.
TEST (WidgetCanvasMouse, ALongPressTakes550MsOnTheCanvasClock)
{
    WidgetCanvas canvas (testFactory(), testTypes());
    FakeOwner owner (canvas);
    canvas.setSize (600, 400);
    double nowMs = 10000.0;
    // The canvas reads the time through this function, so a case can let 1200 ms pass without
    // waiting.
    canvas.highResMs = [&nowMs]
    { return nowMs; };

    struct Case
    {
        double heldMs;
        bool editing;
    };
    // 549 and 550 stand on either side of the limit.
    const Case cases[] { { 0.0, false }, { 549.0, false }, { 550.0, true }, { 1200.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.heldMs);
        // A case that reached edit mode would leave it on for the next one. The clock is not
        // reset, so the time held has to be counted from each press.
        canvas.setEditMode (false);
        canvas.mouseDown (mouseEvent (canvas, { 10, 10 }, leftButton, { 10, 10 }));
        nowMs += c.heldMs;
        // Called directly in place of the timer, so the result depends on nowMs and not on real
        // time.
        canvas.checkLongPress();
        EXPECT_EQ (canvas.editMode, c.editing);
        EXPECT_EQ (canvas.longPressArmed, ! c.editing) << "a press not yet long enough stays armed";
        // Ends the press, so that one still armed does not run on into the next case.
        canvas.mouseUp (mouseEvent (canvas, { 10, 10 }, {}, { 10, 10 }));
    }
}

// Runs the long press on the real timer, with the message loop pumped so that it can fire.
TEST (WidgetCanvasMouse, LongPressOnTheEmptyCanvasEntersEditMode)
{
    WidgetCanvas canvas (testFactory(), testTypes());
    FakeOwner owner (canvas);
    canvas.setSize (600, 400);

    // Moving before the timer fires cancels the press.
    canvas.mouseDown (mouseEvent (canvas, { 10, 10 }, leftButton, { 10, 10 }));
    canvas.mouseDrag (mouseEvent (canvas, { 30, 10 }, leftButton, { 10, 10 }, 1, true));
    // 800 ms is longer than the 550 ms a press needs, so a press that was not cancelled would have
    // shown by then.
    EXPECT_FALSE (pumpMessagesUntil ([&]
                                     { return canvas.editMode; },
                                     800));

    // So does releasing.
    canvas.mouseDown (mouseEvent (canvas, { 10, 10 }, leftButton, { 10, 10 }));
    canvas.mouseUp (mouseEvent (canvas, { 10, 10 }, {}, { 10, 10 }));
    EXPECT_FALSE (pumpMessagesUntil ([&]
                                     { return canvas.editMode; },
                                     800));

    canvas.mouseDown (mouseEvent (canvas, { 10, 10 }, leftButton, { 10, 10 }));
    // The wait ends as soon as edit mode comes on; 3000 ms is just the upper limit for a slow
    // machine.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return canvas.editMode; },
                                    3000));
    // A single entry: the two cancelled presses told the owner nothing.
    EXPECT_EQ (owner.editModes, std::vector<bool> ({ true }));
    EXPECT_FALSE (canvas.longPressArmed);

    // In edit mode a press on the empty canvas clears the selection.
    auto* widget = canvas.addWidget ("a", 0, 0, 2, 1, {});
    canvas.selectFrame (canvas.frameOf (widget), {});
    canvas.mouseDown (mouseEvent (canvas, { 500, 300 }, leftButton, { 500, 300 }));
    EXPECT_TRUE (canvas.selection.isEmpty());
    EXPECT_EQ (owner.selectedWidget, nullptr);
    // Edit mode is already on, so the press has nothing to wait for and must not arm the timer.
    EXPECT_FALSE (canvas.longPressArmed);
}
