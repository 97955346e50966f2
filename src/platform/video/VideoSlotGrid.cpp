#include "platform/video/VideoSlotGrid.h"

#include "base/TonariumLog.h"

#include <cmath>
#include <thread>

VideoSlotGrid::VideoSlotGrid (MovieWriter& writerToUse, int framesPerSecond, double rate, std::function<double()> clock)
    : writer (writerToUse)
    , fps (juce::jmax (1, framesPerSecond))
    , sampleRate (rate > 0.0 ? rate : 48000.0)
    , clockMs (std::move (clock))
{
}

juce::int64 VideoSlotGrid::slotFor (juce::int64 soundFrame) const
{
    return (juce::int64) std::floor ((double) (soundFrame - movieStart) * fps / sampleRate + 0.5);
}

double VideoSlotGrid::slotClosesAt (juce::int64 slot) const
{
    return (double) movieStart + ((double) slot + 0.5) * sampleRate / fps;
}

void VideoSlotGrid::countLost (juce::int64 pictures)
{
    counts.lost += pictures;
    counts.gapLost += pictures;
}

void VideoSlotGrid::addPicture (const juce::Image& picture, juce::int64 soundFrame, double captureSeconds, double nowSeconds)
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
        movieStart = soundFrame;
        sessionStarted = true;
    }

    // The same place as the one before is no disorder: the sound stood still (the device
    // stopped), and the newer picture replaces the older.
    if (hasLastPicture && (soundFrame < lastPictureFrame || captureSeconds <= lastPictureSeconds))
    {
        ++counts.outOfOrder;
        return;
    }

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
                TonariumLog::write (counts.stallLine (gapMs, (double) (lastPictureFrame - movieStart) / sampleRate));
            }
        }
    }
    counts.resetGap();
    hasLastPicture = true;
    lastPictureFrame = soundFrame;
    lastPictureSeconds = captureSeconds;

    // The newest picture again (a window that did not change): it closes the slots up to its
    // place like a new one, and they show what they would show without it. A picture is never
    // painted over while the grid holds it, so the same pixels are the same picture.
    const auto& newest = pending.empty() ? held : pending.back().picture;
    if (newest.isValid() && newest.getPixelData() == picture.getPixelData())
        return;

    // A picture for a slot already written first shows in the next open one.
    const auto slot = juce::jmax (slotFor (soundFrame), nextSlotIndex);
    if (! pending.empty() && pending.back().slot >= slot)
    {
        pending.pop_back();
        countLost (1);
    }

    pending.push_back ({ picture, slot });
    while (pending.size() > kMaxPending)
        holdOldestPending();
}

void VideoSlotGrid::tick (juce::int64 soundNow)
{
    soundReached = juce::jmax (soundReached, soundNow);
    if (! sessionStarted || writerFailed)
        return;

    const double reached = juce::jmax ((double) soundNow - kLongestWaitSeconds * sampleRate, hasLastPicture ? (double) lastPictureFrame : 0.0);
    juce::int64 due = 0;
    while (slotClosesAt (nextSlotIndex + due) <= reached)
        ++due;
    counts.worstBacklog = juce::jmax (counts.worstBacklog, due);

    for (; due > 0; --due)
        if (! writeSlot (nextSlotIndex, due <= (juce::int64) kMaxPending ? Behind::wait : Behind::repeat))
            return;
}

void VideoSlotGrid::dropHeld()
{
    if (! held.isValid() || heldPlaced)
        return;
    countLost (1);
    if (heldRefused)
        ++counts.encoderDropped;
}

void VideoSlotGrid::holdOldestPending()
{
    dropHeld();
    held = std::move (pending.front().picture);
    heldPlaced = false;
    heldRefused = false;
    pending.pop_front();
}

bool VideoSlotGrid::writeSlot (juce::int64 slot, Behind behind)
{
    while (! pending.empty() && pending.front().slot <= slot)
        holdOldestPending();
    if (! held.isValid() || writerFailed)
        return false;
    if (heldPlaced)
        return appendAt (slot, held);

    if (behind != Behind::repeatOnly)
    {
        if (writer.readyForVideo())
            return appendAt (slot, held);
        ++counts.notReady;
        ++counts.gapNotReady;
    }
    heldRefused = true;
    // Before the first picture there is nothing to repeat: the slot waits.
    if (behind == Behind::wait || ! shown.isValid())
        return false;
    ++counts.standIns;
    return appendAt (slot, shown);
}

bool VideoSlotGrid::appendAt (juce::int64 slot, const juce::Image& picture)
{
    const double before = clockMs();
    const bool appended = writer.writeVideoFrame (picture, slot, writerError);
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
    if (! heldPlaced && picture == held)
    {
        heldPlaced = true;
        ++counts.pictures;
        shown = held;
    }
    ++nextSlotIndex;
    return true;
}

VideoTakeStats::Ending VideoSlotGrid::finish (juce::int64 endFrame, bool soundEnds)
{
    VideoTakeStats::Ending ending;
    ending.fps = fps;
    const double t0 = clockMs();

    if (sessionStarted && ! writerFailed && (held.isValid() || ! pending.empty()))
    {
        const auto end = soundEnds ? endFrame : juce::jmax (endFrame, soundReached);
        const double seconds = (double) (end - movieStart) / sampleRate;
        if (soundEnds)
            ending.audioSeconds = seconds;

        const auto first = nextSlotIndex;
        const auto target = juce::jmax (nextSlotIndex, (juce::int64) std::ceil (seconds * fps - 0.000001));

        // Within the budget the last pictures wait for the encoder. Past it the slots left repeat
        // the last picture the writer took, which costs no encoder anything however slow its new
        // pictures were, so the track reaches the end of the sound; with none taken yet they stay
        // unfilled.
        while (nextSlotIndex < target && ! writerFailed)
        {
            const bool inBudget = clockMs() - t0 <= kFinishBudgetMs;
            if (writeSlot (nextSlotIndex, inBudget ? Behind::wait : Behind::repeatOnly))
                continue;
            if (! inBudget || writerFailed || ! held.isValid())
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (kNotReadySleepMs));
        }

        ending.unfilled = target - nextSlotIndex;
        ending.lengthSeconds = (double) nextSlotIndex / fps;
        ending.padded = nextSlotIndex - first;
    }

    // Pictures past the end of the sound, and the held one if no slot showed it, missed the take.
    countLost ((juce::int64) pending.size());
    pending.clear();
    dropHeld();
    held = {};
    shown = {};

    if (counts.callbacks() > 0)
        TonariumLog::write (counts.summaryLine (ending));
    return ending;
}
