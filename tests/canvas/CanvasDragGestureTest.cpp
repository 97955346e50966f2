/*
 * Plays mouse gestures on a canvas by calling the callbacks of its frames, without real mouse
 * events. A gesture is onPressed, then setBounds and onDragging for each move, then onDragEnd, and
 * the order matters because the moves are measured from the bounds at the press. During the drag
 * the tests read pixel bounds and guides; after the release they read the cell positions, the undo
 * stack and the saved layout file.
 */
#include "CanvasTestSupport.h"

namespace
{
/** A canvas of 100 px cells in edit mode, with grid snapping off unless a test turns it on. */
class CanvasDragGesture : public ::testing::Test
{
protected:
    CanvasDragGesture()
    {
        canvas.setSize (1200, 800);
        canvas.setEditMode (true);
        canvas.snapEnabled = false;
        // A layout file left by an earlier test would defeat the check that a click does not save.
        WidgetCanvas::layoutFile().deleteFile();
    }

    WidgetFrame* add (const juce::String& type, float gx, float gy, float gw = 2, float gh = 1)
    {
        return canvas.frameOf (canvas.addWidget (type, gx, gy, gw, gh, {}));
    }

    /** Press on the frame, move it to each offset from its start in turn, release. */
    void drag (WidgetFrame* frame, std::initializer_list<juce::Point<int>> steps, juce::ModifierKeys mods = {})
    {
        frame->onPressed (frame, mods);
        // Steps are offsets from these bounds and do not add up: { 10, 0 } followed by { 120, 30 }
        // ends 120 px from the start, not 130.
        const auto start = frame->getBounds();

        for (auto step : steps)
        {
            frame->setBounds (start + step);
            // The frame already sits at the raw position when this runs, and the callback may move
            // it again to snap it.
            frame->onDragging (frame);
        }

        frame->onDragEnd (frame);
    }

    WidgetCanvas canvas { testFactory(), testTypes() };
    FakeOwner owner { canvas };
};
} // namespace

TEST_F (CanvasDragGesture, GroupFollowsWhileAligningAndMovesByTheCellDeltaAtRelease)
{
    auto* a = add ("A", 1, 1);
    auto* b = add ("B", 4, 1);
    auto* c = add ("C", 9.5f, 5);
    a->onPressed (a, {});
    b->onPressed (b, juce::ModifierKeys::shiftModifier);
    c->onPressed (c, juce::ModifierKeys::shiftModifier);
    // A plain press on a frame that is already selected keeps the group, as the followers below
    // show, and makes this the frame being dragged.
    a->onPressed (a, {});

    // The group's own frames are no candidates: nothing is near the moved frame.
    a->setBounds (a->getBounds() + juce::Point<int> (53, 27));
    a->onDragging (a);
    // Followers are placed from their own bounds at the press, so repeated moves cannot build up
    // an error.
    EXPECT_EQ (b->getBounds(), b->dragStartBounds + juce::Point<int> (53, 27));
    EXPECT_EQ (c->getBounds(), c->dragStartBounds + juce::Point<int> (53, 27));
    EXPECT_TRUE (canvas.guides.empty());

    a->onDragEnd (a);
    EXPECT_NEAR (a->gx, 1.53f, 1e-5);
    EXPECT_NEAR (a->gy, 1.27f, 1e-5);
    EXPECT_NEAR (b->gx, 4.53f, 1e-5);
    EXPECT_NEAR (b->gy, 1.27f, 1e-5);
    // 9.5 + 0.53 = 10.03 would push a width of 2 past column 12, so it stops at 10 while the
    // others keep the full 0.53.
    EXPECT_EQ (c->gx, 10.0f) << "each follower is kept inside the grid on its own";
    EXPECT_NEAR (c->gy, 5.27f, 1e-5);
    EXPECT_EQ (canvas.undoStack.size(), 1u);
}

TEST_F (CanvasDragGesture, WithGridSnappingTheGroupWaitsForTheReleaseAndLandsOnThePixelGrid)
{
    canvas.snapEnabled = true;
    canvas.gridPx = 24;
    auto* a = add ("A", 1, 1);
    auto* b = add ("B", 4, 1);
    a->onPressed (a, {});
    b->onPressed (b, juce::ModifierKeys::shiftModifier);
    a->onPressed (a, {});
    const auto bStart = b->getBounds();

    // 300 px sits 3 px from nothing on the grid but right on a canvas third: no guide either.
    a->setBounds (a->getBounds().withPosition (397, 137));
    a->onDragging (a);
    // 397 is within 6 px of the third at 400 and would be pulled there if guides were at work;
    // with the grid on, neither the guides nor the grid touch the frame before the release.
    EXPECT_EQ (a->getX(), 397);
    EXPECT_EQ (b->getBounds(), bStart);
    EXPECT_TRUE (canvas.guides.empty());

    a->onDragEnd (a);
    EXPECT_NEAR (a->gx, 4.08f, 1e-5); // 397 / 24 = 16.54 -> 17 steps = 408 px
    EXPECT_NEAR (a->gy, 1.44f, 1e-5); // 137 / 24 = 5.71 -> 6 steps = 144 px
    // The follower moves by the dragged frame's snapped change, 3.08 cells across and 0.44 down,
    // so the 3 cells between the two are kept.
    EXPECT_NEAR (b->gx, 7.08f, 1e-5);
    EXPECT_NEAR (b->gy, 1.44f, 1e-5);
}

