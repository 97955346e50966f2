#pragma once

#include "window/frame/FramePump.h"

/** Hand-set clocks for an editor's frame pump. A frame is one sixtieth of a second on the
    high-resolution clock and the wall clock moves by its own step, so a test can open a gap in
    wall time alone (a sleep). The millisecond counter either follows the high-resolution clock or
    is a value of its own, which a frame moves by 17 ms and a test may set directly (a key pressed
    at a given moment). The display names 60 Hz, whatever display the tests run on. Members stay public to the fixture that inherits them, which moves them
    directly. */
struct HandClocks
{
    enum class CounterMode
    {
        followsHiRes,
        ownValue
    };

    explicit HandClocks (CounterMode mode = CounterMode::followsHiRes)
        : counterMode (mode)
    {
    }

    void drive (FramePump& pump)
    {
        pump.hiResMs = [this]
        { return nowMs; };
        pump.wallClockMs = [this]
        { return wallMs; };
        pump.millisecondCounter = [this]
        { return counterMode == CounterMode::ownValue ? counterMs : (juce::uint32) nowMs; };
        pump.displayRateHz = []
        { return std::optional<double> (60.0); };
    }

    void tick (juce::int64 wallStepMs = 17)
    {
        nowMs += 1000.0 / 60.0;
        wallMs += wallStepMs;
        counterMs += 17;
    }

    CounterMode counterMode;
    double nowMs = 200000.0;
    juce::int64 wallMs = 1700000000000;
    juce::uint32 counterMs = 200000; // read only when the counter is a value of its own
};
