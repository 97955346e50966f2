// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/TonariumNative.h"

#include "platform/X11Display.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Where a window with the desktop's own title bar stood before full screen; its presence on the
// window's properties is what says the window is full screen.
const juce::Identifier kRestoreBounds ("tonariumFullScreenRestore");

juce::ResizableWindow* resizableWindowOf (juce::Component* window)
{
    if (window == nullptr)
        return nullptr;
    if (auto* own = dynamic_cast<juce::ResizableWindow*> (window))
        return own;
    return window->findParentComponentOfClass<juce::ResizableWindow>();
}

bool framedByTheDesktop (juce::ResizableWindow& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0;
}

#if JUCE_LINUX || JUCE_BSD
/** Asks the window manager (EWMH) to put the window into its full-screen state or take it out.
    False when no window manager runs that could. */
bool askWindowManager (juce::ComponentPeer& peer, bool fullScreen)
{
    auto* display = X11Display::existing();
    if (display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = x.xDefaultRootWindow (display);
    const auto check = x.xInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const bool managed = x.xGetWindowProperty (display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &remaining, &data) == Success
                         && data != nullptr && items == 1;
    if (data != nullptr)
        x.xFree (data);
    if (! managed)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) peer.getNativeHandle();
    event.xclient.message_type = x.xInternAtom (display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = fullScreen ? 1 : 0; // _NET_WM_STATE_ADD : _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = (long) x.xInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[3] = 1; // a normal application
    x.xSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x.xFlush (display);
    return true;
}
#else
bool askWindowManager (juce::ComponentPeer&, bool)
{
    return false;
}
#endif
} // namespace

bool TonariumNative::isFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    if (resizable == nullptr)
        return false;
    return framedByTheDesktop (*resizable) ? resizable->getProperties().contains (kRestoreBounds) : resizable->isFullScreen();
}

// The framework's own mode only maximises a window the desktop frames (and without a window
// manager does nothing): such a window asks the window manager for its full-screen state, or,
// where none runs, covers its display itself. Either way it goes back to the bounds it had.
void TonariumNative::toggleFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    if (resizable == nullptr)
        return;
    if (! framedByTheDesktop (*resizable))
    {
        resizable->setFullScreen (! resizable->isFullScreen());
        return;
    }

    auto& properties = resizable->getProperties();
    auto& peer = *resizable->getPeer();
    if (properties.contains (kRestoreBounds))
    {
        const auto restore = juce::Rectangle<int>::fromString (properties[kRestoreBounds].toString());
        properties.remove (kRestoreBounds);
        askWindowManager (peer, false);
        resizable->setBounds (restore);
        return;
    }

    const auto before = resizable->getBounds();
    properties.set (kRestoreBounds, before.toString());
    if (! askWindowManager (peer, true))
        resizable->setBounds (juce::Desktop::getInstance().getDisplays().getDisplayForRect (resizable->getScreenBounds())->totalArea);
}

bool TonariumNative::seeThroughDesktopWindows()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto selection = "_NET_WM_CM_S" + juce::String (x.xDefaultScreen (display));
    const auto atom = x.xInternAtom (display, selection.toRawUTF8(), False);
    return atom != None && x.xGetSelectionOwner (display, atom) != None;
#else
    return true;
#endif
}
