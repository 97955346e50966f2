#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where a live output's published picture lies in its window, and when a window's change calls
    for a new stream configuration. In points, the origin at the window's top left, except where
    said. Pure functions: the platform's sharing session applies them. [[ any_thread ]]
*/
namespace LiveOutputGeometry
{
/** The smallest published side, in pixels at start and in points when following a resize. */
constexpr int kMinSide = 8;
/** Changes smaller than this, in points, leave the stream alone. */
constexpr double kTolerance = 0.5;

/** Where the content view lies inside the window frame. */
struct Insets
{
    double top = 0, left = 0, bottom = 0, right = 0;
};

/** The view's insets from the window's size and the view's bounds in window coordinates (origin
    at the bottom left, as the window system gives them), each at least 0. */
Insets viewInsets (juce::Rectangle<double> windowFrame, juce::Rectangle<double> viewInWindow);

/** The view's area less the crop from its top: the whole window when the view is under a point
    wide or high; a crop that is not positive or not smaller than the height is ignored. */
juce::Rectangle<double> captureRect (double windowW, double windowH, Insets insets, double cropTop);

/** The stream's picture size: the rectangle times the scale (1 when not positive), rounded to
    whole pixels and then down to even numbers. */
juce::Point<int> outputPixels (juce::Rectangle<double> rect, double scale);

/** The part of the window, in whole points, that a picture of outputPixels shows: the rectangle
    rounded, less the column and row the rounding to even sizes dropped, so that at a whole-number
    scale every point lands on whole pixels. Squeezing the whole window into a pixel fewer would
    resample every image and edge it paints, which costs several times the paint itself. */
juce::Rectangle<int> pictureArea (juce::Rectangle<double> rect, double scale);

/** True when the rectangle, in pixels, is too small to publish at start. */
bool tooSmallToStart (juce::Rectangle<double> rect, double scale);

/** True when the rectangle differs from the whole window by more than the tolerance, so the
    stream must be told to capture only that part. */
bool needsSourceRect (juce::Rectangle<double> rect, double windowW, double windowH);

/** What a frame's new geometry does to a running stream. */
enum class Follow
{
    keep,       // the window and the area moved by less than the tolerance
    tooSmall,   // under kMinSide points: the stream keeps its last configuration
    reconfigure // a new configuration for the new size and area
};

Follow follow (juce::Point<double> publishedSize, juce::Rectangle<double> publishedRect, juce::Point<double> windowSize, juce::Rectangle<double> rect);
} // namespace LiveOutputGeometry
