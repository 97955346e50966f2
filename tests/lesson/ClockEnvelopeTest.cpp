/*
 * Compares a sliding-window minimum with a brute-force scan of the same samples, then overfills
 * its fixed-capacity ring to see which samples go.
 */
#include "lesson/ClockEnvelope.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
/** The minimum the straightforward way: every sample of the window, the newest always in. */
double bruteMinimum (const std::vector<std::pair<double, double>>& seen, double now, double window)
{
    // Starting from the newest sample gives a result even when no other is in the window; one
    // exactly `window` old still counts.
    double lowest = seen.back().second;
    for (const auto& [time, value] : seen)
        if (now - time <= window)
            lowest = std::min (lowest, value);
    return lowest;
}
} // namespace

TEST (ClockEnvelope, AgreesWithEverySampleOfTheWindowOnJitteryArrivals)
{
    struct Case
    {
        const char* what;
        double stepMs, jitterMs, driftPerStep;
    };
    const Case cases[] {
        { "steady pace, jitter", 25.0, 40.0, 0.0 },
        { "clock drifting down", 25.0, 10.0, -0.05 },
        { "clock drifting up", 25.0, 10.0, 0.05 },
        { "bursts and pauses", 0.5, 80.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Random random (20261214);
        ClockEnvelope envelope (3000.0);
        std::vector<std::pair<double, double>> seen;
        double now = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            // About one step in four is a long pause, 1000 ms at a 25 ms step, so samples also
            // expire several at a time.
            now += random.nextInt (4) == 0 ? 40.0 * c.stepMs : c.stepMs * random.nextDouble();
            const double value = 100.0 + c.driftPerStep * i + c.jitterMs * random.nextDouble();
            seen.emplace_back (now, value);
            ASSERT_DOUBLE_EQ (envelope.add (now, value), bruteMinimum (seen, now, 3000.0)) << i;
        }
    }
}

TEST (ClockEnvelope, ALongRisingRunStaysWithinItsRingAndOnlyRaisesTheMinimum)
{
    ClockEnvelope envelope (1.0e9);
    double lowest = 0.0;
    // Values only rise and the window is too long to expire any, so capacity alone pushes samples
    // out. With capacity C, the last value is 3C - 1 and the oldest kept is 2C.
    for (int i = 0; i < 3 * (int) ClockEnvelope::kCapacity; ++i)
    {
        lowest = envelope.add ((double) i, (double) i);
        ASSERT_LE (envelope.size(), ClockEnvelope::kCapacity);
    }
    // The oldest samples went early: the minimum is the oldest one kept, above the true one (0).
    EXPECT_DOUBLE_EQ (lowest, (double) (2 * ClockEnvelope::kCapacity));
    // Every kept sample is higher and older than this one, so none can be the minimum again and
    // one entry remains.
    EXPECT_DOUBLE_EQ (envelope.add (1.0e6, -5.0), -5.0) << "a lower value is taken at once";
    EXPECT_EQ (envelope.size(), 1u);
}
