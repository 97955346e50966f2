#include "widgets/analysis/SpectrumAnalyzer.h"

#include "look/fx/FloatLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kAnalyserShortestTick = 1.0f / 240.0f;
constexpr float kAnalyserLongestTick = 0.1f;     // a longer pause counts as this
constexpr float kAnalyserTicksPerSecond = 60.0f; // the fall rates are per sixtieth of a second
constexpr float kAnalyserMinFallRate = 0.01f;
constexpr float kAnalyserHoldResolution = 1.0e-6f; // seconds
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer() = default;
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::setFFTOrder (int newOrder)
{
    newOrder = juce::jlimit (kMinOrder, kMaxOrder, newOrder);
    if (newOrder == order && fft != nullptr)
        return;

    order = newOrder;
    size = 1 << order;
    fft = std::make_unique<juce::dsp::FFT> (order);
    // The symmetric Hann window, scaled to sum N (mean 1).
    window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);

    const auto bins = (size_t) size / 2;
    fftData.assign ((size_t) size * 2, 0.0f);
    fallDb.assign (bins, kFloorDb);
    peakDb.assign (bins, kFloorDb);
    peakHoldLeft.assign (bins, 0.0f);
}

void SpectrumAnalyzer::setFallRate (float dbPerSixtieth)
{
    if (! std::isfinite (dbPerSixtieth))
        return;
    fallRate = juce::jmax (dbPerSixtieth, kAnalyserMinFallRate);
    peakFallRate = kPeakFallShare * fallRate;
}

bool SpectrumAnalyzer::restsOnFloor() const noexcept
{
    // A held peak on the floor cannot fall further, so its hold time no longer matters.
    const auto onFloor = [] (float db)
    { return db <= kFloorDb; };
    return ! fallDb.empty() && std::all_of (fallDb.begin(), fallDb.end(), onFloor) && std::all_of (peakDb.begin(), peakDb.end(), onFloor);
}

std::vector<float> SpectrumAnalyzer::windowTable() const
{
    std::vector<float> table ((size_t) size, 1.0f);
    if (window != nullptr)
        window->multiplyWithWindowingTable (table.data(), table.size());
    return table;
}

void SpectrumAnalyzer::process (const float* mono, int count, float dtSeconds)
{
    if (fft == nullptr)
        setFFTOrder (order);

    const auto n = size;
    juce::FloatVectorOperations::clear (fftData.data(), 2 * n);
    if (mono != nullptr && count > 0)
    {
        // The newest samples are the last ones.
        const auto used = juce::jmin (count, n);
        juce::FloatVectorOperations::copy (fftData.data(), mono + (count - used), used);
    }
    window->multiplyWithWindowingTable (fftData.data(), (size_t) n);
    fft->performRealOnlyForwardTransform (fftData.data(), false);
    ++transforms;

    const auto bins = n / 2;
    const auto scale = 2.0f / (float) n;
    // Only the bins below Nyquist are read, so only their levels are taken. Reading pair 2i
    // before writing i never overwrites a pair still to be read. The squares summed in double
    // hold every bit, so the one rounding of the root gives hypot's float to the bit without
    // its call; as hypot, an infinite part makes the magnitude infinite even beside a NaN.
    auto* levels = fftData.data();
    for (int i = 0; i < bins; ++i)
    {
        const auto re = levels[2 * i], im = levels[2 * i + 1];
        const auto squares = (double) re * re + (double) im * im;
        const auto magnitude = std::isinf (re) || std::isinf (im) ? std::numeric_limits<float>::infinity() : (float) std::sqrt (squares);
        const auto a = magnitude * scale;
        levels[i] = a > 0.0f ? juce::jmax (20.0f * std::log10 (a), kFloorDb) : kFloorDb;
    }

    const auto t = std::isfinite (dtSeconds) ? juce::jlimit (kAnalyserShortestTick, kAnalyserLongestTick, dtSeconds) : kAnalyserLongestTick;
    fallAndHold (levels, bins, t);
}

void SpectrumAnalyzer::fallAndHold (const float* levels, int bins, float t) noexcept
{
    // Four bins at a time, each lane taking the branch the bin would: a rise above the peak, a
    // peak still held, or one falling towards the curve. Every order's bin count is a multiple
    // of the lanes.
    using namespace FloatLanes;
    jassert (bins % kLanes == 0);
    const auto fallStep = fallRate * kAnalyserTicksPerSecond * t;
    const auto peakStep = peakFallRate * kAnalyserTicksPerSecond * t;
    const auto maxOf = [] (Floats a, Floats b)
    { return select (a < b, b, a); }; // as jmax, lane by lane

    for (int i = 0; i < bins; i += kLanes)
    {
        const auto level = load (levels + i);
        const auto curve = load (fallDb.data() + i);
        const auto fallen = select (curve < level, level, maxOf (curve - fallStep, level));
        store (fallDb.data() + i, fallen);

        const auto peak = load (peakDb.data() + i);
        const auto hold = load (peakHoldLeft.data() + i);
        const auto rises = level > peak;
        const auto held = hold > 0.0f;
        // The peak stays this tick even when its hold runs out during it. What float
        // subtraction leaves under a microsecond is rounding, not time: 0.75 s is 45 ticks.
        const auto holdLeft = hold - t;
        const auto heldFor = select (holdLeft < kAnalyserHoldResolution, splat (0.0f), holdLeft);
        store (peakDb.data() + i, select (rises, level, select (held, peak, maxOf (peak - peakStep, fallen))));
        store (peakHoldLeft.data() + i, select (rises, splat (kPeakHoldSeconds), select (held, heldFor, hold)));
    }
}
