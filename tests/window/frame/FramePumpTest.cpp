/*
 * Checks the frame pump's timing rules on clocks the tests set by hand: which display refreshes
 * and timer ticks run a frame, how long a frame counts as, and when periodic work, gap reports and
 * layout saves fall due. Refreshes and ticks both receive the callback from frame(), which counts
 * the frame and then calls beginFrame() to take its time. The pump reads its clocks through
 * function members, so replacing it means wiring them again, which restart() does through SetUp().
 * The frame time lives in the static FrameClock::frameDt, so every test resets it before and
 * after.
 */
#include "window/frame/FramePump.h"

#include "canvas/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
/** A pump on a hand-set clock; its frames only take the frame time, as the window's first step. */
class FramePumpTest : public ::testing::Test
{
protected:
    // Also called by hand after `pump = FramePump()`, since the assignment drops the look context
    // and the clock functions. It sets the measured pace, so a test wanting another must choose it
    // afterwards.
    void SetUp() override
    {
        look.setFramePace (LookContext::FramePace::measured);
        FrameClock::frameDt = FrameClock::kStepSeconds;
        pump.setLookContext (look);
        pump.hiResMs = [this]
        { return nowMs; };
        pump.wallClockMs = [this]
        { return wallMs; };
        pump.millisecondCounter = [this]
        { return counterMs; };
    }

    // frameDt is static and outlives the fixture; left changed, it would leak into whichever test
    // runs next in the same process.
    void TearDown() override { FrameClock::frameDt = FrameClock::kStepSeconds; }

    /** A fresh pump at `pace`, no frame counted yet; for each case of a table. */
    void restart (LookContext::FramePace pace)
    {
        // The clocks are not set back, so a later case starts at whatever time the last one
        // reached. Tables therefore hold offsets from a start time read after this call.
        pump = FramePump();
        SetUp();
        look.setFramePace (pace);
        frames = 0;
    }

    std::function<void()> frame()
    {
        return [this]
        {
            ++frames;
            pump.beginFrame();
        };
    }

    LookContext look; // outlives the pump
    FramePump pump;
    double nowMs = 100000.0; // a counter some time after boot
    juce::int64 wallMs = 1700000000000;
    juce::uint32 counterMs = 100000;
    int frames = 0;
};

enum class Driver
{
    refresh,
    timer
};

struct Tick
{
    Driver driver;
    // Milliseconds from the start of the case, not from the previous tick.
    double atMs;
};
} // namespace

