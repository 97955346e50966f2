// Needs JUCE's X11 declarations, which its header only exposes on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/TonariumNative.h"

#include "platform/X11Display.h"
#include "platform/X11EventWake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace
{
// Where a window with the desktop's own title bar stood before full screen; its presence on the
// window's properties is what says the window is full screen.
const juce::Identifier kRestoreBounds ("tonariumFullScreenRestore");

// Where the window last stood out of full screen, as it was last seen: a window a window manager
// made full screen by its own key has no restore bounds, and a rebuilt one needs a place to
// return to.
const juce::Identifier kWindowedBounds ("tonariumWindowedBounds");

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

// The window manager's answer, kept until the window's bounds change (it changes its full-screen
// state by resizing the window) or half a second passed (its property may follow the resize): a
// frame asks the display at most twice a second.
const juce::Identifier kStateBounds ("tonariumFullScreenStateBounds");
const juce::Identifier kStateFull ("tonariumFullScreenState");
const juce::Identifier kStateTime ("tonariumFullScreenStateTime");
constexpr int kStateKeptMs = 500;

#if JUCE_LINUX || JUCE_BSD
/** The window a window's WINDOW property names, or None. [[ X lock held ]] */
::Window windowNamedBy (::Display* display, ::Window window, Atom property)
{
    auto& x = *juce::X11Symbols::getInstance();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (x.xGetWindowProperty (display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &remaining, &data) == Success
        && data != nullptr && type == XA_WINDOW && format == 32 && items == 1)
        named = static_cast<::Window> (*reinterpret_cast<const unsigned long*> (data)); // Xlib hands 32-bit items as longs
    if (data != nullptr)
        x.xFree (data);
    return named;
}

int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}

/** Whether a window manager (EWMH) runs on the display. A manager that ended leaves its check
    property on the root, naming a window that has gone (or one a later client's id now names), so
    only a check window that names itself counts. [[ X lock held ]] */
bool windowManagerRuns (::Display* display)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto property = x.xInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
    if (property == None)
        return false;
    const auto check = windowNamedBy (display, x.xDefaultRootWindow (display), property);
    if (check == None)
        return false;

    // Reading a window that has gone is answered with BadWindow: no fault here, whatever handler
    // the process has.
    const auto previous = x.xSetErrorHandler (ignoreXError);
    const bool alive = windowNamedBy (display, check, property) == check;
    x.xSetErrorHandler (previous);
    return alive;
}

/** The window manager's full-screen state of the window (_NET_WM_STATE holds
    _NET_WM_STATE_FULLSCREEN); empty when no window manager runs. */
std::optional<bool> windowManagerSaysFullScreen (juce::ComponentPeer& peer)
{
    auto* display = X11Display::existing();
    if (display == nullptr)
        return std::nullopt;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! windowManagerRuns (display))
        return std::nullopt;

    const auto state = x.xInternAtom (display, "_NET_WM_STATE", False);
    const auto full = x.xInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool fullScreen = false;
    if (x.xGetWindowProperty (display, (::Window) peer.getNativeHandle(), state, 0, 64, False, XA_ATOM, &type, &format, &items, &remaining, &data) == Success
        && data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (data);
        for (unsigned long i = 0; i < items; ++i)
            fullScreen = fullScreen || atoms[i] == full;
    }
    if (data != nullptr)
        x.xFree (data);
    return fullScreen;
}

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
    if (! windowManagerRuns (display))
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
std::optional<bool> windowManagerSaysFullScreen (juce::ComponentPeer&)
{
    return std::nullopt;
}

bool askWindowManager (juce::ComponentPeer&, bool)
{
    return false;
}
#endif

/** Whether the window is full screen: the window manager's state where one runs (it may leave
    full screen by its own key, whoever framed the window), else, for a window the desktop frames,
    whether this file put it there, and for one the framework frames, the framework's own mode. */
