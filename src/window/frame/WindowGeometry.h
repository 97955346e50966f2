#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The arithmetic of the main window's geometry, free of any window: which display a window is
    on, where it must move to stay visible, and the limits of a typed content size.
    [[ message_thread ]]
*/
namespace WindowGeometry
{
struct Display
{
    juce::Rectangle<int> total; // the whole display
    juce::Rectangle<int> user;  // without menu bars and docks
    bool isMain = false;
};

/** The displays the desktop knows, in its order. */
std::vector<Display> desktopDisplays();

/** The display whose whole area overlaps `bounds` most (the later one on equal overlap), else
    the main display, else the first; -1 when there are none. */
int displayFor (juce::Rectangle<int> bounds, const std::vector<Display>& displays);

/** The position that keeps `bounds` inside `area` where it fits, at the area's start where it
    does not. */
juce::Point<int> keptOnScreen (juce::Rectangle<int> bounds, juce::Rectangle<int> area);

/** The content size the edit bar's size fields ask for: at least 460 x 300, at most the larger
    of the display's usable area and 1920 x 1080 (that alone when there is no display). */
juce::Point<int> typedContentSize (int width, int height, const Display* display);

/** The largest content the edit bar's size fields offer: per axis the larger of 1920 x 1080 and
    the display's whole size. */
juce::Point<int> contentSizeCap (const Display* display);
} // namespace WindowGeometry
