#pragma once

#include <juce_core/juce_core.h>

/** The file size at which a video take stops itself; checked every kCheckMs on the worker. */
struct VideoSizeCap
{
    juce::int64 maxFileBytes = 0; // 0 or less: no cap

    static constexpr double kCheckMs = 250.0;

    bool applies() const { return maxFileBytes > 0; }
    bool reached (juce::int64 bytesWritten) const { return applies() && bytesWritten >= maxFileBytes; }
};
