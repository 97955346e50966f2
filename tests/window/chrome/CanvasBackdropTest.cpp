/*
 * Checks that a CanvasBackdrop keeps directly below the window it follows, takes over that
 * window's bounds and fills itself with a two-shade tile. The tests call timerCallback by hand and
 * read or reset tickCount, so that the work of a given tick is seen without waiting for a real
 * timer. Stacking is read from the X server, which applies changes in its own time, so those
 * checks poll while the message loop runs. Taking the backdrop off the window's listeners stands
 * for a missed notification that the timer has to make good.
 */
#include "WindowTestSupport.h"

#include "X11Stacking.h"
#include "support/Openbox.h"
#include "window/chrome/CanvasBackdrop.h"

namespace
{
// Keeps the stacking check in a method, so that the same steps can run on the bare display and in
// the fixture built on this one for a window manager.
class CanvasBackdropTest : public WindowTest
{
protected:
    /** Whether the backdrop's window stands below the window's in the display's stacking order. */
    static bool below (juce::Component& backdrop, juce::Component& window)
    {
        // An index of -1 means that a window wasn't found. Without the range checks a missing
        // backdrop would count as below, since -1 is less than any real index.
        const int b = x11StackingIndex (backdrop), w = x11StackingIndex (window);
        return b >= 0 && w >= 0 && b < w;
    }

    // Not the opposite of below: while either window is missing, both answer false.
    static bool above (juce::Component& backdrop, juce::Component& window)
    {
        const int b = x11StackingIndex (backdrop), w = x11StackingIndex (window);
        return b >= 0 && w >= 0 && b > w;
    }

    /** Raises the backdrop over the window, asking again until it is there: a window manager
        drops a raise that comes before it has taken the window in, and then may map it below. */
    static bool raiseOver (juce::Component& backdrop, juce::Component& window)
    {
        return pumpUntil ([&]
                          {
                              if (above (backdrop, window))
                                  return true;
                              x11Raise (backdrop);
                              return false; });
    }

    /** The backdrop goes directly under the window when put behind it, and again on the tenth
        tick after something raised it. */
    void expectTheWindowStaysAboveItsBackdrop()
    {
        auto window = makeWindow ({ 100, 80, 600, 400 });
        ASSERT_TRUE (pumpUntil ([&]
                                { return x11StackingIndex (*window) >= 0 && window->isShowing(); }));
        CanvasBackdrop backdrop;
        backdrop.follow (window.get());
        backdrop.setVisible (true);
        // Begins in the wrong order, so that putBehindTarget has something to correct.
        ASSERT_TRUE (raiseOver (backdrop, *window));

        ASSERT_TRUE (backdrop.putBehindTarget());
        EXPECT_TRUE (pumpUntil ([&]
                                { return below (backdrop, *window); }));
        // Indices run from bottom to top, so a difference of one means that no other window stands
        // between the two.
        EXPECT_EQ (x11StackingIndex (backdrop) + 1, x11StackingIndex (*window)) << "directly below";

        // Raised over it again, with the window's own news of it missed: the timer puts it back.
        window->removeComponentListener (&backdrop);
        ASSERT_TRUE (raiseOver (backdrop, *window));
        // Sets the count to a known start, so that the restacking falls on the tenth call below.
        backdrop.tickCount = 0;
        for (int tick = 1; tick <= 9; ++tick)
            backdrop.timerCallback();
        // Gives a restack sent too early time to take effect, so that the check after it would
        // notice.
        pump (100);
        EXPECT_TRUE (above (backdrop, *window)) << "nine ticks leave the order alone";
        backdrop.timerCallback();
        EXPECT_TRUE (pumpUntil ([&]
                                { return below (backdrop, *window); }))
            << "the tenth tick puts it back";

        backdrop.setVisible (false);
        EXPECT_FALSE (backdrop.putBehindTarget()) << "a hidden backdrop is left alone";
    }
};

TEST_F (CanvasBackdropTest, TheWindowStaysAboveItsBackdropInTheDisplaysStackingOrder)
{
    expectTheWindowStaysAboveItsBackdrop();
}

using CanvasBackdropUnderAWindowManager = UnderAWindowManagerOf<CanvasBackdropTest>;

// Under a window manager the index is that of the frame holding the window, so the same steps
// compare frames.
TEST_F (CanvasBackdropUnderAWindowManager, TheWindowsFrameStaysAboveTheBackdrop)
{
    expectTheWindowStaysAboveItsBackdrop();
}

TEST_F (CanvasBackdropTest, TheTileAlternatesTheColourWithAShadeTowardsContrast)
{
    struct Case
    {
        juce::uint32 colour;
        bool lighter; // the second shade
    };
    // Dark colours expect a lighter second shade and light ones a darker shade. 0xFF202A38 is
    // mixed with white, 0xFF8FD0FF with black.
    for (const auto& c : { Case { 0xFF000000, true }, Case { 0xFF202A38, true }, Case { 0xFFF4F1EA, false }, Case { 0xFF8FD0FF, false } })
    {
        CanvasBackdrop backdrop;
        backdrop.colour = juce::Colour (c.colour);
        backdrop.rebuildTile();
        const auto base = juce::Colour (c.colour);
        const auto shade = backdrop.tile.getPixelAt (0, 0);
        SCOPED_TRACE (juce::String::toHexString ((int) c.colour));
        // Two squares of 14 px each way. The probes at 13 and 14 lie on either side of the seam,
        // so a square that is one pixel off is caught.
        EXPECT_EQ (backdrop.tile.getWidth(), 28);
        EXPECT_EQ (backdrop.tile.getHeight(), 28);
        EXPECT_EQ (c.lighter, shade.getPerceivedBrightness() > base.getPerceivedBrightness());
        EXPECT_TRUE (LookTestSupport::near (shade, base.overlaidWith ((c.lighter ? juce::Colours::white : juce::Colours::black).withAlpha (0.055f)), 1));
        // Shade in the top-left and bottom-right squares, the colour itself in the other two.
        for (auto [x, y, isShade] : { std::tuple { 13, 13, true }, { 14, 14, true }, { 27, 27, true }, { 14, 0, false }, { 27, 13, false }, { 0, 14, false }, { 13, 27, false } })
            EXPECT_EQ (backdrop.tile.getPixelAt (x, y), isShade ? shade : base) << x << "," << y;
    }
}

TEST_F (CanvasBackdropTest, TheFirstPaintBuildsTheTileAndFillsTheWindowWithIt)
{
    CanvasBackdrop backdrop;
    backdrop.setSize (70, 40);
    // No tile exists until something paints, and no colour was set here, so the render below also
    // shows that the starting colour is black.
    ASSERT_TRUE (backdrop.tile.isNull());
    const auto image = LookTestSupport::render (backdrop);
    ASSERT_FALSE (backdrop.tile.isNull());
    const auto black = juce::Colour (0xFF000000);
    const auto shade = black.contrasting (0.055f);
    // 3 lies in the first square and 17 in the second. 31 is 28 + 3 and 59 is 56 + 3, so both fall
    // on the shade again in a later repeat.
    EXPECT_EQ (image.getPixelAt (3, 3), shade);
    EXPECT_EQ (image.getPixelAt (17, 3), black);
    EXPECT_EQ (image.getPixelAt (31, 3), shade) << "repeats every 28 px";
    EXPECT_EQ (image.getPixelAt (59, 31), shade);

    backdrop.colour = juce::Colour (0xFFE0E0E0);
    // Assigning the colour leaves the existing tile as it was, so it has to be rebuilt before the
    // next paint.
    backdrop.rebuildTile();
    EXPECT_EQ (LookTestSupport::render (backdrop).getPixelAt (17, 3), juce::Colour (0xFFE0E0E0)) << "a new colour shows at once";
}

TEST_F (CanvasBackdropTest, ItFollowsTheWindowAtOnceAndByItsTimer)
{
    auto window = makeWindow ({ 100, 80, 600, 400 });
    CanvasBackdrop backdrop;
    EXPECT_EQ (backdrop.getPeer()->getStyleFlags() & 0x406, 0x406);
    EXPECT_FALSE (backdrop.isAlwaysOnTop());
    backdrop.follow (window.get());
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (100, 80, 600, 400));

