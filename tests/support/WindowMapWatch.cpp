#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/WindowMapWatch.h"

#include "support/TestWait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
/** The server hands each connection its own range of ids: this many low bits (Xvfb's and Xorg's
    default for up to 256 connections), the same high bits. */
constexpr unsigned long kIdsPerConnectionMask = 0x1fffff;
constexpr int kShowTimeoutMs = 10000;
// A window shown once may still be moved, or made again, by what its owner does next.
constexpr int kAfterShownMs = 700;

bool sameConnection (unsigned long a, unsigned long b)
{
    return (a & ~kIdsPerConnectionMask) == (b & ~kIdsPerConnectionMask);
}
} // namespace

struct WindowMapWatch::Connection
{
    ::Display* display = nullptr;
    ::Window root = 0;

    // What the root window has been told about its children, in order; read as it comes.
    std::vector<XEvent> events;
};

WindowMapWatch::WindowMapWatch()
    : connection (std::make_unique<Connection>())
{
    // JUCE loads Xlib's functions when its window system starts: a test that has shown no window
    // yet (each runs in a process of its own under ctest) would otherwise call none.
    juce::XWindowSystem::getInstance();
    auto& x = *juce::X11Symbols::getInstance();
    connection->display = x.xOpenDisplay (nullptr);
    if (connection->display == nullptr)
        return;
    connection->root = x.xDefaultRootWindow (connection->display);
    // Creation, moves, maps and new parents of every top-level window, whoever makes it.
    x.xSelectInput (connection->display, connection->root, SubstructureNotifyMask);
    x.xSync (connection->display, False);
}

WindowMapWatch::~WindowMapWatch()
{
    if (connection->display != nullptr)
        juce::X11Symbols::getInstance()->xCloseDisplay (connection->display);
}

bool WindowMapWatch::watching() const
{
    return connection->display != nullptr;
}

unsigned long WindowMapWatch::windowOf (juce::Component& ours)
{
    auto* peer = ours.getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_int) peer->getNativeHandle() : 0;
}

std::vector<WindowMapWatch::Seen> WindowMapWatch::seenSoFar (juce::Component& ours)
{
    if (! watching())
        return {};

    auto& x = *juce::X11Symbols::getInstance();
    {
        // Everything the framework asked for is done before the events are read.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
    }
    x.xSync (connection->display, False);
    while (x.xPending (connection->display) > 0)
    {
        XEvent event;
        x.xNextEvent (connection->display, &event);
        connection->events.push_back (event);
    }

    const auto oursId = windowOf (ours);
    std::set<::Window> made;                          // ours, made since the watch began
    std::map<::Window, juce::Rectangle<int>> placeOf; // where each top-level window stands
    std::map<::Window, ::Window> framedBy;            // a window manager's frame, per window
    std::set<::Window> mapped;
    std::vector<Seen> seen;

    const auto isOurs = [&] (::Window w)
    { return made.count (w) > 0; };

    for (const auto& event : connection->events)
    {
        switch (event.type)
        {
            case CreateNotify:
            {
                const auto& e = event.xcreatewindow;
                if (e.parent == connection->root && sameConnection (e.window, oursId))
                    made.insert (e.window);
                placeOf[e.window] = { e.x, e.y, e.width, e.height };
                break;
            }
            case ConfigureNotify:
            {
                const auto& e = event.xconfigure;
                placeOf[e.window] = { e.x, e.y, e.width, e.height };
                if (isOurs (e.window) && mapped.count (e.window) > 0)
                    seen.push_back ({ e.window, placeOf[e.window] });
                break;
            }
            case ReparentNotify:
            {
                // Taken into a frame (or given back to the root when the manager lets it go).
                const auto& e = event.xreparent;
                if (e.parent == connection->root)
                    framedBy.erase (e.window);
                else
                    framedBy[e.window] = e.parent;
                break;
            }
            case MapNotify:
            {
                const auto& e = event.xmap;
                mapped.insert (e.window);
                if (isOurs (e.window))
                    seen.push_back ({ e.window, placeOf[e.window] });
                for (const auto& [window, frame] : framedBy)
                    if (frame == e.window && isOurs (window))
                        seen.push_back ({ window, placeOf[window] });
                break;
            }
            case UnmapNotify:
                mapped.erase (event.xunmap.window);
                break;
            case DestroyNotify:
                mapped.erase (event.xdestroywindow.window);
                break;
            default:
                break;
        }
    }
    return seen;
}

std::vector<WindowMapWatch::Seen> WindowMapWatch::seenOnceShown (juce::Component& ours)
{
    const auto window = windowOf (ours);
    pumpMessagesUntil ([&]
                       {
                           const auto seen = seenSoFar (ours);
                           return std::any_of (seen.begin(), seen.end(), [&] (const Seen& s)
                                               { return s.window == window; }); },
                       kShowTimeoutMs);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (kAfterShownMs);
    return seenSoFar (ours);
}
