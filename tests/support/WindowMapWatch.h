#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <ostream>
#include <vector>

namespace juce
{
class Component;
}

/** Watches the X display, through a connection of its own, for the top-level windows this
    process makes from now on, and tells every place the user could have seen one at: where it
    stood each time it was mapped and each time it moved while mapped. Under a window manager a
    window is seen once the manager maps the frame it put round it, at the place the window had
    asked for by then; moves made inside the frame are the manager's and are not told.

    The framework's own view cannot tell this: it maps native windows for components it still
    counts as hidden. */
class WindowMapWatch
{
public:
    struct Seen
    {
        unsigned long window = 0;
        juce::Rectangle<int> area; // in physical pixels of the display

        bool operator== (const Seen&) const = default;
    };

    WindowMapWatch();
    ~WindowMapWatch();

    /** False when the display could not be opened. */
    bool watching() const;

    /** Every place a window seen so far stood when shown, in order, for the windows made since
        the watch began by the connection that made `ours` (a window on the desktop). Waits until
        the display has handled everything asked of it. */
    std::vector<Seen> seenSoFar (juce::Component& ours);

    /** Runs the message loop until `ours` has been seen (a window manager frames a window when it
        gets round to it) and a while longer for anything after it, then tells all seen so far. */
    std::vector<Seen> seenOnceShown (juce::Component& ours);

    /** The native window of a component on the desktop. */
    static unsigned long windowOf (juce::Component& ours);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

inline std::ostream& operator<< (std::ostream& out, const WindowMapWatch::Seen& seen)
{
    return out << "window 0x" << std::hex << seen.window << std::dec << " at " << seen.area.toString();
}