    window->setBounds (140, 90, 500, 300); // through the listener
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (140, 90, 500, 300));

    window->removeComponentListener (&backdrop); // a missed move: the timer catches up
    window->setTopLeftPosition (10, 20);
    EXPECT_EQ (backdrop.getPosition(), juce::Point<int> (140, 90));
    backdrop.timerCallback();
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (10, 20, 500, 300));

    // The position stays at 10, 20 although the target has gone to 300, 300.
    window->setVisible (false); // a hidden window is not followed
    window->setTopLeftPosition (300, 300);
    backdrop.timerCallback();
    EXPECT_EQ (backdrop.getPosition(), juce::Point<int> (10, 20));
}

TEST_F (CanvasBackdropTest, ItRestacksOnEveryTenthTick)
{
    auto window = makeWindow ({ 100, 80, 600, 400 });
    CanvasBackdrop backdrop;
    backdrop.follow (window.get());
    backdrop.setVisible (true);
    for (int tick = 1; tick <= 25; ++tick)
    {
        backdrop.timerCallback();
        // The count wraps to 0 on the tenth tick: tick 9 leaves 9, tick 10 leaves 0 and tick 25
        // leaves 5.
        EXPECT_EQ (backdrop.tickCount, tick % 10) << tick;
    }
    window->toFront (false);
    EXPECT_TRUE (backdrop.isVisible());
}

TEST_F (CanvasBackdropTest, ADeletedWindowHidesItAndStopsItsTimer)
{
    auto window = makeWindow ({ 100, 80, 600, 400 });
    CanvasBackdrop backdrop;
    backdrop.follow (window.get());
    backdrop.setVisible (true);
    // Started here so that there is a running timer for the deletion to stop.
    backdrop.startTimer (CanvasBackdrop::kTickMs);

    window.reset();
    EXPECT_FALSE (backdrop.isVisible());
    EXPECT_FALSE (backdrop.isTimerRunning());
    EXPECT_EQ (backdrop.target.get(), nullptr);
    // Twelve calls take in a full round of ten, so the restacking tick is also reached without a
    // target.
    for (int i = 0; i < 12; ++i)
        backdrop.timerCallback(); // later ticks find no window and do nothing
    EXPECT_FALSE (backdrop.isVisible());
}

TEST_F (CanvasBackdropTest, FollowingAnotherWindowLeavesThePreviousOne)
{
    auto first = makeWindow ({ 100, 80, 600, 400 });
    auto second = makeWindow ({ 300, 200, 200, 100 });
    CanvasBackdrop backdrop;
    backdrop.follow (first.get());
    backdrop.follow (second.get());
    EXPECT_EQ (backdrop.getBounds(), juce::Rectangle<int> (300, 200, 200, 100));
    // The first window is still alive and moves, but the backdrop must no longer listen to it.
    first->setTopLeftPosition (0, 0);
    EXPECT_EQ (backdrop.getPosition(), juce::Point<int> (300, 200));
    backdrop.setVisible (true);
    first.reset();
    EXPECT_TRUE (backdrop.isVisible()) << "the old window's end is not ours to follow";
}
} // namespace
