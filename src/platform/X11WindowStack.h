#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Places one of the application's desktop windows in X11's stacking order relative to another.

    JUCE 7's Component::toBehind hands the two windows to XRestackWindows in the order
    {window, other}, and XRestackWindows keeps the first one on top: "put behind" raises the
    window instead. [[ message_thread ]]
*/
namespace X11WindowStack
{
/** Stacks the top-level window that holds `lower` directly below the one that holds `upper` (a
    window manager's frame around it where one runs), leaving `upper` where it stands. `lower`
    must be a window no window manager manages (JUCE makes its temporary windows so): the X
    server restacks it at once. False, and nothing done, when either has no window on an X
    display or both share one. */
bool putDirectlyBelow (juce::Component& lower, juce::Component& upper);
} // namespace X11WindowStack
