#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps JUCE's idea of where a top-level window stands true to the X server's.

    JUCE reads a window's place when it handles the window's ReparentNotify or ConfigureNotify and
    keeps that reading. A window manager taking the window over reparents it into a frame that
    stands at the screen's corner until the manager moves the frame into place, and JUCE, when
    quick, reads the place in between. A manager whose frame leaves the window where it stood (no
    border, no title bar) owes it no ConfigureNotify after that, so JUCE would keep the corner: the
    control map, pop-up menus and the next resize (which takes the window there) would all follow
    it. For a while after every move JUCE reports, the place is compared with the server's; when
    they differ the window is sent a ConfigureNotify of its own, which JUCE answers by reading the
    place again. [[ message_thread ]]
*/
class X11PlaceWatch final : private juce::ComponentListener, private juce::Timer
{
public:
    /** How often and how many times the place is compared after a move. */
    static constexpr int kCheckIntervalMs = 100;
    static constexpr int kChecksAfterMove = 20;

    explicit X11PlaceWatch (juce::Component& window);
    ~X11PlaceWatch() override;

    /** When the window's place as JUCE holds it is not the server's, sends the window the
        ConfigureNotify that makes JUCE read it again: true when sent. A no-op without an X display
        or for a window not on the desktop. */
    static bool resync (juce::Component& window);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    juce::Component& window;
    int checksLeft = 0;
};
