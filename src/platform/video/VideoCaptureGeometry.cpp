#include "platform/video/VideoCaptureGeometry.h"

#include <cmath>

namespace
{
int evenAtLeastTwo (double pixels)
{
    auto n = juce::jmax (2, (int) std::lround (pixels));
    return n % 2 == 0 ? n : n + 1;
}
} // namespace

VideoCaptureGeometry VideoCaptureGeometry::of (const VideoFrameSource::Geometry& window, int titleBarPoints, int maxShortSidePx)
{
    const int width = juce::jmax (1, window.widthPoints);
    const int height = juce::jmax (1, window.heightPoints);
    const double scale = window.scale > 0.0 ? window.scale : 1.0;
    const int cropTop = juce::jmin (juce::jmax (0, titleBarPoints), height - 1);

    VideoCaptureGeometry g;
    g.areaPoints = { 0, cropTop, width, height - cropTop };

    // At a whole-number scale an odd size loses the area's last column or row rather than being
    // stretched to the even size the encoders need: every point then lands on whole pixels, where
    // a stretch by a pixel resamples every image and edge painted into the picture, at several
    // times the paint's cost. An area of one point is stretched all the same.
    if (scale == std::floor (scale))
    {
        const auto trim = [scale] (int points)
        { return points > 1 && std::lround (points * scale) % 2 == 1 ? points - 1 : points; };
        g.areaPoints.setSize (trim (g.areaPoints.getWidth()), trim (g.areaPoints.getHeight()));
    }

    int w = evenAtLeastTwo (g.areaPoints.getWidth() * scale);
    int h = evenAtLeastTwo (g.areaPoints.getHeight() * scale);
    const int shortSide = juce::jmin (w, h);

    if (maxShortSidePx > 0 && shortSide > maxShortSidePx)
    {
        const double s = (double) maxShortSidePx / (double) shortSide;
        w = evenAtLeastTwo (w * s);
        h = evenAtLeastTwo (h * s);
    }

    g.outWidth = w;
    g.outHeight = h;
    return g;
}
