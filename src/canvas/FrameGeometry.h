#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The geometry of a widget frame's gestures and children, as pure functions of sizes and
    positions in the frame's own pixels, so the rules can be checked without a component.
*/
namespace FrameGeometry
{
/** Edge bits of a press or hover: which edges a drag would move. 0 moves the whole frame. */
enum Edge : int
{
    leftEdge = 1,
    rightEdge = 2,
    topEdge = 4,
    bottomEdge = 8
};

/** The left and top zones reach 9 px in, the right and bottom ones 8 px. */
constexpr int kNearZonePx = 9;
constexpr int kFarZonePx = 8;

/** A resize never makes a frame narrower or lower than this. */
constexpr int kMinResizeWidth = 20;
constexpr int kMinResizeHeight = 16;

/** The gear button shows only on frames at least this big. */
constexpr int kGearMinFrameWidth = 66;
constexpr int kGearMinFrameHeight = 44;
constexpr int kGearSize = 22;

/** The edge bits at a position inside a frame of w x h pixels. On a frame narrower or lower
    than 17 px both opposite bits can be set. */
int edgesAt (juce::Point<int> position, int w, int h);

/** The bounds a frame gets when the edges in `edges` are dragged by `travel` pixels from the
    bounds it had at the press. Edges that are not dragged stay put; a dragged edge stops where
    the frame would get narrower than 20 or lower than 16 px. */
juce::Rectangle<int> resizedBounds (juce::Rectangle<int> pressBounds, int edges, juce::Point<int> travel);

/** The mouse cursor for hovering over the given edges: a corner, a side, or the dragging hand
    for the middle. */
juce::MouseCursor::StandardCursorType cursorFor (int edges);

/** Where a docked frame of w x h puts its widget: inset by 1 px while editing, else all of it. */
juce::Rectangle<int> widgetBounds (int w, int h, bool editMode);

/** The gear button's place in the top right corner of a frame w px wide. */
juce::Rectangle<int> gearBounds (int w);

/** Whether the gear button shows on a frame of w x h. */
bool gearVisible (int w, int h, bool editMode, bool selected, bool poppedOut);

/** The "bring back" button of a popped-out frame's placeholder, just below the middle. */
juce::Rectangle<int> popBackButtonBounds (int w, int h);
} // namespace FrameGeometry
