/*
 * Turns a window's size, insets, crop and scale into the rectangle to publish and the pixel size
 * of its picture. The rectangle from captureRect goes with one scale into both outputPixels and
 * pictureArea, so the painted area and the image size agree. Nothing is stored here: follow relies
 * on the caller to keep the published values.
 */
#include "platform/LiveOutputGeometry.h"

namespace
{
double scaleOrOne (double scale) { return scale > 0.0 ? scale : 1.0; }
bool near (double a, double b) { return std::abs (a - b) < LiveOutputGeometry::kTolerance; }
} // namespace

namespace LiveOutputGeometry
{
Insets viewInsets (juce::Rectangle<double> windowFrame, juce::Rectangle<double> view)
{
    const auto w = windowFrame.getWidth(), h = windowFrame.getHeight();
    // Flips the vertical axis: in a frame 600 high, a view at y 0 and 572 high gets a top inset of
    // 28 and a bottom inset of 0.
    return { juce::jmax (0.0, h - (view.getY() + view.getHeight())),
             juce::jmax (0.0, view.getX()),
             juce::jmax (0.0, view.getY()),
             juce::jmax (0.0, w - (view.getX() + view.getWidth())) };
}

juce::Rectangle<double> captureRect (double windowW, double windowH, Insets insets, double cropTop)
{
    juce::Rectangle<double> rect { insets.left, insets.top, windowW - insets.left - insets.right, windowH - insets.top - insets.bottom };
    // Comes before the crop, so the crop also trims the whole-window fallback.
    if (rect.getWidth() < 1.0 || rect.getHeight() < 1.0)
        rect = { 0.0, 0.0, windowW, windowH };
    if (cropTop > 0.0 && cropTop < rect.getHeight())
        rect = rect.withTrimmedTop (cropTop);
    return rect;
}

juce::Point<int> outputPixels (juce::Rectangle<double> rect, double scale)
{
    const auto s = scaleOrOne (scale);
    // Clearing the lowest bit makes an odd count even: 101 becomes 100.
    const auto even = [] (double v)
    { return (int) std::llround (v) & ~1; };
    return { even (rect.getWidth() * s), even (rect.getHeight() * s) };
}

juce::Rectangle<int> pictureArea (juce::Rectangle<double> rect, double scale)
{
    const auto area = rect.toNearestInt();
    const auto pixels = outputPixels (rect, scale);
    const auto s = scaleOrOne (scale);
    // The minimum matters when rounding went up: 103 points at scale 0.5 give 52 pixels, or 104
    // points, one more than the area has.
    return area.withSize (juce::jmin (area.getWidth(), juce::roundToInt (pixels.x / s)), juce::jmin (area.getHeight(), juce::roundToInt (pixels.y / s)));
}

bool tooSmallToStart (juce::Rectangle<double> rect, double scale)
{
    const auto s = scaleOrOne (scale);
    return std::llround (rect.getWidth() * s) < kMinSide || std::llround (rect.getHeight() * s) < kMinSide;
}

bool needsSourceRect (juce::Rectangle<double> rect, double windowW, double windowH)
{
    return std::abs (rect.getX()) > kTolerance || std::abs (rect.getY()) > kTolerance || std::abs (rect.getWidth() - windowW) > kTolerance
           || std::abs (rect.getHeight() - windowH) > kTolerance;
}

Follow follow (juce::Point<double> publishedSize, juce::Rectangle<double> publishedRect, juce::Point<double> windowSize, juce::Rectangle<double> rect)
{
    // Measured against the published values, not the previous frame, so slow drift adds up until
    // it reaches the tolerance.
    if (near (windowSize.x, publishedSize.x) && near (windowSize.y, publishedSize.y) && near (rect.getX(), publishedRect.getX())
        && near (rect.getY(), publishedRect.getY()) && near (rect.getWidth(), publishedRect.getWidth()) && near (rect.getHeight(), publishedRect.getHeight()))
        return Follow::keep;
    if (rect.getWidth() < kMinSide || rect.getHeight() < kMinSide)
        return Follow::tooSmall;
    return Follow::reconfigure;
}
} // namespace LiveOutputGeometry
