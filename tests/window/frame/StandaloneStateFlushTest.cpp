#include "window/frame/StandaloneStateFlush.h"

#include <gtest/gtest.h>

TEST (StandaloneStateFlush, ComparesEveryTwoSecondsOfFrameTime)
{
    struct Case
    {
        const char* name;
        double units;
        int frames;
        std::vector<int> expectedDue; // 1-based frames
    };
    const Case cases[] {
        { "fixed step", 1.0, 241, { 120, 240 } },
        { "30 Hz", 2.0, 121, { 60, 120 } },
        { "long frames restart the count", 50.0, 9, { 3, 6, 9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandaloneStateFlush flush;
        std::vector<int> due;
        for (int f = 1; f <= c.frames; ++f)
            if (flush.due (c.units))
                due.push_back (f);
        EXPECT_EQ (due, c.expectedDue);
    }
}

TEST (StandaloneStateFlush, WritesOnlyWhenTheRevisionMoved)
{
    struct Step
    {
        std::uint64_t revision;
        bool expected;
    };
    const Step steps[] {
        { 0, true }, // the first check after start always writes, even with nothing to say
        { 0, false },
        { 1, true },
        { 1, false },
        { 7, true }, // many changes between two checks make one write
        { 7, false },
        { 7, false },
        { 6, true }, // any move counts, not only upwards
    };

    StandaloneStateFlush flush;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (flush.changed (steps[i].revision), steps[i].expected);
    }
}
