#include "widgets/analysis/HighlightMap.h"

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
    return isOn() ? juce::jmax (amount * (2.0f * value - 1.0f) + 1.0f, kHighlightDimmest) : 1.0f;
}

void HighlightMap::update (const std::vector<float>& curveDb, juce::uint32 nowMs)
{
    const auto n = curveDb.size();
    if (baselineDb.size() != n)
    {
        baselineDb.assign (n, 0.0f);
        primed = false;
    }
    values.resize (n);

    auto loudest = kHighlightFloorDb;
    if (n >= 2)
    {
        loudest = curveDb[1];
        for (size_t i = 2; i < n; ++i)
            loudest = juce::jmax (loudest, curveDb[i]);
    }

    // Unsigned, so a counter that wrapped still gives the true elapsed time.
    const auto elapsed = nowMs - lastMs;
    const auto valid = elapsed <= kRestartAfterMs && primed;
    const auto t = elapsed > kRestartAfterMs ? kHighlightFirstTick : juce::jlimit (kHighlightShortest, kHighlightLongest, (float) elapsed * 0.001f);
    const auto alpha = 1.0f - (float) std::exp (-(double) t * juce::jmax (60.0 * (double) adaptRate, 0.0001));
    lastMs = nowMs;

    referenceDb = ! valid || loudest > referenceDb ? loudest : juce::jmax (referenceDb - kReferenceFallDbPerSecond * t, loudest);
    baselineValid = valid;
    primed = true;

    for (size_t i = 0; i < n; ++i)
    {
        const auto l = curveDb[i];
        if (mode == level)
        {
            values[i] = juce::jlimit (0.0f, 1.0f, 1.0f - (referenceDb - l) / juce::jmax (levelRangeDb, 1.0f));
        }
        else
        {
            auto& b = baselineDb[i];
            b = baselineValid ? b + (l - b) * alpha : l;
            values[i] = juce::jlimit (0.0f, 1.0f, (l - b) / juce::jmax (2.0f * contrastRangeDb, 1.0f) + 0.5f);
        }
    }
}
