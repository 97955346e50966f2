#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Per bin of a spectrum curve, a value 0..1 that brightens (above 0.5) or dims (below) it:
    "Level" ranks each bin against a slowly falling reference, the loudest level lately; "Contrast"
    against the bin's own long-term average, so what is newly prominent stands out. A pause of more
    than 500 ms, or a change of mode, restarts the reference and the averages from the current
    curve. [[ message_thread ]]
*/
struct HighlightMap
{
    enum Mode
    {
        off = 0,
        level = 1,
        contrast = 2
    };

    static constexpr juce::uint32 kRestartAfterMs = 500;
    static constexpr float kReferenceFallDbPerSecond = 20.0f;

    /** Chooses a mode, clamped to off..contrast; a different one restarts the map. */
    void setMode (int newMode);

    /** The amount, clamped to 0..1; a value that is not finite keeps the current one. */
    void setAmount (float newAmount);

    /** The drawing uses the map: a mode is on and the amount is above 0.0001. */
    bool isOn() const noexcept;

    /** Updates `values` from the curve (one level per bin; bin 0, the DC, never sets the
        reference) at the millisecond counter's `nowMs`. Allocates only when the bin count
        changes. */
    void update (const std::vector<float>& curveDb, juce::uint32 nowMs);

    /** The drawing's brightness factor for a value: max (amount × (2v − 1) + 1, 0.15) while on,
        else 1. */
    float factor (float value) const noexcept;

    int mode = off;
    float amount = 0.7f;
    float levelRangeDb = 45.0f;    // Level: dB under the reference where a bin reaches 0
    float contrastRangeDb = 10.0f; // Contrast: dB over or under the baseline that reach 1 or 0
    float adaptRate = 0.003f;      // Contrast: baseline smoothing per sixtieth of a second
    float referenceDb = 0.0f;
    std::vector<float> baselineDb;
    bool primed = false;        // an update ran since the last restart
    bool baselineValid = false; // the last update continued the averages
    juce::uint32 lastMs = 0;
    std::vector<float> values; // per bin, 0.5 neutral
};
