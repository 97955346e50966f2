/*
 * Turns a spectrum curve into one brightness value per bin, relative to a falling reference or to
 * each bin's own average. `update` runs once per new curve and works from the time since its last
 * call; `factor` then converts a stored value for drawing. `primed` links the two halves: whatever
 * clears it makes the next `update` start again from the curve it is given.
 */
#include "widgets/analysis/HighlightMap.h"

#include "look/fx/FloatLanes.h"

#include <cmath>

namespace
{
constexpr float kHighlightFloorDb = -100.0f;
constexpr float kHighlightFirstTick = 1.0f / 60.0f;
constexpr float kHighlightShortest = 1.0f / 240.0f;
constexpr float kHighlightLongest = 0.1f;
constexpr float kHighlightOnAbove = 0.0001f;
constexpr float kHighlightDimmest = 0.15f;
} // namespace

void HighlightMap::setMode (int newMode)
{
    newMode = juce::jlimit ((int) off, (int) contrast, newMode);
    if (newMode != mode)
        primed = false;
    mode = newMode;
}

void HighlightMap::setAmount (float newAmount)
{
    if (std::isfinite (newAmount))
        amount = juce::jlimit (0.0f, 1.0f, newAmount);
}

bool HighlightMap::isOn() const noexcept
{
    return mode != off && amount > kHighlightOnAbove;
}

float HighlightMap::factor (float value) const noexcept
{
    // With amount 0.7 the factor runs from 0.3 at value 0 to 1.7 at value 1; with amount 1, value
    // 0 would give 0 and is held at 0.15.
    return isOn() ? juce::jmax (amount * (2.0f * value - 1.0f) + 1.0f, kHighlightDimmest) : 1.0f;
}

void HighlightMap::update (const std::vector<float>& curveDb, juce::uint32 nowMs)
{
    const auto n = curveDb.size();
    // Averages belong to bins by index, so a different bin count makes the old ones meaningless.
    if (baselineDb.size() != n)
    {
        baselineDb.assign (n, 0.0f);
        primed = false;
    }
    values.resize (n);

    auto loudest = kHighlightFloorDb;
    // The search starts from bin 1 and goes on at bin 2, leaving out the DC. The size check also
    // keeps n - 2 from wrapping round.
    if (n >= 2)
        loudest = FloatLanes::highest (curveDb.data() + 2, n - 2, curveDb[1]);

    // Unsigned, so a counter that wrapped still gives the true elapsed time.
    const auto elapsed = nowMs - lastMs;
    const auto valid = elapsed <= kRestartAfterMs && primed;
    // The limits keep two updates in the same millisecond from standing still (1/240 s is used)
    // and a slow frame from moving the map by more than 0.1 s.
    const auto t = elapsed > kRestartAfterMs ? kHighlightFirstTick : juce::jlimit (kHighlightShortest, kHighlightLongest, (float) elapsed * 0.001f);
    // Exponential form makes the averaging independent of the frame rate: at 1/60 s and adaptRate
    // 0.003 alpha is about 0.003, and two half-length steps compose to the same result.
    const auto alpha = 1.0f - (float) std::exp (-(double) t * juce::jmax (60.0 * (double) adaptRate, 0.0001));
    lastMs = nowMs;

    // Rises at once but falls by 20 dB a second, so 2 dB over 0.1 s, and not below the loudest
    // bin.
    referenceDb = ! valid || loudest > referenceDb ? loudest : juce::jmax (referenceDb - kReferenceFallDbPerSecond * t, loudest);
    baselineValid = valid;
    primed = true;

    // Four bins at a time, each lane worked out as the bin alone would be.
    using namespace FloatLanes;
    const auto* curve = curveDb.data();
    auto* value = values.data();
    auto* baseline = baselineDb.data();
    size_t i = 0;
    if (mode == level)
    {
        const auto range = juce::jmax (levelRangeDb, 1.0f);
        const auto levelValue = [this, range] (auto l)
        { return 1.0f - (referenceDb - l) / range; };
        for (; i + kLanes <= n; i += kLanes)
            store (value + i, clamp (levelValue (load (curve + i)), 0.0f, 1.0f));
        for (; i < n; ++i)
            value[i] = juce::jlimit (0.0f, 1.0f, levelValue (curve[i]));
    }
    else
    {
        const auto range = juce::jmax (2.0f * contrastRangeDb, 1.0f);
        // Generic, so the same formula serves four lanes and a single float. The baseline moves
        // first and the bin is compared with the moved one; on a restart both are equal and the
        // value is 0.5. With a 10 dB range, 5 dB above the baseline gives 0.75.
        const auto contrastValue = [this, range, alpha] (auto l, auto& b)
        {
            b = baselineValid ? b + (l - b) * alpha : l;
            return (l - b) / range + 0.5f;
        };
        for (; i + kLanes <= n; i += kLanes)
        {
            auto b = load (baseline + i);
            store (value + i, clamp (contrastValue (load (curve + i), b), 0.0f, 1.0f));
            store (baseline + i, b);
        }
        for (; i < n; ++i)
            value[i] = juce::jlimit (0.0f, 1.0f, contrastValue (curve[i], baseline[i]));
    }
}
