// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11EventWake.h"

#include "platform/X11Display.h"

namespace X11EventWake
{
bool wake (juce::ComponentPeer* peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = X11Display::existing();
    if (peer == nullptr || display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x.xEventsQueued (display, QueuedAlready) == 0)
        return false;

    // A client message JUCE does not know: its handler ignores it, but the reply wakes the loop.
    static const auto wakeAtom = x.xInternAtom (display, "TONARIUM_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = wakeAtom;
    event.xclient.format = 32;
    x.xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x.xFlush (display);
    return true;
#else
    juce::ignoreUnused (peer);
    return false;
#endif
}
} // namespace X11EventWake
