#include "platform/video/VideoSlotGrid.h"

#include "base/TonariumLog.h"

#include <cmath>
#include <thread>

VideoSlotGrid::VideoSlotGrid (MovieWriter& writerToUse, int framesPerSecond, std::function<double()> clock)
    : writer (writerToUse)
    , fps (juce::jmax (1, framesPerSecond))
    , clockMs (std::move (clock))
{
}

double VideoSlotGrid::startFor (double captureSeconds) const
{
    return std::floor (captureSeconds * fps + kOnTheGrid) / fps;
}

juce::int64 VideoSlotGrid::slotForTime (double seconds) const
{
    return (juce::int64) std::floor ((double) fps * (seconds - sessionStartSeconds) + kOnTheGrid);
}

void VideoSlotGrid::countLost (juce::int64 pictures)
{
    counts.lost += pictures;
    counts.gapLost += pictures;
}

void VideoSlotGrid::addPicture (const juce::Image& picture, double captureSeconds, double nowSeconds)
{
    if (hasLastCallback)
    {
        const double gapMs = (nowSeconds - lastCallbackSeconds) * 1000.0;
        counts.worstCallbackGapMs = juce::jmax (counts.worstCallbackGapMs, gapMs);
        counts.gapWorstSilenceMs = juce::jmax (counts.gapWorstSilenceMs, gapMs);
    }
    hasLastCallback = true;
    lastCallbackSeconds = nowSeconds;

    ++counts.complete;
    const double latencyMs = (nowSeconds - captureSeconds) * 1000.0;
    counts.latencySumMs += latencyMs;
    ++counts.latencyN;
    counts.worstLatencyMs = juce::jmax (counts.worstLatencyMs, latencyMs);
    counts.gapWorstLatencyMs = juce::jmax (counts.gapWorstLatencyMs, latencyMs);

    if (writerFailed)
        return;

    if (! sessionStarted)
    {
        sessionStartSeconds = startFor (captureSeconds);
        sessionStarted = true;
    }

    if (hasLastPicture && captureSeconds <= lastPictureSeconds)
    {
        ++counts.outOfOrder;
        return;
    }

    const auto target = held.isValid() ? juce::jmax ((juce::int64) 0, slotForTime (captureSeconds)) : nextSlotIndex;
    appendThrough (target - 1);

    if (held.isValid() && ! heldPlaced)
        countLost (1);

    if (hasLastPicture)
    {
        const double gapMs = (captureSeconds - lastPictureSeconds) * 1000.0;
        counts.worstPictureGapMs = juce::jmax (counts.worstPictureGapMs, gapMs);
        if (gapMs > VideoTakeStats::kStallMs)
        {
            ++counts.stalls;
            if (counts.stallLines < VideoTakeStats::kMaxStallLines)
            {
                ++counts.stallLines;
                TonariumLog::write (counts.stallLine (gapMs, lastPictureSeconds - sessionStartSeconds));
            }
        }
    }
    counts.resetGap();

    held = picture;
    heldPlaced = false;
    hasLastPicture = true;
    lastPictureSeconds = captureSeconds;
    appendThrough (target);
}

void VideoSlotGrid::tick (double nowSeconds)
{
    if (! sessionStarted || ! held.isValid() || writerFailed)
        return;

    const auto current = slotForTime (nowSeconds);
    if (current - kSlotsBehind >= nextSlotIndex)
        counts.worstBacklog = juce::jmax (counts.worstBacklog, current - nextSlotIndex - (kSlotsBehind - 1));
    appendThrough (current - kSlotsBehind);
}

void VideoSlotGrid::appendThrough (juce::int64 lastSlot)
{
    while (nextSlotIndex <= lastSlot && held.isValid() && ! writerFailed)
    {
        if (! writer.readyForVideo())
        {
            ++counts.notReady;
            ++counts.gapNotReady;
            return;
        }
        if (! appendAt (nextSlotIndex))
            return;
    }
}

bool VideoSlotGrid::appendAt (juce::int64 slot)
{
    const double before = clockMs();
    const bool appended = writer.writeVideoFrame (held, slot, writerError);
    counts.worstAppendMs = juce::jmax (counts.worstAppendMs, clockMs() - before);

    if (! appended)
    {
        // The writer is broken from here on; the take reports it once and ends.
        ++counts.appendFailed;
        writerFailed = true;
        if (writerError.isEmpty())
            writerError = "unknown error";
        return false;
    }

    ++counts.written;
    if (! heldPlaced)
    {
        heldPlaced = true;
        ++counts.pictures;
    }
    ++nextSlotIndex;
    return true;
}

VideoTakeStats::Ending VideoSlotGrid::finish (double nowSeconds, juce::int64 audioFrames, double sampleRate)
{
    VideoTakeStats::Ending ending;
    ending.fps = fps;
    const double t0 = clockMs();

    if (sessionStarted && held.isValid() && ! writerFailed)
    {
        double end = nowSeconds;
        const auto rate = (juce::int64) sampleRate; // a whole time scale, as the audio's stamps count
        if (audioFrames > 0 && rate > 0)
        {
            end = sessionStartSeconds + (double) audioFrames / (double) rate;
            ending.audioSeconds = end - sessionStartSeconds;
        }

        const auto first = nextSlotIndex;
        const auto target = juce::jmax (nextSlotIndex, (juce::int64) std::ceil ((end - sessionStartSeconds) * fps - 0.000001));

        while (nextSlotIndex < target && ! writerFailed && clockMs() - t0 <= kFinishBudgetMs)
        {
            if (! writer.readyForVideo())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (kNotReadySleepMs));
                continue;
            }
            if (! appendAt (nextSlotIndex))
                break;
        }

        ending.unfilled = target - nextSlotIndex;
        ending.lengthSeconds = (double) nextSlotIndex / fps;
        ending.padded = nextSlotIndex - first;
    }

    if (held.isValid() && ! heldPlaced)
        countLost (1);
    held = {};

    if (counts.callbacks() > 0)
        TonariumLog::write (counts.summaryLine (ending));
    return ending;
}
