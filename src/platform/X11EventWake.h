#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands JUCE the X events that Xlib has already read but JUCE's event loop has not seen.

    JUCE dispatches X events only when the display connection's socket becomes readable. Any
    round trip on the message thread (a window property read, the wait for a paint's completion)
    reads the events that arrived before its reply into Xlib's own queue, and the socket is then
    empty: a key or button event read that way waits, undelivered, until some later event reaches
    the socket unread. While the window paints every frame, the paint's own round trips read each
    such event first, and input can wait for minutes. Called once per frame, `wake` posts a message
    when events wait in the queue; the message hands them to JUCE's X event handler in order,
    whatever the socket holds by then. [[ message_thread ]]
*/
namespace X11EventWake
{
/** True when events were waiting and their delivery is posted (or already was). A no-op without
    an X display. */
bool wake();
} // namespace X11EventWake
