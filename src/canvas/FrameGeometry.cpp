/*
 * Turns a position in a frame into a mask of edge bits, and such a mask into a cursor or into new
 * bounds; the remaining functions place or show a frame's children from its size and mode flags.
 * No state is kept between calls.
 */
#include "canvas/FrameGeometry.h"

namespace FrameGeometry
{
// In a frame 100 px wide, x from 0 to 8 is left and from 92 is right. Positions outside count too:
// x = -3 still sets the left bit.
int edgesAt (juce::Point<int> position, int w, int h)
{
    int edges = 0;

    if (position.x < kNearZonePx)
        edges |= leftEdge;
    if (position.x >= w - kFarZonePx)
        edges |= rightEdge;
    if (position.y < kNearZonePx)
        edges |= topEdge;
    if (position.y >= h - kFarZonePx)
        edges |= bottomEdge;

    return edges;
}

// `travel` is the total since the press, so clamping never accumulates. With x = 10, width 100 and
// the left edge dragged by 95, left stops at 90 and the width is 20. Left and top come first
// because the limits for right and bottom build on them.
juce::Rectangle<int> resizedBounds (juce::Rectangle<int> pressBounds, int edges, juce::Point<int> travel)
{
    const int right0 = pressBounds.getRight();
    const int bottom0 = pressBounds.getBottom();

    int left = pressBounds.getX();
    if ((edges & leftEdge) != 0)
        left = std::min (left + travel.x, right0 - kMinResizeWidth);

    int right = right0;
    if ((edges & rightEdge) != 0)
        right = std::max (right0 + travel.x, left + kMinResizeWidth);

    int top = pressBounds.getY();
    if ((edges & topEdge) != 0)
        top = std::min (top + travel.y, bottom0 - kMinResizeHeight);

    int bottom = bottom0;
    if ((edges & bottomEdge) != 0)
        bottom = std::max (bottom0 + travel.y, top + kMinResizeHeight);

    return { left, top, right - left, bottom - top };
}

juce::MouseCursor::StandardCursorType cursorFor (int edges)
{
    const bool l = (edges & leftEdge) != 0, r = (edges & rightEdge) != 0;
    const bool t = (edges & topEdge) != 0, b = (edges & bottomEdge) != 0;

    // Corners must be tested before sides, or a corner would get a side's cursor. If opposite bits
    // are both set, left wins over right and top over bottom.
    if (l && t)
        return juce::MouseCursor::TopLeftCornerResizeCursor;
    if (r && t)
        return juce::MouseCursor::TopRightCornerResizeCursor;
    if (l && b)
        return juce::MouseCursor::BottomLeftCornerResizeCursor;
    if (r && b)
        return juce::MouseCursor::BottomRightCornerResizeCursor;
    if (l || r)
        return juce::MouseCursor::LeftRightResizeCursor;
    if (t || b)
        return juce::MouseCursor::UpDownResizeCursor;

    return juce::MouseCursor::DraggingHandCursor;
}

juce::Rectangle<int> widgetBounds (int w, int h, bool editMode)
{
    // The clamp to 0 keeps a 1 px frame in edit mode from getting a size of -1.
    const int inset = editMode ? 1 : 0;
    return { inset, inset, std::max (0, w - 2 * inset), std::max (0, h - 2 * inset) };
}

juce::Rectangle<int> gearBounds (int w)
{
    return { w - 30, 8, kGearSize, kGearSize };
}

bool gearVisible (int w, int h, bool editMode, bool selected, bool poppedOut)
{
    return w >= kGearMinFrameWidth && h >= kGearMinFrameHeight && editMode && selected && ! poppedOut;
}

juce::Rectangle<int> popBackButtonBounds (int w, int h)
{
    // Narrow placeholders keep a readable button; wide ones do not stretch it past 150 px.
    const int width = w < 120 ? 96 : (w < 174 ? w - 24 : 150);
    // For h = 100 the button is 30 px high and starts at y = 58; at h = 8 or less its height is 0.
    const int height = std::min (h, 38) - 8;
    return { (w - width) / 2, h / 2 + std::min (h / 6, 8), width, height < 1 ? 0 : height };
}
} // namespace FrameGeometry
