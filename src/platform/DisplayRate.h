#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Names a refresh rate for displays that name none.

    JUCE drives each window's display refresh from a timer at the display's rate, and at a guessed
    100 Hz where the display names none (virtual displays, remote desktops, some drivers). The
    window draws at most 60 frames a second on such displays, so four refreshes in ten wake the
    process for nothing. Naming the rate JUCE reads when it starts a window's refresh timer (at
    creation and on every move or resize) makes the timer tick at that rate. A display that names
    its own rate keeps it. [[ message_thread ]]
*/
namespace DisplayRate
{
/** The rate given to displays that name none. */
inline constexpr double kAssumedHz = 60.0;

/** Gives every display of `displays` without a usable rate (none, zero, negative or not finite)
    the rate `hz`; returns how many it changed. */
int nameUnknownRates (juce::Displays& displays, double hz = kAssumedHz);

/** The same for the desktop's displays. Cheap enough for every frame: JUCE replaces its display
    list when displays change, and the new list names no rate again. */
int nameUnknownRates (double hz = kAssumedHz);

/** True when `rate` is one a refresh timer can run at. */
bool isUsable (std::optional<double> rate);
} // namespace DisplayRate
