/*
 * Tests how a canvas moves a widget out of its frame into a desktop window and back, and what the
 * frame menu offers and does. The canvas tests start from the same three overlapping frames, pop
 * some out or choose menu items, then check frame, window and selection against each other.
 * Closing takes two steps: the close button only posts a message, so a test must let the message
 * queue run before it expects the window to be gone. Removing frames or loading a layout closes
 * the windows without that wait.
 */
#include "CanvasTestSupport.h"

#include "canvas/FrameGeometry.h"
#include "support/Openbox.h"
#include "support/TestWait.h"
#include "support/WindowMapWatch.h"

TEST (WidgetPopOut, ContentSizeAddsTheMarginsWithinTheScreenLimits)
{
    struct Case
    {
        int w, h;
        // Without an area there is no upper limit, only the margins: 1600 x 900 becomes 1616 x
        // 916.
        std::optional<juce::Rectangle<int>> area;
        juce::Point<int> size;
    };

    const juce::Rectangle<int> laptop { 0, 25, 1440, 875 };
    // The content is the widget plus 16 each way, so 400 x 300 gives 416 x 316. 60 x 40 gives 76 x
    // 56, which is raised to the minimum of 200 x 120. On the 100 x 100 area the limits would be
    // 92 x 85, yet 200 x 120 is still expected: the minimum wins over the screen limit.
    const Case cases[] {
        { 400, 300, laptop, { 416, 316 } },
        { 60, 40, laptop, { 200, 120 } },
        { 1600, 300, laptop, { 1325, 316 } }, // 0.92 x 1440 = 1324.8
        { 300, 900, laptop, { 316, 744 } },   // 0.85 x 875 = 743.75
        { 1600, 900, std::nullopt, { 1616, 916 } },
        { 0, 0, juce::Rectangle<int> (0, 0, 100, 100), { 200, 120 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ (WidgetPopOut::contentSize (c.w, c.h, c.area), c.size);
    }
}

namespace
{
class PopOutCanvas : public ::testing::Test
{
protected:
    PopOutCanvas()
    {
        canvas.setSize (1200, 800);
        // Edit mode decides who takes the clicks once a widget is docked again, which the closing
        // test checks.
        canvas.setEditMode (true);
        // All three get the same position and size, so they lie exactly on top of each other. The
        // array runs from bottom to top: A is frames[0], B is frames[1] and C is frames[2].
        for (const auto* type : { "A", "B", "C" })
            canvas.addWidget (type, 1, 1, 4, 3, {});
    }

    // Folds id and enabled state into one number so that a whole menu compares as a list: a
    // disabled item 4 becomes -4. An id of 0 reads the same either way.
    std::vector<int> ids (const std::vector<FrameMenu::Item>& items) const
    {
        std::vector<int> list;
        for (const auto& item : items)
            list.push_back (item.enabled ? item.id : -item.id);
        return list;
    }

    LookContext look; // outlives the canvas, as the window's does
    // Held by pointer so that a test can delete the canvas before the fixture ends. After
    // owned.reset() the reference below must not be used. Members are destroyed in reverse order,
    // so look has to stay declared above this.
    std::unique_ptr<WidgetCanvas> owned = std::make_unique<WidgetCanvas> (testFactory(), testTypes());
    WidgetCanvas& canvas = *owned;
    FakeOwner owner { canvas };
};
} // namespace

TEST_F (PopOutCanvas, PoppingOutMovesTheWidgetIntoAWindowAndOutOfTheSelection)
{
    // Both pointers are taken before popping out, because the widget then changes parent while the
    // frame stays on the canvas.
    auto* frame = canvas.frames[1];
    auto* widget = frame->widget.get();
    canvas.selectAll();
    canvas.popOutFrame (frame);

    ASSERT_EQ (canvas.popOuts.size(), 1);
    auto* window = canvas.popOuts[0];
    EXPECT_EQ (frame->popOut, window);
    EXPECT_TRUE (frame->poppedOut);
    EXPECT_TRUE (frame->popBackButton.isVisible());
    EXPECT_FALSE (canvas.selection.contains (frame));
    // Three frames were selected and only the popped-out one left the selection.
    EXPECT_EQ (canvas.selection.size(), 2);
    EXPECT_EQ (window->getName(), frame->title);
    EXPECT_EQ (widget->getParentComponent(), &window->holder);
    // The 16 is a margin of 8 on each side, which is why the widget sits at (8, 8) and keeps the
    // size of its frame.
    EXPECT_EQ (window->holder.getWidth(), frame->getWidth() + 16);
    EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (8, 8, frame->getWidth(), frame->getHeight()));
    EXPECT_TRUE (window->isVisible());

    canvas.popOutFrame (frame);
    EXPECT_EQ (canvas.popOuts.size(), 1) << "popping out twice does nothing";
}

namespace
{
/** The user sees the window once, already where it is placed: never a small window in a corner
    first. Its title bar is the desktop's, and changing that on the desktop shows a window at once. */
void expectShownOnceWherePlaced (WidgetCanvas& canvas)
{
    // The watch has to exist before the pop-out, or the first showing of the window would go
    // unseen.
    WindowMapWatch watch;
    ASSERT_TRUE (watch.watching());
    canvas.popOutFrame (canvas.frames[1]);
    ASSERT_EQ (canvas.popOuts.size(), 1);
    auto& window = *canvas.popOuts[0];
    ASSERT_TRUE (window.isUsingNativeTitleBar());
    const auto placed = window.getScreenBounds();

    // The list must hold exactly one entry. A second showing, or a first one at other bounds,
    // makes it differ.
    EXPECT_EQ (watch.seenOnceShown (window), (std::vector<WindowMapWatch::Seen> { { WindowMapWatch::windowOf (window), placed } }));
}

using PopOutCanvasUnderAWindowManager = UnderAWindowManagerOf<PopOutCanvas>;
} // namespace

TEST_F (PopOutCanvas, ThePoppedOutWindowIsFirstShownWhereItIsPlaced)
{
    expectShownOnceWherePlaced (canvas);
}

TEST_F (PopOutCanvasUnderAWindowManager, ThePoppedOutWindowIsFirstShownWhereItIsPlaced)
{
    expectShownOnceWherePlaced (canvas);
}

TEST_F (PopOutCanvas, WidgetsReadTheCanvasesLookContextOnItAndPoppedOut)
{
    auto* frame = canvas.frames[1];
    auto* widget = frame->widget.get();
    // Addresses are compared, not values, so an equal copy of the context would not pass.
    EXPECT_EQ (&LookContext::of (*widget), &LookContext::defaults()) << "until the owner sets one";

    look.setNoteNameStyle (2);
    canvas.setLookContext (look);
    EXPECT_EQ (&LookContext::of (*widget), &look);
    EXPECT_EQ (widget->namingStyle(), 2);

    // The widget now hangs beneath the window's holder instead of its frame, and the lookup must
    // still end at the same object from there.
    canvas.popOutFrame (frame);
    ASSERT_EQ (widget->getParentComponent(), &canvas.popOuts[0]->holder);
    EXPECT_EQ (&LookContext::of (*widget), &look);
    EXPECT_EQ (widget->namingStyle(), 2);
}

TEST_F (PopOutCanvas, ClosingTheWindowBringsTheWidgetBackBeneathTheButtons)
{
    auto* frame = canvas.frames[0];
    canvas.popOutFrame (frame);
    canvas.popOuts[0]->closeButtonPressed();
    EXPECT_EQ (canvas.popOuts.size(), 1) << "deleted only after the close event returned";

    // The posted close runs only while messages are pumped. Everything checked below depends on it
    // having finished.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return canvas.popOuts.isEmpty(); }));
    EXPECT_FALSE (frame->poppedOut);
    EXPECT_EQ (frame->popOut, nullptr);
    EXPECT_FALSE (frame->popBackButton.isVisible());
    EXPECT_EQ (frame->widget->getParentComponent(), frame);
    // Index 0 is the rearmost child in JUCE, so the frame's buttons stay above the widget and can
    // be reached.
    EXPECT_EQ (frame->getIndexOfChildComponent (frame->widget.get()), 0);
    EXPECT_EQ (frame->widget->getBounds(), FrameGeometry::widgetBounds (frame->getWidth(), frame->getHeight(), true));
    // Both start as true so that the false expected below can only come from the call.
    bool clicks = true, childClicks = true;
    frame->widget->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "in edit mode the frame takes the clicks again";
    EXPECT_FALSE (frame->selected);

    canvas.bringBackFrame (frame);
    EXPECT_EQ (frame->widget->getParentComponent(), frame) << "bringing back a docked frame does nothing";
}

TEST_F (PopOutCanvas, RemovingAPoppedOutFrameClosesItsWindowFirst)
{
    // Select all takes popped-out frames too; the window must not outlive its widget.
    canvas.popOutFrame (canvas.frames[2]);
    canvas.popOutFrame (canvas.frames[0]);
    // C was popped out first, so this is C's window. Its close is still pending when the removal
    // deletes it.
    auto* stale = canvas.popOuts[0];
    stale->closeButtonPressed(); // its close callback is already posted
    canvas.selectAll();
    canvas.removeSelected();

    // The next frame paints every window still open: a window left pointing at its deleted
    // widget would read freed memory here.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
            window->createComponentSnapshot (window->getLocalBounds());

    EXPECT_TRUE (canvas.frames.isEmpty());
    EXPECT_TRUE (canvas.popOuts.isEmpty());
    // Now the posted close runs, after its window and frame are gone, and must find nothing to act
    // on.
    EXPECT_TRUE (runPostedMessages());
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

TEST_F (PopOutCanvas, LoadingALayoutClosesEveryWindowFirst)
{
    canvas.popOutFrame (canvas.frames[0]);
    canvas.popOutFrame (canvas.frames[1]);
    const auto layout = canvas.buildLayoutXml (false);
    // Counts the Widget elements of the layout: A and B are popped out, C is docked, and all three
    // must be there.
    int widgets = 0;
    for (const auto* child : layout->getChildWithTagNameIterator ("Widget"))
        widgets += child != nullptr ? 1 : 0;
    EXPECT_EQ (widgets, 3) << "popped-out frames stay in the layout";

    // Applied while two windows are still open, so loading has to close them itself.
    canvas.applyLayoutXml (*layout, false);
    EXPECT_TRUE (canvas.popOuts.isEmpty());
    for (auto* frame : canvas.frames)
        EXPECT_FALSE (frame->poppedOut);

    // This index relies on the layout having brought back three frames. The default layout must
    // close an open window just as a loaded one does.
    canvas.popOutFrame (canvas.frames[2]);
    canvas.loadDefaultLayout();
    EXPECT_TRUE (canvas.popOuts.isEmpty());
}

TEST_F (PopOutCanvas, ACloseAfterTheCanvasIsGoneDoesNothing)
{
    canvas.popOutFrame (canvas.frames[0]);
    canvas.popOuts[0]->closeButtonPressed();
    // Deletes the canvas between the posting of the close and its delivery. The callback that runs
    // next must not touch the canvas or the window.
    owned.reset();
    EXPECT_TRUE (runPostedMessages());
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

TEST_F (PopOutCanvas, FrameMenuItemsAndTheirEnabledStates)
{
    // A top (C), a middle (B) and a bottom (A) frame; negative ids are disabled items.
    const juce::Point<int> point { 150, 150 };
    // Items 2 and 3 are disabled for the top frame and 4 and 5 for the bottom one, since neither
    // can move further that way. The middle frame has them all enabled.
    EXPECT_EQ (ids (canvas.frameMenu (canvas.frames[2], point).items), (std::vector<int> { 1, 0, -2, -3, 4, 5 }));
    EXPECT_EQ (ids (canvas.frameMenu (canvas.frames[1], point).items), (std::vector<int> { 1, 0, 2, 3, 4, 5 }));
    EXPECT_EQ (ids (canvas.frameMenu (canvas.frames[0], point).items), (std::vector<int> { 1, 0, 2, 3, -4, -5 }));

    canvas.popOutFrame (canvas.frames[0]);
    EXPECT_EQ (canvas.frameMenu (canvas.frames[0], point).items[0].text, "Bring back to canvas");
    EXPECT_EQ (canvas.frameMenu (canvas.frames[1], point).items[0].text, "Pop out to window");

    // Takes out B and C, then docks A, which was still popped out. With no other frame to be
    // ordered against, only item 1 remains.
    canvas.frames.removeRange (1, 2);
    canvas.bringAllBack();
    const auto single = canvas.frameMenu (canvas.frames[0], point);
    EXPECT_EQ (ids (single.items), (std::vector<int> { 1 }));
    EXPECT_TRUE (single.behind.empty());
}

TEST_F (PopOutCanvas, SelectBehindListsTheOthersUnderThePointUpperFirst)
{
    canvas.frames[0]->title = "Lower";
    canvas.frames[1]->title = "Upper";
    auto* top = canvas.frames[2];

    // The frames span 100..500 x 100..400: the right and bottom edges are outside.
    const auto menu = canvas.frameMenu (top, { 150, 150 });
    ASSERT_EQ (menu.behind.size(), 2u);
    EXPECT_EQ (menu.behind[0].text, "Upper");
    // Ids of the frames behind count up from 100 in list order, so Upper is 100 and Lower is 101.
    EXPECT_EQ (menu.behind[0].id, 100);
    EXPECT_EQ (menu.behind[1].text, "Lower");
    EXPECT_TRUE (canvas.frameMenu (top, { 500, 150 }).behind.empty());
    EXPECT_EQ (canvas.frameMenu (top, { 100, 100 }).behind.size(), 2u);

    // 101 - 100 = 1 picks the second entry, Lower, which is frames[0].
    canvas.frameMenuChosen (top, { 150, 150 }, 101);
    ASSERT_EQ (canvas.selection.size(), 1);
    EXPECT_EQ (canvas.selection[0], canvas.frames[0]);

    // Once the frames moved, an id past the ones there are selects nothing.
    canvas.frames[1]->setTopLeftPosition (600, 500);
    // With B moved away only A lies behind the point, as id 100. The choice is matched against the
    // frames there now, so 101 has no entry and the selection stays as it was.
    canvas.frameMenuChosen (top, { 150, 150 }, 101);
    EXPECT_EQ (canvas.selection[0], canvas.frames[0]);
}

TEST_F (PopOutCanvas, FrameMenuResultsActOnlyOnFramesStillThere)
{
    auto* bottom = canvas.frames[0];
    // The order goes from A, B, C to B, C, A, and sendToBack further down restores it.
    canvas.frameMenuChosen (bottom, {}, FrameMenu::bringToFront);
    EXPECT_EQ (canvas.frames.getLast(), bottom);

    canvas.frameMenuChosen (bottom, {}, FrameMenu::popOutOrBringBack);
    EXPECT_TRUE (bottom->poppedOut);
    canvas.frameMenuChosen (bottom, {}, FrameMenu::popOutOrBringBack);
    EXPECT_FALSE (bottom->poppedOut);

    canvas.frameMenuChosen (bottom, {}, FrameMenu::sendToBack);
    EXPECT_EQ (canvas.frames.getFirst(), bottom);

    // The number of undo steps serves as the witness that the ignored choices below changed
    // nothing.
    const auto undoSteps = canvas.undoStack.size();
    WidgetFrame* gone = canvas.frames[1];
    // The array owns its frames, so this deletes B. From here on the pointer may only be compared
    // with the frames still there, never followed.
    canvas.frames.removeObject (gone);
    canvas.frameMenuChosen (gone, {}, FrameMenu::bringToFront);
    // 0 is what a JUCE popup menu reports when it is dismissed without a choice, and 42 belongs to
    // no item. Both must be ignored.
    canvas.frameMenuChosen (canvas.frames[0], {}, 0);
    canvas.frameMenuChosen (canvas.frames[0], {}, 42);
    EXPECT_EQ (canvas.undoStack.size(), undoSteps);
    EXPECT_TRUE (canvas.popOuts.isEmpty());

    // The frame's own menu request opens the menu; dismissing it changes nothing.
    canvas.frames[0]->onContextMenu (canvas.frames[0], { 150, 150 });
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu's result arrives as a message, so the queue has to run before the undo steps are
    // compared.
    EXPECT_TRUE (runPostedMessages());
    EXPECT_EQ (canvas.undoStack.size(), undoSteps);
}
