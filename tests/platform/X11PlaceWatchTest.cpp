// The test frames a window itself, through a second X connection, as a window manager does.
// Xlib's macros clash with the test framework's names, so the framework comes first.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/X11PlaceWatch.h"
#include "platform/X11WindowPlace.h"
#include "support/TestWait.h"

namespace
{
const juce::Rectangle<int> kStood { 160, 70, 240, 150 };

/** A window manager's frame in the moment after it took a window over: the window reparented
    into a frame at the screen's corner, the frame not yet moved to where the window stood. The
    frame has no border and no title bar, so once in place it leaves the window where it stood
    and the window learns nothing of the move. Gives the window back to the root on its way. */
class CornerFrame
{
public:
    explicit CornerFrame (juce::Component& w)
        : display (x.xOpenDisplay (nullptr))
        , window ((::Window) w.getPeer()->getNativeHandle())
    {
        if (display == nullptr)
            return;
        root = x.xDefaultRootWindow (display);
        frame = x.xCreateWindow (display, root, 0, 0, (unsigned) kStood.getWidth(), (unsigned) kStood.getHeight(), 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
        x.xMapWindow (display, frame);
        x.xReparentWindow (display, window, frame, 0, 0);
        x.xSync (display, False);
    }

    ~CornerFrame()
    {
        if (display == nullptr)
            return;
        x.xReparentWindow (display, window, root, kStood.getX(), kStood.getY());
        x.xDestroyWindow (display, frame);
        x.xCloseDisplay (display);
    }

    bool opened() const { return display != nullptr; }

    void moveIntoPlace()
    {
        x.xMoveResizeWindow (display, frame, kStood.getX(), kStood.getY(), (unsigned) kStood.getWidth(), (unsigned) kStood.getHeight());
        x.xSync (display, False);
    }

private:
    juce::X11Symbols& x = *juce::X11Symbols::getInstance();
    ::Display* display;
    ::Window window, root = 0, frame = 0;
};

class X11PlaceWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setBounds (kStood);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return window.isShowing() && X11WindowPlace::bounds (window) == kStood && peerBounds() == kStood; },
                                        30000));
    }

    juce::Rectangle<int> peerBounds() { return window.getPeer()->getBounds(); }

    // JUCE reads the window's place as it handles the reparenting, before the frame moves.
    bool readInTheGap()
    {
        return pumpMessagesUntil ([this]
                                  { return peerBounds().getPosition() == juce::Point<int>(); },
                                  30000);
    }

    juce::Component window;
};

TEST_F (X11PlaceWatchTest, ResyncSendsTheReadingOnlyWhenJucesPlaceIsNotTheServers)
{
    EXPECT_FALSE (X11PlaceWatch::resync (window)) << "the places agreed";

    CornerFrame frame (window);
    ASSERT_TRUE (frame.opened());
    ASSERT_TRUE (readInTheGap());
    EXPECT_FALSE (X11PlaceWatch::resync (window)) << "in the gap the window does stand at the corner";

    frame.moveIntoPlace();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    ASSERT_EQ (peerBounds().getPosition(), juce::Point<int>()) << "JUCE learnt of the frame's move by itself";

    EXPECT_TRUE (X11PlaceWatch::resync (window));
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return peerBounds() == kStood; },
                                    30000))
        << "JUCE holds " << peerBounds().toString() << ", the window stands at " << kStood.toString();
    EXPECT_EQ (window.getScreenBounds(), kStood);
    EXPECT_FALSE (X11PlaceWatch::resync (window)) << "the places agree again";
}

TEST_F (X11PlaceWatchTest, AWatchedWindowFramedAtTheCornerIsFoundWhereTheFrameStandsAfterIt)
{
    const X11PlaceWatch watch (window);
    CornerFrame frame (window);
    ASSERT_TRUE (frame.opened());
    ASSERT_TRUE (readInTheGap());

    // Later than a single check after the move JUCE reported, and still found.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (X11PlaceWatch::kCheckIntervalMs * 3);
    frame.moveIntoPlace();
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return peerBounds() == kStood; },
                                    30000))
        << "JUCE holds " << peerBounds().toString() << ", the window stands at " << kStood.toString();
    EXPECT_EQ (window.getScreenBounds(), kStood);
}

TEST_F (X11PlaceWatchTest, AWindowOffTheDesktopHasNothingToResync)
{
    window.removeFromDesktop();
    EXPECT_FALSE (X11PlaceWatch::resync (window));
}
} // namespace
