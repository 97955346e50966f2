#include "widgets/analysis/PictureInputs.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
/** One tick's record: a size, a curve and, when there is one, a value after it. */
bool record (PictureInputs& inputs, int size, const std::vector<float>& curve, std::optional<float> after = 0.0f)
{
    auto& inputsSoFar = inputs.begin().add (size).add (curve);
    if (after.has_value())
        inputsSoFar.add (*after);
    return inputs.changed();
}
} // namespace

TEST (PictureInputs, OnlyARecordThatDiffersFromTheLastOneByAByteOrALengthIsAChange)
{
    // Each tick against the one before it: the first is always a change; the same record again
    // is none; any byte, a longer or a shorter list, a value fewer (every byte recorded agreeing)
    // or one more, is one.
    struct Tick
    {
        const char* what;
        int size;
        std::vector<float> curve;
        std::optional<float> after;
        bool changed;
    };
    const Tick ticks[] { { "the first", 2, { 1.0f, 2.0f }, 0.0f, true },
                         { "the same", 2, { 1.0f, 2.0f }, 0.0f, false },
                         { "a later byte", 2, { 1.0f, 2.5f }, 0.0f, true },
                         { "the same again", 2, { 1.0f, 2.5f }, 0.0f, false },
                         { "the leading value", 3, { 1.0f, 2.5f }, 0.0f, true },
                         { "a longer list", 3, { 1.0f, 2.5f, 0.0f }, 0.0f, true },
                         { "a shorter list", 3, { 1.0f, 2.5f }, 0.0f, true },
                         { "the last value", 3, { 1.0f, 2.5f }, 1.0f, true },
                         { "the same after all that", 3, { 1.0f, 2.5f }, 1.0f, false },
                         { "a value fewer", 3, { 1.0f, 2.5f }, std::nullopt, true },
                         { "still a value fewer", 3, { 1.0f, 2.5f }, std::nullopt, false },
                         { "the value back", 3, { 1.0f, 2.5f }, 1.0f, true },
                         { "an empty list", 3, {}, 1.0f, true },
                         { "still empty", 3, {}, 1.0f, false } };
    PictureInputs inputs;
    for (const auto& tick : ticks)
        EXPECT_EQ (record (inputs, tick.size, tick.curve, tick.after), tick.changed) << tick.what;
}

TEST (PictureInputs, RecordingAllocatesNothingOnceTheLongestRecordWasMade)
{
    PictureInputs inputs;
    const std::vector<float> longCurve (4096, -20.0f), shortCurve (512, -40.0f);
    record (inputs, 1, longCurve);
    record (inputs, 1, shortCurve);

    ScopedAllocationCount allocations;
    for (int tick = 0; tick < 8; ++tick)
        record (inputs, tick, tick % 2 == 0 ? longCurve : shortCurve);
    EXPECT_EQ (allocations.count(), 0u);
}
