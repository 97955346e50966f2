#include "widgets/analysis/FrameUnits.h"

#include "canvas/FrameClock.h"

#include <cmath>

namespace FrameUnits
{
namespace
{
    constexpr double kFallbackRate = 48000.0;
    constexpr int kTapFrames = 32768; // the tap's ring: no window reads more
} // namespace

double smoothing (double coefficient, double k)
{
    if (k == 1.0)
        return coefficient;
    return 1.0 - std::pow (1.0 - coefficient, k);
}

double usableRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : kFallbackRate;
}

int windowFrames (double seconds, double sampleRate, int minimum)
{
    const auto frames = std::round (seconds * sampleRate);
    if (! std::isfinite (frames))
        return minimum;
    return (int) juce::jlimit ((double) minimum, (double) kTapFrames, frames);
}

int samplesThisFrame (double sampleRate, LookContext::FramePace pace)
{
    const auto seconds = pace == LookContext::FramePace::fixedStep ? FrameClock::kStepSeconds : FrameClock::frameDt;
    // Limited in double first: a frame never stands for more than the tap holds.
    const auto samples = std::round (usableRate (sampleRate) * seconds);
    return (int) juce::jlimit (0.0, 1.0e9, samples);
}
} // namespace FrameUnits
