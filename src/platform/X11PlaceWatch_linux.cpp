// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11PlaceWatch.h"

#include "platform/X11Display.h"
#include "platform/X11WindowPlace.h"

X11PlaceWatch::X11PlaceWatch (juce::Component& w)
    : window (w)
{
    window.addComponentListener (this);
}

X11PlaceWatch::~X11PlaceWatch()
{
    window.removeComponentListener (this);
}

// A reading taken in a manager's gap shows as a move; so does the correction, which starts the
// checks once more and finds the places agreeing. Between moves the timer is off.
void X11PlaceWatch::componentMovedOrResized (juce::Component&, bool wasMoved, bool)
{
    if (! wasMoved)
        return;
    checksLeft = kChecksAfterMove;
    startTimer (kCheckIntervalMs);
}

void X11PlaceWatch::timerCallback()
{
    if (--checksLeft <= 0)
        stopTimer();
    resync (window);
}

bool X11PlaceWatch::resync (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = X11Display::existing();
    if (peer == nullptr || display == nullptr)
        return false;

    const auto actual = X11WindowPlace::bounds (window);
    if (! actual.has_value() || *actual == peer->getBounds())
        return false;

    // With no event mask the event goes to the window's creator alone: JUCE, which reads the
    // place afresh on any ConfigureNotify whatever it carries. The manager sees nothing of it.
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event {};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = event.xconfigure.window = (::Window) peer->getNativeHandle();
    event.xconfigure.width = juce::jmax (1, actual->getWidth());
    event.xconfigure.height = juce::jmax (1, actual->getHeight());
    event.xconfigure.above = None;
    x.xSendEvent (display, event.xconfigure.window, False, NoEventMask, &event);
    x.xFlush (display);
    return true;
#else
    juce::ignoreUnused (window);
    return false;
#endif
}
