#pragma once

#include "platform/video/VideoTakeSeams.h"

#include <juce_graphics/juce_graphics.h>

/** Which part of the window a video take records and at what pixel size. */
struct VideoCaptureGeometry
{
    juce::Rectangle<int> areaPoints; // below the cut title bar
    int outWidth = 2, outHeight = 2; // even, at least 2

    /** The title bar is cut from the top but always leaves one row; the pixel size follows the
        window's scale and is made even (encoders need it), at a whole-number scale by leaving out
        the last column or row of an odd area; when maxShortSidePx is above 0, it is scaled down
        until its shorter side fits. */
    static VideoCaptureGeometry of (const VideoFrameSource::Geometry& window, int titleBarPoints, int maxShortSidePx);
};