bool fullScreenState (juce::ResizableWindow& window)
{
    auto& properties = window.getProperties();
    const auto bounds = window.getScreenBounds().toString();
    const auto now = (int) juce::Time::getMillisecondCounter();
    if (properties[kStateBounds].toString() == bounds && properties.contains (kStateFull) && now - (int) properties[kStateTime] < kStateKeptMs)
        return (bool) properties[kStateFull];

    const auto managed = windowManagerSaysFullScreen (*window.getPeer());
    const bool fullScreen = managed.has_value() ? *managed
                                                : (framedByTheDesktop (window) ? properties.contains (kRestoreBounds) : window.isFullScreen());
    // A window that covers its display is no place to return to: a window manager may cover it
    // a moment before its property says full screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    if (! fullScreen && (display == nullptr || ! window.getScreenBounds().contains (display->totalArea)))
        properties.set (kWindowedBounds, window.getBounds().toString());
    properties.set (kStateBounds, bounds);
    properties.set (kStateFull, fullScreen);
    properties.set (kStateTime, now);
    return fullScreen;
}
} // namespace

bool TonariumNative::isFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    if (resizable == nullptr || resizable->getPeer() == nullptr)
        return false;
    const bool fullScreen = fullScreenState (*resizable);
    X11EventWake::wake(); // asking the display may strand the window's events in Xlib's queue
    return fullScreen;
}

namespace
{
// Where a window manager runs, the window asks it for its full-screen state (EWMH), so that the
// manager's own key and this toggle agree, and the window goes back to the bounds it had. Where
// none runs, a window the framework frames uses the framework's own mode, and one the desktop
// frames (which that mode would only maximise) covers its display itself.
void toggleFullScreenOf (juce::ResizableWindow& window)
{
    auto& properties = window.getProperties();
    auto& peer = *window.getPeer();
    const bool framed = framedByTheDesktop (window);
    properties.remove (kStateBounds); // the state is asked afresh after the change
    if (fullScreenState (window))
    {
        const auto restore = juce::Rectangle<int>::fromString (properties[kRestoreBounds].toString());
        const bool restorable = properties.contains (kRestoreBounds);
        properties.remove (kRestoreBounds);
        properties.remove (kStateBounds);
        if (! askWindowManager (peer, false) && ! framed)
        {
            window.setFullScreen (false);
            return;
        }
        if (restorable)
            window.setBounds (restore);
        return;
    }

    properties.set (kRestoreBounds, window.getBounds().toString());
    if (askWindowManager (peer, true))
        return;
    if (! framed)
        window.setFullScreen (true);
    else
        window.setBounds (juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds())->totalArea);
}
} // namespace

void TonariumNative::toggleFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    if (resizable == nullptr || resizable->getPeer() == nullptr)
        return;
    toggleFullScreenOf (*resizable);
    X11EventWake::wake(); // asking the display may strand the window's events in Xlib's queue
}

void TonariumNative::resumeFullScreen (juce::Component* window)
{
    auto* resizable = resizableWindowOf (window);
    if (resizable == nullptr || resizable->getPeer() == nullptr)
        return;
    auto& properties = resizable->getProperties();
    properties.remove (kStateBounds); // the new native window is asked afresh
    if (windowManagerSaysFullScreen (*resizable->getPeer()).value_or (true))
        return;

    const auto& place = properties.contains (kRestoreBounds) ? kRestoreBounds : kWindowedBounds;
    if (properties.contains (place))
    {
        const auto windowed = juce::Rectangle<int>::fromString (properties[place].toString());
        properties.set (kRestoreBounds, windowed.toString());
        resizable->setBounds (windowed); // where the window manager returns it when full screen ends
    }
    askWindowManager (*resizable->getPeer(), true);
    X11EventWake::wake(); // asking the display may strand the window's events in Xlib's queue
}

void TonariumNative::bringToFront (juce::Component* window, Focus focus)
{
    auto* top = window != nullptr ? window->getTopLevelComponent() : nullptr;
    if (top == nullptr || ! top->isOnDesktop() || ! top->isVisible() || top->getPeer() == nullptr)
        return;
    top->toFront (focus == Focus::take);
#if JUCE_LINUX || JUCE_BSD
    auto* display = X11Display::existing();
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (windowManagerRuns (display))
        return;
    auto& x = *juce::X11Symbols::getInstance();
    x.xMapRaised (display, (::Window) top->getPeer()->getNativeHandle()); // mapped already: raised
    x.xFlush (display);
#endif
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
