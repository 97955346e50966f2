// The test reaches Xlib directly to strand an event the way a round trip does. Xlib's macros
// clash with the test framework's names, so the framework comes first.
#include <gtest/gtest.h>
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowTestSupport.h"

#include "support/TestWait.h"
#include "window/X11EventWake.h"

namespace
{
struct PressCounter final : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

class X11EventWakeTest : public WindowTest
{
protected:
    // Sends the window a button event as the X server would, then syncs: the sync's reply is read
    // after the event, so Xlib queues the event and the socket JUCE watches is left empty.
    static void strandButtonEvent (juce::Component& window, bool press)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        XEvent event {};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.window = (::Window) window.getPeer()->getNativeHandle();
        event.xbutton.button = Button1;
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.x = event.xbutton.x_root = 20;
        event.xbutton.y = event.xbutton.y_root = 20;
        event.xbutton.same_screen = True;
        x.xSendEvent (display, event.xbutton.window, False, NoEventMask, &event);
        x.xSync (display, False);
    }
};

TEST_F (X11EventWakeTest, APressStrandedInXlibsQueueArrivesOnlyAfterTheWakeUp)
{
    PressCounter window;
    window.setBounds (0, 0, 120, 80);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return window.isShowing() && window.getPeer()->getBounds() == window.getBounds(); }));
    pump (100);

    // Other traffic on the socket (a late reply or error of the window's own set-up) lets JUCE
    // drain the queue by chance, so a round in which that happens proves nothing: try again.
    auto strandedRounds = 0;
    for (auto round = 0; round < 5 && strandedRounds == 0; ++round)
    {
        const auto before = window.presses;
        strandButtonEvent (window, true);
        pump (150);

        if (window.presses == before)
        {
            ++strandedRounds;

            // The frame wakes the loop every tick; a wake-up can itself be read by a round trip first.
            EXPECT_TRUE (X11EventWake::wake (window.getPeer()));
            EXPECT_TRUE (pumpMessagesUntil ([&]
                                            {
                                                X11EventWake::wake (window.getPeer());
                                                return window.presses == before + 1; }));
        }

        strandButtonEvent (window, false);
        X11EventWake::wake (window.getPeer());
        pump (50);
    }

    EXPECT_EQ (strandedRounds, 1) << "JUCE's loop saw every queued press by itself";
}

TEST_F (X11EventWakeTest, WithoutAPeerThereIsNothingToWake)
{
    EXPECT_FALSE (X11EventWake::wake (nullptr));
}
} // namespace
