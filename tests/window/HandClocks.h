#pragma once

#include "window/FramePump.h"

/** Hand-set clocks for an editor's frame pump. A frame is one sixtieth of a second on the
    high-resolution clock, the millisecond counter follows that clock, and the wall clock moves by
    its own step, so a test can open a gap in wall time alone (a sleep). Members stay public to the
    fixture that inherits them, which moves them directly. */
struct HandClocks
{
    void drive (FramePump& pump)
    {
        pump.hiResMs = [this]
        { return nowMs; };
        pump.wallClockMs = [this]
        { return wallMs; };
        pump.millisecondCounter = [this]
        { return (juce::uint32) nowMs; };
    }

    void tick (juce::int64 wallStepMs = 17)
    {
        nowMs += 1000.0 / 60.0;
        wallMs += wallStepMs;
    }

    double nowMs = 200000.0;
    juce::int64 wallMs = 1700000000000;
};