TEST_F (CanvasDragGesture, CommandOrControlBypassesGuidesAndTheGrid)
{
    auto* a = add ("A", 1, 1);
    // The flag is set on the frame directly, since the helper presses without modifiers, and it
    // has to hold for both drags below.
    a->snapBypass = true;
    drag (a, { { 297, 37 } });
    EXPECT_NEAR (a->gx, 3.97f, 1e-5) << "no guide pulled it to the third at 400 px";
    EXPECT_NEAR (a->gy, 1.37f, 1e-5);

    canvas.snapEnabled = true;
    // Releasing without a move would still round to the grid if it applied: with steps of 24 px,
    // 397 would become 408.
    drag (a, { { 0, 0 } });
    EXPECT_NEAR (a->gx, 3.97f, 1e-5) << "no pixel grid either";
}

TEST_F (CanvasDragGesture, AligningShowsGuidesWhileDraggingAndClearsThemAtRelease)
{
    auto* a = add ("A", 1, 1);
    a->onPressed (a, {});
    a->setBounds (a->getBounds().withX (404));
    a->onDragging (a);
    EXPECT_EQ (a->getX(), 400);
    // The right edge, at 604, is just as close to the half at 600, yet one guide is shown, the one
    // for the left edge.
    ASSERT_EQ (canvas.guides.size(), 1u);
    EXPECT_EQ (canvas.guides[0].pos, 400.0f);

    a->onDragEnd (a);
    EXPECT_TRUE (canvas.guides.empty());
    EXPECT_EQ (a->gx, 4.0f);

    // Outside edit mode nothing aligns.
    canvas.setEditMode (false);
    a->setBounds (a->getBounds().withX (404));
    a->onDragging (a);
    EXPECT_EQ (a->getX(), 404);
    EXPECT_TRUE (canvas.guides.empty());
}

TEST_F (CanvasDragGesture, OneUndoStepPerGestureAndNoneForAClick)
{
    auto* a = add ("A", 1, 1);

    a->onPressed (a, {});
    a->onClicked (a);
    EXPECT_TRUE (canvas.undoStack.empty());
    EXPECT_FALSE (WidgetCanvas::layoutFile().exists()) << "a click does not save";
    EXPECT_EQ (owner.layoutChanges, 0);

    // Three moves, but one step and one save, because both belong to the release. The last offset
    // alone counts: 100 + 200 = 300 px is column 3.
    drag (a, { { 10, 0 }, { 120, 30 }, { 200, 100 } });
    EXPECT_EQ (canvas.undoStack.size(), 1u);
    EXPECT_TRUE (WidgetCanvas::layoutFile().existsAsFile());
    EXPECT_EQ (owner.layoutChanges, 1);
    EXPECT_EQ (a->gx, 3.0f);

    // Dropped back where it was: the layout did not change, so no step.
    drag (a, { { 50, 0 }, { 0, 0 } });
    EXPECT_EQ (canvas.undoStack.size(), 1u);

    canvas.undo();
    // The frame is looked up again through the canvas, so the check holds whether undo keeps the
    // frame object or builds a new one.
    EXPECT_EQ (canvas.frames[0]->gx, 1.0f);
    EXPECT_EQ (canvas.frames[0]->gy, 1.0f);
}

TEST_F (CanvasDragGesture, NewWidgetsGetDistinctVersion4Uids)
{
    juce::StringArray uids;

    for (int i = 0; i < 64; ++i)
    {
        const auto uid = canvas.addWidget ("A", 0, 0, 1, 1, {})->uid;
        // In the 36-character text form of a UUID the version digit is at index 14, and index 19
        // holds the variant, which is 8, 9, a or b.
        EXPECT_EQ (uid.substring (14, 15), "4") << uid;
        EXPECT_TRUE (juce::String ("89ab").containsChar (uid[19])) << uid;
        // Duplicates are not added, so the final count reaches 64 only if all the ids differ.
        uids.addIfNotAlreadyThere (uid);
    }

    EXPECT_EQ (uids.size(), 64);
}
