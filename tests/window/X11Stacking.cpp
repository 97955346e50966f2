// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "X11Stacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

int x11StackingIndex (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return -1;
    auto* display = windowSystem->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    // Held for the whole walk, since several requests build on one another.
    juce::XWindowSystemUtilities::ScopedXLock lock;

    auto window = (::Window) peer->getNativeHandle();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    for (;;) // up to the root's child
    {
        if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return -1;
        // Xlib allocates a list for each query that finds children. The climb needs only the
        // parent, so the list is freed at once.
        if (children != nullptr)
            x.xFree (children);
        // Without a window manager's frame this holds on the first turn. With one, the climb goes
        // from the window to its frame, and the frame is what gets looked up below.
        if (parent == root)
            break;
        window = parent;
    }

    if (x.xQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return -1;
    int index = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == window)
            index = (int) i;
    if (children != nullptr)
        x.xFree (children);
    return index;
}

void x11Raise (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xMapRaised (windowSystem->getDisplay(), (::Window) peer->getNativeHandle()); // raises a mapped window too
    // The request would otherwise wait in Xlib's buffer. Flushing sends it but awaits no answer,
    // so a caller has to poll for the new order.
    x.xFlush (windowSystem->getDisplay());
}
