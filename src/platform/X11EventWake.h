#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands JUCE the X events that Xlib has already read but JUCE's event loop has not seen.

    JUCE dispatches X events only when the display connection's socket becomes readable. Any
    round trip on the message thread (a window property read, a sync after painting) reads the
    events that arrived before its reply into Xlib's own queue, and the socket is then empty: a
    mouse press read that way waits, undelivered, until some later event arrives. With a still
    pointer that is the release, so a click on a key plays no note and lights nothing. Called once
    per frame, `wake` sends the window a message of its own when events wait in the queue; its
    arrival makes the socket readable and JUCE drains the whole queue in order. [[ message_thread ]]
*/
namespace X11EventWake
{
/** True when events were waiting and the wake-up was sent. A no-op without an X display. */
bool wake (juce::ComponentPeer* peer);
} // namespace X11EventWake