TEST_F (FramePumpTest, DriversRunFramesAsTheDisplayAndTheTimerAllow)
{
    struct Case
    {
        const char* name;
        LookContext::FramePace pace;
        std::vector<Tick> ticks;
        int expectedFrames;
    };
    using enum Driver;
    using enum LookContext::FramePace;
    // The floor of 6.45 ms counts from the last frame run, not from the last refresh. At 240 Hz
    // the refresh at 4.17 is skipped and the one at 8.33 runs, being 8.33 ms after the frame at 0.
    // The timer's 100 ms silence counts from the last refresh, run or skipped: after refreshes at
    // 0 and 3, a tick at 102 has seen only 99 ms.
    const Case cases[] {
        { "two refreshes 5 ms apart run one frame", measured, { { refresh, 0 }, { refresh, 5 } }, 1 },
        { "a refresh just under the floor is skipped", measured, { { refresh, 0 }, { refresh, 6.44 } }, 1 },
        { "a refresh at the floor runs", measured, { { refresh, 0 }, { refresh, 6.45 } }, 2 },
        { "120 Hz refreshes each run a frame", measured, { { refresh, 0 }, { refresh, 8.33 }, { refresh, 16.67 }, { refresh, 25 } }, 4 },
        { "240 Hz refreshes run every other time",
          measured,
          { { refresh, 0 }, { refresh, 4.17 }, { refresh, 8.33 }, { refresh, 12.5 }, { refresh, 16.67 }, { refresh, 20.83 } },
          3 },
        { "fixed-step mode never runs a refresh frame", fixedStep, { { refresh, 0 }, { refresh, 20 }, { refresh, 40 } }, 0 },
        { "fixed-step mode runs every timer tick", fixedStep, { { timer, 0 }, { timer, 1 }, { timer, 2 } }, 3 },
        { "a timer tick 99 ms after the last refresh runs none", measured, { { refresh, 0 }, { timer, 99 } }, 1 },
        { "a timer tick 100 ms after the last refresh runs one", measured, { { refresh, 0 }, { timer, 100 } }, 2 },
        { "a skipped refresh still keeps the timer away",
          measured,
          { { refresh, 0 }, { refresh, 3 }, { timer, 102 } },
          1 },
        { "the timer fills in before the first refresh", measured, { { timer, 0 }, { timer, 16 } }, 2 },
        { "a display silent for 100 ms hands frames to the timer",
          measured,
          { { refresh, 0 }, { timer, 50 }, { timer, 100 }, { timer, 117 }, { timer, 133 } },
          4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (c.pace);
        const auto start = nowMs;
        for (const auto& tick : c.ticks)
        {
            nowMs = start + tick.atMs;
            if (tick.driver == refresh)
                pump.displayRefresh (frame());
            else
                pump.timerTick (frame());
        }
        EXPECT_EQ (frames, c.expectedFrames);
        if (c.pace == fixedStep)
        {
            EXPECT_EQ (pump.lastDisplayRefreshMs, 0.0) << "fixed-step mode leaves the refresh time alone";
        }
    }
}

TEST_F (FramePumpTest, ADisplayThatNamesNoRateRunsSixtyFramesASecond)
{
    struct Case
    {
        const char* name;
        // Empty, zero and not-a-number all have to mean that no rate is known, which puts the
        // display on a 60 Hz grid. A usable rate lets each refresh run.
        std::optional<double> rateHz; // what the display names
        double refreshHz;             // how often its refresh comes
        int expectedFrames;           // in one second
    };
    // The 100 Hz case tells a grid from a minimum gap. Waiting 16.67 ms after each frame would
    // take every second refresh and give 50 frames; a grid keeps its slots and lets the next frame
    // come sooner, which gives 60.
    const Case cases[] {
        { "no rate, refreshed at JUCE's guess of 100 Hz", std::nullopt, 100.0, 60 },
        { "a rate of 0 is no rate", 0.0, 100.0, 60 },
        { "a rate that is not a number is no rate", std::numeric_limits<double>::quiet_NaN(), 100.0, 60 },
        { "no rate, refreshed at 60 Hz", std::nullopt, 60.0, 60 },
        { "no rate, refreshed at 144 Hz", std::nullopt, 144.0, 60 },
        { "a named 100 Hz runs every refresh", 100.0, 100.0, 100 },
        { "a named 144 Hz runs every refresh", 144.0, 144.0, 144 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (LookContext::FramePace::measured);
        // The first test sets no such function, and there 120 Hz refreshes each run a frame.
        // Having the function return an empty rate is what brings in the 60 Hz limit.
        pump.displayRateHz = [&c]
        { return c.rateHz; };
        const auto start = nowMs;
        for (int i = 0; i < (int) c.refreshHz; ++i)
        {
            // Refresh timers run a little early or late; the grid must not drift with them.
            nowMs = start + 1000.0 * i / c.refreshHz + (i % 2 == 0 ? 0.2 : -0.2);
            pump.displayRefresh (frame());
        }
        // One frame either way is allowed, because the jitter can push a refresh across a slot at
        // either end of the second.
        EXPECT_NEAR (frames, c.expectedFrames, 1);
    }
}

TEST_F (FramePumpTest, RefreshFramesAreMarkedAndTheMarkIsRestoredWhenAFrameThrows)
{
    bool seenInside = false;
    pump.displayRefresh ([&]
                         {
                             seenInside = pump.inDisplayRefresh;
                             pump.beginFrame(); });
    EXPECT_TRUE (seenInside);
    EXPECT_FALSE (pump.inDisplayRefresh);

    // Far enough past the floor for the refresh to run its callback; a skipped refresh would throw
    // nothing and fail the check for the wrong reason.
    nowMs += 20.0;
    EXPECT_THROW (pump.displayRefresh ([]
                                       { throw std::runtime_error ("frame failed"); }),
                  std::runtime_error);
    EXPECT_FALSE (pump.inDisplayRefresh);

    // Starts as true so that the test also fails if the callback is never called. The 200 ms step
    // below outlasts the display's silence, which lets the timer run a frame.
    bool timerInside = true;
    nowMs += 200.0;
    pump.timerTick ([&]
                    { timerInside = pump.inDisplayRefresh; });
    EXPECT_FALSE (timerInside);
}

TEST_F (FramePumpTest, FrameTimeIsMeasuredClampedOrFixed)
{
    struct Case
    {
        const char* name;
        LookContext::FramePace pace;
        double firstGapMs; // 0: a single, first frame
        double expectedDt;
        double expectedUnits;
    };
    using enum LookContext::FramePace;
    // The frame time is held between 0.001 and 0.1 s, and units are that time times 60: a 500 ms
    // gap becomes 0.1 s and 6 units, a 0.2 ms gap 0.001 s and 0.06 units. A first frame has no gap
    // to measure and counts as one 60 Hz step.
    const Case cases[] {
        { "first frame", measured, 0.0, 1.0 / 60.0, 1.0 },
        { "a 0.5 s frame is clamped", measured, 500.0, 0.1, 6.0 },
        { "a 0.2 ms frame is clamped", measured, 0.2, 0.001, 0.06 },
        { "a 60 Hz frame", measured, 1000.0 / 60.0, 1.0 / 60.0, 1.0 },
        { "a 144 Hz frame", measured, 1000.0 / 144.0, 1.0 / 144.0, 60.0 / 144.0 },
        { "fixed step ignores the measured time", fixedStep, 50.0, 1.0 / 60.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pump = FramePump();
        SetUp();
        look.setFramePace (c.pace);
        // A value no case expects, so a beginFrame() that left the frame time alone would be
        // noticed.
        FrameClock::frameDt = 0.5;
        pump.beginFrame();
        if (c.firstGapMs > 0.0)
        {
            nowMs += c.firstGapMs;
            pump.beginFrame();
        }
        EXPECT_NEAR (FrameClock::frameDt, c.expectedDt, 1e-12);
        EXPECT_NEAR (pump.units(), c.expectedUnits, 1e-9);
        // The real time is stored even when the step was clamped or fixed, so the next gap is
        // measured from this frame and the cut-off time is not made up later.
        EXPECT_EQ (pump.lastFrameMs, nowMs);
    }
}

TEST_F (FramePumpTest, PeriodicTasksFireOnCrossingsOfTheirPeriod)
{
    struct Case
    {
        const char* name;
        double units;
        double period;
        int frames;
        std::vector<int> expectedFiring; // 1-based frames
    };
    // What is left over after firing carries on to the next period. At 144 Hz a frame adds 0.4167
    // units: frame 3 reaches 1.25 and leaves 0.25, frame 5 reaches 1.083, frame 8 reaches 1.333.
    // Starting again from zero would fire on frames 3 and 6 instead.
    const Case cases[] {
        { "period 60 over frames of 2 units", 2.0, 60.0, 61, { 30, 60 } },
        { "period 60 over frames of 6 units", 6.0, 60.0, 30, { 10, 20, 30 } },
        { "period 48 in fixed step", 1.0, 48.0, 100, { 48, 96 } },
        { "a frame longer than the period fires once", 100.0, 60.0, 3, { 1, 2, 3 } },
        { "period 1 at 144 Hz", 60.0 / 144.0, 1.0, 8, { 3, 5, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The caller owns the accumulator, one for each periodic task; advance() keeps no state of
        // its own between calls.
        double accumulator = 0.0;
        std::vector<int> firing;
        for (int f = 1; f <= c.frames; ++f)
            if (FramePump::advance (accumulator, c.units, c.period))
                firing.push_back (f);
        EXPECT_EQ (firing, c.expectedFiring);
    }
}

TEST_F (FramePumpTest, PeriodicTasksKeepTheirWallClockRateAtAnyRefreshRate)
{
    for (const double hz : { 30.0, 60.0, 144.0 })
    {
        SCOPED_TRACE (hz);
        pump = FramePump();
        SetUp();
        double sync = 0.0, watchdog = 0.0, stats = 0.0;
        int syncs = 0, watchdogs = 0, statsLines = 0;
        // At 60 units a second this is about 7830 units at each rate: 130 periods of 60, 163 of 48
        // and 2 of 3600. The extra half second keeps the totals clear of a period's edge, so
        // rounding cannot change the counts.
        const auto seconds = 130.5;
        for (int f = 0; f < (int) (seconds * hz); ++f)
        {
            pump.beginFrame();
            syncs += FramePump::advance (sync, pump.units(), 60.0) ? 1 : 0;
            watchdogs += FramePump::advance (watchdog, pump.units(), 48.0) ? 1 : 0;
            statsLines += FramePump::advance (stats, pump.units(), 3600.0) ? 1 : 0;
            nowMs += 1000.0 / hz;
        }
        EXPECT_EQ (syncs, 130);
        EXPECT_EQ (watchdogs, 163); // every 0.8 s
        EXPECT_EQ (statsLines, 2);
    }
}

TEST_F (FramePumpTest, TimerReArmsOnASixtyHertzSlotGrid)
{
    struct Case
    {
        const char* name;
        // 0 means that no slot has been set yet, so the grid starts from the current time.
        double nextSlotMs;
        double nowMs;
        int expectedInterval;
        double expectedNextSlotMs;
    };
    const auto slot = FramePump::kSlotMs;
    // The next slot is counted from the previous slot, not from the moment the timer fired, so
    // lateness does not add up. A timer due at 5000 that fires at 5004 aims for 5016.67 and waits
    // 12.67 ms, rounded to 13. At 5033 that slot is already past and the wait is the minimum of 1
    // ms; beyond 33.34 ms the grid starts again from now.
    const Case cases[] {
        { "the first arm starts the grid from now", 0.0, 5000.0, 17, 5000.0 + slot },
        { "a timer on time continues the grid", 5000.0, 5000.0, 17, 5000.0 + slot },
        { "a late timer shortens the interval", 5000.0, 5004.0, 13, 5000.0 + slot },
        { "a timer half a slot early waits longer", 5000.0, 4990.0, 27, 5000.0 + slot },
        { "a timer 33 ms late still continues the grid", 5000.0, 5033.0, 1, 5000.0 + slot },
        { "a timer more than 33.34 ms late restarts the grid", 5000.0, 5033.4, 17, 5033.4 + slot },
        { "the grid drifts no whole interval", 5000.0 - slot, 5000.0 - slot + 0.5, 16, 5000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pump.nextTimerSlotMs = c.nextSlotMs;
        EXPECT_EQ (pump.rearm (c.nowMs), c.expectedInterval);
        EXPECT_NEAR (pump.nextTimerSlotMs, c.expectedNextSlotMs, 1e-9);
    }
}

TEST_F (FramePumpTest, TimerIntervalsRoundHalfToEvenAndStayPositive)
{
    struct Case
    {
        double msToSlot;
        int expected;
    };
    // A half goes to the even neighbour, so 16.5 gives 16 and 17.5 gives 18. The floor of 1 ms is
    // applied after rounding: 0.5 would round to 0, and a slot already 3 ms past would give a
    // negative wait.
    const Case cases[] { { 16.5, 16 }, { 17.5, 18 }, { 16.49, 16 }, { 16.51, 17 }, { 0.5, 1 }, { 0.2, 1 }, { -3.0, 1 }, { 1.5, 2 }, { 2.5, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.msToSlot);
        EXPECT_EQ (FramePump::intervalTo (c.msToSlot), c.expected);
    }
}

TEST_F (FramePumpTest, WallClockGapsBeyondFiveSecondsAreReported)
{
    struct Case
    {
        const char* name;
        // 0 stands for no frame committed yet, so a first frame is not compared with the epoch and
        // reported as an enormous gap.
        juce::int64 lastWallMs;
        juce::int64 stepMs;
        juce::int64 expectedGap;
    };
    const Case cases[] {
        { "the first frame never has a gap", 0, 0, 0 },
        { "a 6 s sleep", 1700000000000, 6000, 6000 },
        { "exactly 5000 ms is no gap", 1700000000000, 5000, 0 },
        { "5001 ms is a gap", 1700000000000, 5001, 5001 },
        { "a clock set back is no gap", 1700000000000, -60000, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pump.lastWallClockMs = c.lastWallMs;
        wallMs = (c.lastWallMs != 0 ? c.lastWallMs : 1700000000000) + c.stepMs;
        EXPECT_EQ (pump.wallClockGap(), c.expectedGap);
        // Asking for the gap must not move the reference time: the caller can read it first and
        // commit later in the frame. A clock set back is committed too, so later gaps are measured
        // from the new time.
        EXPECT_EQ (pump.lastWallClockMs, c.lastWallMs) << "stored only when committed";
        pump.commitWallClock();
        EXPECT_EQ (pump.lastWallClockMs, wallMs);
    }

    EXPECT_EQ (FramePump::gapMessage (6000), "Resumed after a 6.0 s gap (sleep or stall) -- releasing notes and re-reconciling devices");
    EXPECT_EQ (FramePump::gapMessage (12345), "Resumed after a 12.3 s gap (sleep or stall) -- releasing notes and re-reconciling devices");
}

TEST_F (FramePumpTest, LayoutAutosaveRunsOnceWhenItsDeadlineIsReached)
{
    struct Case
    {
        const char* name;
        juce::uint32 requestAtMs;
        std::vector<std::pair<juce::uint32, bool>> checks; // offset from the request, expected
    };
    // The counter has 32 bits and wraps. A request at 0xffffff00, 256 ms before the wrap, is due
    // at 244, so due times must be compared by their difference and not by size. In the last case
    // the sum lands exactly on 0, which is the mark for nothing pending; the deadline becomes 1
    // and the save comes at offset 501.
    const Case cases[] {
        { "due at 500 ms, once", 100000, { { 0, false }, { 499, false }, { 500, true }, { 501, false } } },
        { "late frames still save", 100000, { { 3000, true }, { 3001, false } } },
        { "across the counter's wrap", 0xffffff00u, { { 499, false }, { 500, true } } },
        { "a deadline landing on 0 moves one ms on", 0xffffffffu - 499u, { { 0, false }, { 500, false }, { 501, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        counterMs = c.requestAtMs;
        // Relies on the previous case having taken its save, since the pump is not restarted
        // between cases.
        EXPECT_FALSE (pump.takeLayoutSave()) << "nothing pending before the request";
        pump.requestLayoutSave();
        EXPECT_NE (pump.layoutSaveDeadline, 0u);
        for (const auto& [offset, expected] : c.checks)
        {
            SCOPED_TRACE (offset);
            counterMs = c.requestAtMs + offset;
            EXPECT_EQ (pump.takeLayoutSave(), expected);
        }
    }

    // The first request is due at 200500 and the second, made at 200400, moves that to 200900. The
    // check at 200800 is past the old deadline and must still find nothing due.
    counterMs = 200000;
    pump.requestLayoutSave();
    counterMs += 400;
    pump.requestLayoutSave();
    counterMs += 400;
    EXPECT_FALSE (pump.takeLayoutSave()) << "a later request moves the deadline";
    counterMs += 100;
    EXPECT_TRUE (pump.takeLayoutSave());
}

TEST_F (FramePumpTest, WhileTheDisplayRunsFramesTheTimerSleepsUntilItWouldTakeOver)
{
    struct Case
    {
        const char* name;
        LookContext::FramePace pace;
        double sinceRefreshMs; // when the timer fires, after the last display refresh
        bool runsFrame;
        int expectedInterval;
    };
    using enum LookContext::FramePace;
    // While refreshes still come, the tick runs nothing and returns what remains of the 100 ms
    // silence, rounded: 100 - 90.4 = 9.6 gives 10, and 0.1 is raised to 1. Once the tick runs a
    // frame, the answer is the next slot of the 60 Hz grid, 17 ms away.
    const Case cases[] {
        { "just after a refresh it sleeps out the silence", measured, 1.0, false, 99 },
        { "late in the silence it wakes on time", measured, 90.4, false, 10 },
        { "never less than a millisecond", measured, 99.9, false, 1 },
        { "a silent display hands frames to the 60 Hz grid", measured, 100.0, true, 17 },
        { "fixed-step mode keeps the 60 Hz grid", fixedStep, 1.0, true, 17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart (c.pace);
        const auto refreshAt = nowMs;
        pump.displayRefresh (frame());
        // In measured pace the refresh has just run a frame of its own; from here on only the
        // timer's frames count.
        frames = 0;
        nowMs = refreshAt + c.sinceRefreshMs;
        EXPECT_EQ (pump.timerTick (frame()), c.expectedInterval);
        EXPECT_EQ (frames, c.runsFrame ? 1 : 0);
    }

    // Refreshes that stop: the timer, waking where it asked to, runs the frame that is due.
    restart (LookContext::FramePace::measured);
    pump.displayRefresh (frame());
    nowMs += 10.0;
    pump.displayRefresh (frame());
    nowMs += 5.0;
    // The last refresh was 5 ms ago, so 95 ms of silence remain. Waking exactly then makes it 100
    // ms, which is enough to run a frame: two from refreshes and one from the timer.
    const auto interval = pump.timerTick (frame());
    EXPECT_EQ (interval, 95);
    nowMs += interval;
    pump.timerTick (frame());
    EXPECT_EQ (frames, 3);
}

TEST_F (FramePumpTest, TheFallbackRestartedByEachRefreshTakesOverOnItsFirstTick)
{
    // The window restarts its timer with this on every refresh, so the timer's first tick comes
    // only once the display has gone silent, and must run the frame then, not ask to wait again.
    restart (LookContext::FramePace::measured);
    pump.displayRefresh (frame());
    const auto fallback = pump.fallbackAfterRefresh();
    ASSERT_TRUE (fallback.has_value());
    frames = 0;
    // Moves the clock by exactly the returned wait. A value rounded down would wake the timer
    // before the silence is over and put the frame off by another tick.
    nowMs += *fallback;
    EXPECT_EQ (pump.timerTick (frame()), 17);
    EXPECT_EQ (frames, 1);

    restart (LookContext::FramePace::fixedStep);
    EXPECT_FALSE (pump.fallbackAfterRefresh().has_value()) << "fixed-step frames come from the timer alone";
}
