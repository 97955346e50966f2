// The test reaches Xlib directly to strand an event the way a round trip does. Xlib's macros
// clash with the test framework's names, so the framework comes first.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/X11EventWake.h"
#include "support/TestWait.h"

namespace
{
struct PressCounter final : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

/** While it lives, the X server sends this process no events of its own: none for the window
    (exposures, focus, stacking) and none for the root window's children, where every window that
    another program maps or moves is announced. Only replies and the test's own sent events, which
    reach a window's owner whatever it selected, come in, so nothing else can drain Xlib's queue by
    chance. The selections are put back afterwards. */
class ScopedQuietConnection
{
public:
    explicit ScopedQuietConnection (::Window windowToQuiet)
        : window (windowToQuiet)
    {
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        root = x.xDefaultRootWindow (display);
        windowMask = selectedEvents (window);
        rootMask = selectedEvents (root);
        x.xSelectInput (display, window, NoEventMask);
        x.xSelectInput (display, root, NoEventMask);
        x.xSync (display, False);
    }

    ~ScopedQuietConnection()
    {
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSelectInput (display, window, windowMask);
        x.xSelectInput (display, root, rootMask);
        x.xSync (display, False);
    }

private:
    long selectedEvents (::Window w) const
    {
        XWindowAttributes attributes {};
        juce::X11Symbols::getInstance()->xGetWindowAttributes (display, w, &attributes);
        return attributes.your_event_mask;
    }

    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ::Window window, root = 0;
    long windowMask = 0, rootMask = 0;
};

class X11EventWakeTest : public ::testing::Test
{
protected:
    static ::Window windowOf (juce::Component& window) { return (::Window) window.getPeer()->getNativeHandle(); }

    // Sends the window a button event as the X server would, then syncs: the sync's reply is read
    // after the event, so Xlib queues the event and the socket JUCE watches is left empty.
    static void strandButtonEvent (juce::Component& window, bool press)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.window = windowOf (window);
        event.xbutton.button = Button1;
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.x = event.xbutton.x_root = 20;
        event.xbutton.y = event.xbutton.y_root = 20;
        event.xbutton.same_screen = True;
        x.xSendEvent (display, event.xbutton.window, False, NoEventMask, &event);
        x.xSync (display, False);
    }

    // Whether Xlib holds events that JUCE has not seen, after a round trip has brought in every
    // event that the requests so far caused.
    static bool eventsWaitInXlib()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (display, False);
        return x.xEventsQueued (display, QueuedAlready) > 0;
    }

    // Paints what the window still owes and hands JUCE every event that this and the window's
    // set-up caused, until nothing waits: a round then starts with an empty queue and nothing on
    // its way (a paint's completion event would wake the loop by itself).
    static bool settle (juce::Component& window)
    {
        auto* peer = window.getPeer();
        auto* windowSystem = juce::XWindowSystem::getInstance();
        return pumpMessagesUntil ([&]
                                  {
                                      peer->performAnyPendingRepaintsNow();
                                      if (! eventsWaitInXlib() && windowSystem->getNumPaintsPendingForWindow (windowOf (window)) == 0)
                                          return true;
                                      X11EventWake::wake();
                                      return false; },
                                  30000);
    }
};

TEST_F (X11EventWakeTest, APressStrandedInXlibsQueueArrivesAfterTheWakeUpWhateverIsReadMeanwhile)
{
    PressCounter window;
    window.setBounds (0, 0, 120, 80);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing() && window.getPeer()->getBounds() == window.getBounds(); },
                                    30000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const ScopedQuietConnection quiet (windowOf (window));

    for (auto round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (settle (window));
        EXPECT_FALSE (X11EventWake::wake()) << "nothing waits in Xlib's queue";
        const auto before = window.presses;
        strandButtonEvent (window, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        EXPECT_EQ (window.presses, before) << "JUCE's loop saw the queued press by itself";

        // One wake-up, then a round trip before the loop runs again, as a paint makes: whatever
        // the wake-up sent the socket is read into the queue too, and the press must still come.
        EXPECT_TRUE (X11EventWake::wake());
        EXPECT_TRUE (eventsWaitInXlib());
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return window.presses == before + 1; },
                                        30000));

        strandButtonEvent (window, false);
        X11EventWake::wake();
    }
}
} // namespace
