#include "window/frame/FramePump.h"

#include "canvas/FrameClock.h"
#include "platform/DisplayRate.h"

#include <cmath>

bool FramePump::advance (double& accumulator, double units, double period)
{
    const auto before = std::floor (accumulator / period);
    accumulator += units;
    return std::floor (accumulator / period) > before;
}

void FramePump::displayRefresh (const std::function<void()>& frame)
{
    if (fixedStep())
        return;

    // Stored before the gate, so the timer sees the display as alive when this refresh skips.
    const auto now = hiResMs();
    lastDisplayRefreshMs = now;
    if (now - lastFrameMs < kMinFrameGapMs)
        return;
    if (! DisplayRate::isUsable (displayRateHz()))
    {
        // A refresh that lands between slots waits for the next one: at a guessed 100 Hz the
        // frames come 20 and 10 ms apart, 60 a second.
        if (now < nextTimerSlotMs - kSlotEarlyMs)
            return;
        rearm (now);
    }

    const auto saved = inDisplayRefresh;
    inDisplayRefresh = true;
    const juce::ScopeGuard restore { [this, saved]
                                     { inDisplayRefresh = saved; } };
    frame();
}

int FramePump::timerTick (const std::function<void()>& frame)
{
    const auto now = hiResMs();
    if (fixedStep() || now - lastDisplayRefreshMs >= kDisplaySilentMs)
    {
        frame();
        return rearm (hiResMs());
    }

    // The display runs the frames: the timer only needs to look again when the display would
    // have been silent long enough to hand them over, not on every slot in between.
    return intervalTo (lastDisplayRefreshMs + kDisplaySilentMs - now);
}

std::optional<int> FramePump::fallbackAfterRefresh() const
{
    if (fixedStep())
        return std::nullopt;
    // Rounded up: a timer that fired a fraction early would find the display not yet silent.
    return std::max (1, (int) std::ceil (kDisplaySilentMs));
}

int FramePump::rearm (double nowMs)
{
    const auto base = nowMs - nextTimerSlotMs > kSlotLateMs ? nowMs : nextTimerSlotMs;
    nextTimerSlotMs = base + kSlotMs;
    return intervalTo (nextTimerSlotMs - nowMs);
}

int FramePump::intervalTo (double msToSlot)
{
    // std::nearbyint rounds half to even in the default rounding mode.
    return std::max (1, (int) std::nearbyint (msToSlot));
}

void FramePump::beginFrame()
{
    const auto now = hiResMs();
    const auto previous = lastFrameMs;
    lastFrameMs = now;

    if (previous > 0.0 && ! fixedStep())
        FrameClock::frameDt = juce::jlimit (0.001, 0.1, (now - previous) / 1000.0);
    else
        FrameClock::frameDt = FrameClock::kStepSeconds;

    frameUnits = FrameClock::stepsThisFrame (look->framePace());
}

juce::int64 FramePump::wallClockGap()
{
    frameWallMs = wallClockMs();
    const auto gap = frameWallMs - lastWallClockMs;
    return lastWallClockMs != 0 && gap > kGapMs ? gap : 0;
}

juce::String FramePump::gapMessage (juce::int64 gapMs)
{
    return "Resumed after a " + juce::String ((double) gapMs / 1000.0, 1) + " s gap (sleep or stall) -- releasing notes and re-reconciling devices";
}

void FramePump::requestLayoutSave()
{
    // 0 means "none", so a deadline that wraps onto it moves one millisecond on.
    const auto deadline = millisecondCounter() + kLayoutSaveDelayMs;
    layoutSaveDeadline = deadline != 0 ? deadline : 1;
}

bool FramePump::takeLayoutSave()
{
    // Compared as a signed difference, so the counter's wrap after 49.7 days keeps the order.
    if (layoutSaveDeadline == 0 || (juce::int32) (millisecondCounter() - layoutSaveDeadline) < 0)
        return false;

    layoutSaveDeadline = 0;
    return true;
}
