#include "widgets/analysis/SpectrumAnalyzer.h"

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
    // Only the bins below Nyquist are read, so only their magnitudes are taken. Reading pair 2i
    // before writing i never overwrites a pair still to be read. The squares summed in double
    // hold every bit, so the one rounding of the root gives hypot's float to the bit without
    // its call; as hypot, an infinite part makes the magnitude infinite even beside a NaN.
    for (int i = 0; i < bins; ++i)
    {
        const auto re = fftData[(size_t) (2 * i)], im = fftData[(size_t) (2 * i + 1)];
        const auto squares = (double) re * re + (double) im * im;
        fftData[(size_t) i] = std::isinf (re) || std::isinf (im) ? std::numeric_limits<float>::infinity() : (float) std::sqrt (squares);
    }

    const auto t = std::isfinite (dtSeconds) ? juce::jlimit (kAnalyserShortestTick, kAnalyserLongestTick, dtSeconds) : kAnalyserLongestTick;
    const auto fallStep = fallRate * kAnalyserTicksPerSecond * t;
    const auto peakStep = peakFallRate * kAnalyserTicksPerSecond * t;
    const auto scale = 2.0f / (float) n;

    for (int i = 0; i < bins; ++i)
    {
        const auto a = fftData[(size_t) i] * scale;
        const auto level = a > 0.0f ? juce::jmax (20.0f * std::log10 (a), kFloorDb) : kFloorDb;

        auto& curve = fallDb[(size_t) i];
        curve = curve < level ? level : juce::jmax (curve - fallStep, level);

        auto& peak = peakDb[(size_t) i];
        auto& hold = peakHoldLeft[(size_t) i];
        if (level > peak)
        {
            peak = level;
            hold = kPeakHoldSeconds;
        }
        else if (hold > 0.0f)
        {
            // The peak stays this tick even when its hold runs out during it. What float
            // subtraction leaves under a microsecond is rounding, not time: 0.75 s is 45 ticks.
            hold -= t;
            if (hold < kAnalyserHoldResolution)
                hold = 0.0f;
        }
        else
        {
            peak = juce::jmax (peak - peakStep, curve);
        }
    }
}
