#include "widgets/analysis/PeakReadout.h"

#include "widgets/analysis/SpectrumGeometry.h"
#include "widgets/analysis/WindowedTransform.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kReadoutAround = 128; // bins each side whose median is the peak's ground
} // namespace

PeakReadout::PeakReadout() = default;
PeakReadout::~PeakReadout() = default;

float PeakReadout::offsetFromNeighbours (float below, float at, float above) noexcept
{
    // A lone partial's magnitudes at a bin and its neighbours follow the Hann window's
    // transform, which solves for its offset as this ratio: exact for the periodic window, within
    // a thousandth of a bin for the symmetric one at this length.
    const auto sum = below + 2.0f * at + above;
    if (! (sum > 0.0f))
        return 0.0f;
    return juce::jlimit (-0.5f, 0.5f, 2.0f * (above - below) / sum);
}

bool PeakReadout::standsClear (const float* powers, int bin, float power) noexcept
{
    const auto bins = kSize / 2;
    const auto first = juce::jmax (1, bin - kReadoutAround), last = juce::jmin (bins - 1, bin + kReadoutAround);
    around.assign (powers + first, powers + last + 1);
    const auto middle = around.begin() + (std::ptrdiff_t) around.size() / 2;
    std::nth_element (around.begin(), middle, around.end());
    return power > *middle * std::pow (10.0f, kClearAboveDb / 10.0f);
}

void PeakReadout::process (const float* mono, int count, double sampleRate)
{
    hz = 0.0f;
    if (transform == nullptr)
    {
        transform = std::make_unique<WindowedTransform> (kOrder);
        around.reserve ((size_t) kReadoutAround * 2 + 1);
    }
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    auto* data = transform->transformNewest (mono, count);

    // Powers in place of the pairs; reading pair 2i before writing i overwrites nothing unread.
    const auto bins = kSize / 2;
    for (int i = 0; i < bins; ++i)
    {
        const auto re = data[2 * i], im = data[2 * i + 1];
        const auto power = re * re + im * im;
        data[i] = std::isfinite (power) ? power : 0.0f;
    }

    const auto binHz = sampleRate / kSize;
    const auto firstBin = juce::jmax (2, (int) std::ceil (kLowestHz / binHz));
    auto peak = -1;
    auto peakPower = 0.0f;
    for (int i = firstBin; i < bins - 1; ++i)
        if (data[i] > peakPower)
        {
            peakPower = data[i];
            peak = i;
        }
    if (peak < 0)
        return;

    const auto scale = 2.0f / (float) kSize;
    const auto levelDb = 10.0f * std::log10 (peakPower * scale * scale);
    if (! (levelDb > kQuietestDb) || ! standsClear (data, peak, peakPower))
        return;

    const auto magnitude = [data] (int i)
    { return std::sqrt (data[i]); };
    const auto offset = offsetFromNeighbours (magnitude (peak - 1), magnitude (peak), magnitude (peak + 1));
    hz = (float) (((double) peak + offset) * binHz);
}

juce::String PeakReadout::text() const
{
    return hz > 0.0f ? SpectrumGeometry::noteText (hz) : juce::String();
}
