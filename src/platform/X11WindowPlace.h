#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Where a top-level window stands on the screen now, asked of the X server.

    JUCE moves a window's component only when it dispatches the window's ConfigureNotify; until
    then the component holds the last place JUCE saw. A quit can be taken first (JUCE acts on a
    SIGINT before any event that waits), so a corner saved from the component at shutdown may be
    one the user has already moved the window from. [[ message_thread ]]
*/
namespace X11WindowPlace
{
/** The window's place and size in desktop coordinates, as JUCE reckons them once it has read
    every move; nothing when the window is not on the desktop or there is no X display. */
std::optional<juce::Rectangle<int>> bounds (juce::Component& window);

/** The top-left corner of `bounds`. */
std::optional<juce::Point<int>> topLeft (juce::Component& window);
} // namespace X11WindowPlace
