#include "engine/audio/SourceClockEstimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kMinBins = 3;      // a segment's slope counts from this many bins
constexpr int kCheckedBins = 4;  // bins are checked against the line from this many
constexpr int kSettledBins = 16; // degrees of freedom before the scatter is taken at its word
} // namespace

void SourceClockEstimate::Segment::clear()
{
    *this = {};
}

void SourceClockEstimate::Segment::add (Bin b)
{
    if (bins == 0)
        firstX = b.x;
    lastX = b.x;
    ++bins;
    const double dx = b.x - meanX, dy = b.y - meanY;
    meanX += dx / bins;
    meanY += dy / bins;
    sumXX += dx * (b.x - meanX);
    sumXY += dx * (b.y - meanY);
    sumYY += dy * (b.y - meanY);
}

void SourceClockEstimate::restart (double newRatio, double newEngineRate)
{
    ratio = newRatio > 0.0 ? newRatio : 1.0;
    engineRate = newEngineRate > 0.0 ? newEngineRate : 48000.0;
    for (auto& s : segments)
        s.clear();
    current = used = 0;
    pendingBreak = true;
    binCount = 0;
    binOpen = false;
    hasPending = hasProvisional = false;
    measured = spread = estimate = 0.0;
    hasMeasurement = isSettled = false;
    lateStarted = false;
}

void SourceClockEstimate::breakSegment()
{
    pendingBreak = true;
}

void SourceClockEstimate::startSegment()
{
    // A segment too short to count gives its place to the next.
    if (used == 0 || segments[(size_t) current].bins >= kMinBins)
    {
        if (used > 0)
            current = (current + 1) % kSegments;
        used = std::min (used + 1, kSegments);
    }
    segments[(size_t) current].clear();
}

bool SourceClockEstimate::engineLostTime (double readSeconds)
{
    if (readSeconds - windowStart < kLostSeconds)
        return false;

    // Every read of two windows in a row late by as much: the engine keeps pace again, that much
    // behind. Reads still catching up, or falling further behind, differ from window to window.
    const double limit = kOffBinSeconds * engineRate;
    const bool lost = windowLeast > limit && previousWindowLeast > limit && std::abs (windowLeast - previousWindowLeast) < limit;
    previousWindowLeast = windowLeast;
    windowLeast = std::numeric_limits<double>::infinity();
    windowStart = readSeconds;
    return lost;
}

double SourceClockEstimate::lateness (double x, double readSeconds)
{
    const double late = readSeconds * engineRate - x;
    if (! lateStarted)
    {
        lateStarted = true;
        lateRef = late;
        windowStart = readSeconds;
        windowLeast = std::numeric_limits<double>::infinity();
        previousWindowLeast = 0.0;
    }
    else
    {
        // The prompt reads' level follows the earliest reads down at once, and up only as far as
        // the device's clock may run slower than the steady one.
        lateRef = std::min (lateRef + kLatenessCreep * (readSeconds - lastReadSeconds) * engineRate, late);
    }
    lastReadSeconds = readSeconds;
    const double excess = late - lateRef;
    windowLeast = std::min (windowLeast, excess);
    return excess;
}

void SourceClockEstimate::add (std::int64_t engineFrames, std::int64_t arrivedFrames, std::optional<double> readSeconds)
{
    if (readSeconds && lateStarted && ! pendingBreak && engineLostTime (*readSeconds))
        pendingBreak = true; // its frames no longer count the clock from the same origin

    if (pendingBreak)
    {
        // Each segment counts from its own origin; the bin under way ends with the old one.
        if (binOpen)
            closeBin();
        if (hasProvisional)
            segments[(size_t) current].add (provisional);
        hasPending = hasProvisional = false;
        originX = engineFrames;
        originY = arrivedFrames;
        startSegment();
        pendingBreak = false;
        binOpen = false;
        lateStarted = false;
    }

    // A read that came late is placed where the engine would have read had it kept pace: what
    // arrived meanwhile came by the source's clock, not by a change of it.
    double x = (double) (engineFrames - originX);
    if (readSeconds)
        x += lateness (x, *readSeconds);
    const double y = (double) (arrivedFrames - originY) - ratio * x;
    const double elapsed = binOpen ? x - lastX : 0.0;

    if (binOpen && x - binStart >= kBinSeconds * engineRate)
        closeBin();

    if (! binOpen)
    {
        binOpen = true;
        binStart = x;
        binCount = 0;
        binSumX = 0.0;
    }

    if (binCount < kBinPoints)
    {
        binValues[(size_t) binCount++] = y;
        binSumX += x;
    }
    lastX = x;

    // The published drift follows the measured one smoothly: a bin moves the measurement in a
    // step, and the step must not come out as a change of pitch.
    if (hasMeasurement && elapsed > 0.0)
    {
        // Drawn toward none as far as the measurement is uncertain against how far clocks drift,
        // or against how far it stands out of its uncertainty when that is further.
        const double scale = isSettled ? std::max (kTypicalDrift, std::abs (measured) - kStandsOut * spread) : kTypicalDrift;
        const double target = measured * scale * scale / (scale * scale + spread * spread);
        estimate += (target - estimate) * std::min (1.0, elapsed / engineRate / kFollowSeconds);
    }
}

