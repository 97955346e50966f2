#pragma once

#include "look/LookContext.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** The main window's frame timing: the two drivers that decide when a frame runs (display refresh
    and the fallback timer), the frame time written to FrameClock, the frame units periodic tasks
    count, the wall-clock gap test and the layout autosave deadline.

    Frame units: a frame contributes one unit in fixed-step mode, else frameDt x 60, so periodic
    work keeps its wall-clock rate at any refresh rate. The mode is the frame pace of the look
    context the window gives it. The window owns one pump and runs its own steps between
    beginFrame() and the end of the frame. [[ message_thread ]] */
class FramePump
{
public:
    /** Frames run no closer than this from the display refresh (at most about 155 a second). */
    static constexpr double kMinFrameGapMs = 58.0 / 9.0;
    /** The timer runs frames once the display refresh has been silent this long. */
    static constexpr double kDisplaySilentMs = 100.0;
    /** The timer's slot grid: 60 Hz; a timer more than two slots late restarts the grid. */
    static constexpr double kSlotMs = 1000.0 / 60.0;
    static constexpr double kSlotLateMs = 2000.0 / 60.0;
    /** A refresh this close before a slot of the grid counts as on it (refresh timers jitter). */
    static constexpr double kSlotEarlyMs = 1.0;
    /** A wall-clock jump of more than this between two frames is a sleep or a stalled thread. */
    static constexpr juce::int64 kGapMs = 5000;
    /** Layout changes are saved this long after the last one. */
    static constexpr juce::uint32 kLayoutSaveDelayMs = 500;

    /** Adds a frame's units to an accumulator; true when a task of `period` units fires on this
        frame (the accumulator crossed a whole multiple of the period). */
    static bool advance (double& accumulator, double units, double period);

    /** The context whose frame pace it follows, owned by someone who outlives the pump; the
        defaults (measured frames) until set. */
    void setLookContext (const LookContext& context) { look = &context; }

    /** The display-refresh driver: runs `frame` unless fixed-step mode is on or the previous frame
        started less than kMinFrameGapMs ago. Where the display names no refresh rate (a virtual
        or remote display, which JUCE drives at a guessed 100 Hz), frames keep to the 60 Hz slot
        grid instead, the rate such displays show. The refresh is noted as alive either way
        (outside fixed-step mode). */
    void displayRefresh (const std::function<void()>& frame);

    /** The fallback timer's body: runs `frame` in fixed-step mode or when the display refresh has
        been silent for kDisplaySilentMs, then returns the interval (ms, at least 1) to the next
        slot of the 60 Hz grid, for the caller to start its timer with. While the display refresh
        runs the frames, returns instead the interval to the moment it would count as silent. */
    int timerTick (const std::function<void()>& frame);

    /** The interval (ms) to restart the fallback timer with on each display refresh: the display
        counts as silent only after it, so while the display runs the frames the timer never
        fires, and costs no wake-up of its own. Nothing in fixed-step mode, where the timer runs
        every frame. */
    std::optional<int> fallbackAfterRefresh() const;

    /** Moves the slot grid on from `nowMs`; returns the interval to the new slot, in whole ms
        rounded half to even, at least 1. */
    int rearm (double nowMs);

    /** A timer interval for the time to the next slot: whole ms, half to even, at least 1. */
    static int intervalTo (double msToSlot);

    /** Step one of every frame: measures the frame, writes FrameClock::frameDt and the units. */
    void beginFrame();

    /** Units this frame contributes to every accumulator (set by beginFrame). */
    double units() const { return frameUnits; }

    /** Reads the wall clock for the gap test; returns the gap in ms when it exceeds kGapMs since
        the last frame, else 0. The first frame never has a gap. commitWallClock() stores it. */
    juce::int64 wallClockGap();
    void commitWallClock() { lastWallClockMs = frameWallMs; }
    /** The wall clock this frame read in wallClockGap(). */
    juce::int64 frameWallClockMs() const { return frameWallMs; }

    /** The log line for a gap of gapMs. */
    static juce::String gapMessage (juce::int64 gapMs);

    /** Asks for a layout save kLayoutSaveDelayMs from now; a later call moves the deadline. */
    void requestLayoutSave();

    /** True once per request when its deadline has passed; clears it. */
    bool takeLayoutSave();

    // Clocks, replaced by tests: the high-resolution millisecond counter (monotonic), wall-clock
    // ms since the epoch and the 32-bit millisecond counter.
    std::function<double()> hiResMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<juce::int64()> wallClockMs = []
    { return juce::Time::currentTimeMillis(); };
    std::function<juce::uint32()> millisecondCounter = []
    { return juce::Time::getMillisecondCounter(); };
    /** The refresh rate the window's display names, in Hz; nothing where it names none. Asked on
        every display refresh; by default a display that names its rate. */
    std::function<std::optional<double>()> displayRateHz = []() -> std::optional<double>
    { return 60.0; };

    double lastFrameMs = 0.0;            // hiResMs at the start of the last frame, 0 before the first
    double lastDisplayRefreshMs = 0.0;   // hiResMs at the last display refresh
    double nextTimerSlotMs = 0.0;        // the next slot of the 60 Hz grid (timer, or a display without a rate)
    bool inDisplayRefresh = false;       // a frame runs inside the display-refresh callback
    juce::int64 lastWallClockMs = 0;     // wall clock at the last frame, 0 before the first
    juce::uint32 layoutSaveDeadline = 0; // millisecondCounter time of a pending save, 0 = none

private:
    bool fixedStep() const { return look->framePace() == LookContext::FramePace::fixedStep; }

    const LookContext* look = &LookContext::defaults();
    double frameUnits = 1.0;
    juce::int64 frameWallMs = 0;
};
