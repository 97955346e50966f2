// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/X11WindowStack.h"

#include "platform/X11Display.h"

namespace X11WindowStack
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The root window's child that holds window: the window itself, or the frame a window manager
        put around it. 0 when the server no longer knows it. */
    ::Window topLevelOf (::Display* display, ::Window window)
    {
        auto* x = juce::X11Symbols::getInstance();
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                x->xFree (children);
            if (parent == 0 || parent == root)
                return window;
            window = parent;
        }
    }
} // namespace

bool putDirectlyBelow (juce::Component& lower, juce::Component& upper)
{
    auto* display = X11Display::existing();
    auto* lowerPeer = lower.getPeer();
    auto* upperPeer = upper.getPeer();
    if (display == nullptr || lowerPeer == nullptr || upperPeer == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Window stack[] { topLevelOf (display, (::Window) upperPeer->getNativeHandle()), topLevelOf (display, (::Window) lowerPeer->getNativeHandle()) };
    if (stack[0] == 0 || stack[1] == 0 || stack[0] == stack[1])
        return false;
    // The first window of the list keeps its place; the next goes directly under it.
    auto* x = juce::X11Symbols::getInstance();
    x->xRestackWindows (display, stack, 2);
    x->xFlush (display);
    return true;
}
#else
bool putDirectlyBelow (juce::Component&, juce::Component&)
{
    return false;
}
#endif
} // namespace X11WindowStack
