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

TEST (StandaloneStateFlush, FlushesOnlyWhatChanged)
{
    const auto block = [] (const char* text)
    { return juce::MemoryBlock (text, strlen (text)); };
    struct Step
    {
        juce::MemoryBlock state;
        juce::String device;
        bool expected;
    };
    const Step steps[] {
        { {}, {}, true }, // the first check after start always flushes, even with nothing to say
        { {}, {}, false },
        { block ("<TonariumState a=\"1\"/>"), {}, true },
        { block ("<TonariumState a=\"1\"/>"), {}, false },
        { block ("<TonariumState a=\"2\"/>"), {}, true },  // same size, other bytes
        { block ("<TonariumState a=\"22\"/>"), {}, true }, // other size
        { block ("<TonariumState a=\"22\"/>"), "<DEVICESETUP/>", true },
        { block ("<TonariumState a=\"22\"/>"), "<DEVICESETUP/>", false },
        { block ("<TonariumState a=\"22\"/>"), {}, true }, // the device settings went away
    };

    StandaloneStateFlush flush;
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (flush.changed (steps[i].state, steps[i].device), steps[i].expected);
        EXPECT_EQ (flush.lastFlushedState, steps[i].state);
        EXPECT_EQ (flush.lastFlushedDeviceXml, steps[i].device);
    }
}
