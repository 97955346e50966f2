#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What windows floating over the main window share (the record overlay, the floating controls
    and the backdrop): when they may show and where they go on the screen. [[ message_thread ]] */
namespace DesktopOverlay
{
/** Whether a desktop window may show now: inside an app-extension sandbox, or while the
    application is the active one. */
bool windowsAllowed();

/** Makes a desktop window's visibility follow `windowsAllowed`, bringing it to front (without
    focus) when it appears; returns whether it may show. */
bool followApplication (juce::Component& window);

/** Brings an overlay in front of the main window without taking the keyboard: a window of its own
    also where no window manager would raise it (the main window, rebuilt, maps above it), a
    child in front of its siblings. Nothing while hidden. */
void raise (juce::Component& overlay);

/** An area of a component in screen coordinates: the positions of the component and of each of
    its ancestors added in turn (the top-level window's is its screen position). */
juce::Rectangle<int> areaOnScreen (const juce::Component& c, juce::Rectangle<int> area);
} // namespace DesktopOverlay