void SourceClockEstimate::closeBin()
{
    binOpen = false;
    if (binCount == 0)
        return;
    // The mean of the points between two quantiles: late chunks below and late reads above
    // are left out, and the value slides smoothly as a source's phase against the reads does.
    auto* const begin = binValues.data();
    std::sort (begin, begin + binCount);
    const int low = (int) (kLowQuantile * binCount), high = std::max (low + 1, (int) (kHighQuantile * binCount));
    double sum = 0.0;
    for (int i = low; i < high; ++i)
        sum += binValues[(size_t) i];
    place ({ binSumX / binCount, sum / (high - low) });
}

double SourceClockEstimate::slopeForChecks() const
{
    if (hasMeasurement)
        return measured * ratio;
    const auto& s = segments[(size_t) current];
    return s.sumXX > 0.0 ? s.sumXY / s.sumXX : 0.0;
}

double SourceClockEstimate::offLine (Bin b) const
{
    const auto& segment = segments[(size_t) current];
    return b.y - (segment.meanY + slopeForChecks() * (b.x - segment.meanX));
}

void SourceClockEstimate::place (Bin b)
{
    auto& segment = segments[(size_t) current];

    if (segment.bins < kCheckedBins && ! hasProvisional)
    {
        segment.add (b);
        solve();
        return;
    }

    // A bin joins its segment one bin late, once the next one shows whether a shift began in it.
    const double limit = kOffBinSeconds * engineRate * ratio;
    const double off = offLine (b);

    if (std::abs (off) <= limit)
    {
        hasPending = false; // one bin off alone: a stall caught up, or a late engine
        if (hasProvisional)
            segment.add (provisional);
        provisional = b;
        hasProvisional = true;
        if (b.x - segment.firstX > kMaxSegmentSeconds * engineRate)
        {
            segment.add (provisional);
            hasProvisional = false;
            startSegment();
        }
        solve();
        return;
    }

    if (hasPending && offLine (pending) * off > 0.0)
    {
        // Two bins off the same way: the points shifted. The bin before them goes with the shift
        // if it had begun to move, and the new segment starts with the second, as the first may
        // hold points from both sides of the shift.
        if (hasProvisional && (offLine (provisional) * off <= 0.0 || std::abs (offLine (provisional)) < 0.5 * limit))
            segment.add (provisional);
        hasProvisional = hasPending = false;
        startSegment();
        segments[(size_t) current].add (b);
        solve();
        return;
    }

    pending = b;
    hasPending = true;
}

void SourceClockEstimate::solve()
{
    // One slope for all segments, each with an offset of its own, and its uncertainty from how
    // far the bins scatter about their lines.
    double sumXX = 0.0, sumXY = 0.0, scatter = 0.0;
    int freedom = 0;
    for (int i = 0; i < used; ++i)
    {
        const auto& s = segments[(size_t) i];
        if (s.bins < kMinBins || s.sumXX <= 0.0)
            continue;
        sumXX += s.sumXX;
        sumXY += s.sumXY;
        scatter += std::max (0.0, s.sumYY - s.sumXY * s.sumXY / s.sumXX);
        freedom += s.bins - 2;
    }

    if (sumXX <= 0.0 || freedom < 1)
        return;

    // The bins' scatter about the line, never taken for less than a sound server's latency
    // wanders: it slides by a few ms over seconds and back, which a short line takes for a rate.
    const double wander = kWanderSeconds * engineRate * ratio;
    measured = sumXY / sumXX / ratio;
    spread = std::sqrt (std::max (scatter / freedom, wander * wander) / sumXX) / ratio;
    isSettled = freedom >= kSettledBins; // a scatter from a few bins may be small by chance
    hasMeasurement = true;
}
