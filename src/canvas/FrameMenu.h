#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The menu a right-click on a frame opens, as a list a test can read: pop out or bring back,
    the four stacking moves when there are other frames, and "Select behind" listing the other
    frames under the click, the upper one first.
*/
namespace FrameMenu
{
enum ItemId : int
{
    popOutOrBringBack = 1,
    bringToFront = 2,
    bringForward = 3,
    sendBackward = 4,
    sendToBack = 5,
    firstBehind = 100 // "Select behind" items count up from here
};

/** One frame as the menu sees it, in z-order from the bottom. */
struct FrameView
{
    juce::Rectangle<int> bounds; // canvas pixels
    juce::String title;
};

struct Item
{
    int id = 0; // 0 marks a separator
    juce::String text;
    bool enabled = true;
};

struct Model
{
    std::vector<Item> items;
    std::vector<Item> behind; // the "Select behind" submenu; empty when not shown
};

/** The indices of the frames other than `index` whose bounds contain the point (left and top
    edges inside, right and bottom outside), from the top of the z-order down. */
std::vector<int> framesBehind (const std::vector<FrameView>& frames, int index, juce::Point<int> point);

/** The menu of the frame at `index` (-1 when it is not on the canvas). */
Model build (const std::vector<FrameView>& frames, int index, bool poppedOut, juce::Point<int> point);

juce::PopupMenu toPopupMenu (const Model& model);
} // namespace FrameMenu
