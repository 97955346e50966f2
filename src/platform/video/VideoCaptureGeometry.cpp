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
