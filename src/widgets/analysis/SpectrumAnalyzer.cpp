#include "widgets/analysis/SpectrumAnalyzer.h"

#include "look/fx/FloatLanes.h"
#include "widgets/analysis/WindowedTransform.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
constexpr float kAnalyserShortestTick = 1.0f / 240.0f;
constexpr float kAnalyserLongestTick = 0.1f;     // a longer pause counts as this
constexpr float kAnalyserTicksPerSecond = 60.0f; // the fall rates are per sixtieth of a second
constexpr float kAnalyserMinFallRate = 0.01f;
constexpr float kAnalyserHoldResolution = 1.0e-6f; // seconds

/** 20 log10 of each lane, for positive numbers: within three float steps of the library's
    float log10 times 20. The natural logarithm of the mantissa, brought within √½ … √2, from
    the classic minimax polynomial for ln (1 + x) and of the exponent from ln 2 split in two
    parts, so the sum keeps its precision. A subnormal lane reads below −700 dB; lanes that are
    infinite, zero or not numbers are the caller's to replace. */
FloatLanes::Floats decibelsOf (FloatLanes::Floats a)
{
    using namespace FloatLanes;
    constexpr std::int32_t kMantissa = 0x007fffff, kOne = 0x3f800000, kBias = 127;
    constexpr int kMantissaBits = 23;
    constexpr float kPolynomial[] { 7.0376836292e-2f, -1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f };
    constexpr float kLn2High = 0.693359375f, kLn2Low = -2.12194440e-4f;
    constexpr float kDecibelsPerNeper = 8.685889638065036f; // 20 / ln 10

    const auto bits = (Ints) a;
    auto exponent = (bits >> kMantissaBits) - kBias;
    auto mantissa = (Floats) ((bits & kMantissa) | kOne);
    const auto above = mantissa > juce::MathConstants<float>::sqrt2;
    mantissa = select (above, mantissa * 0.5f, mantissa);
    exponent -= above; // a lane's mask is -1 where set
    const auto x = mantissa - 1.0f, xx = x * x;
    auto p = splat (kPolynomial[0]);
    for (size_t k = 1; k < std::size (kPolynomial); ++k)
        p = p * x + kPolynomial[k];
    const auto e = __builtin_convertvector(exponent, Floats);
    const auto ln = (x + (p * x * xx + e * kLn2Low - 0.5f * xx)) + e * kLn2High;
    return ln * kDecibelsPerNeper;
}
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer() = default;
SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::setFFTOrder (int newOrder)
{
    newOrder = juce::jlimit (kMinOrder, kMaxOrder, newOrder);
    if (newOrder == order && transform != nullptr)
        return;

    order = newOrder;
    size = 1 << order;
    transform = std::make_unique<WindowedTransform> (order);

    const auto bins = (size_t) size / 2;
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

int SpectrumAnalyzer::loudestBin() const noexcept
{
    // The highest level (a level that is not a number never counts), then the first bin holding it.
    constexpr float kNone = -1000.0f;
    if (fallDb.size() < 2)
        return 0;
    const auto loudest = FloatLanes::highest (fallDb.data() + 1, fallDb.size() - 1, kNone);
    if (! (loudest > kNone))
        return 0;
    return (int) (std::find (fallDb.begin() + 1, fallDb.end(), loudest) - fallDb.begin());
}

std::vector<float> SpectrumAnalyzer::windowTable() const
{
    return transform != nullptr ? transform->windowTable() : std::vector<float> ((size_t) size, 1.0f);
}

void SpectrumAnalyzer::process (const float* mono, int count, float dtSeconds)
{
    if (transform == nullptr)
        setFFTOrder (order);

    const auto n = size;
    auto* magnitudes = transform->transformNewest (mono, count);
    ++transforms;

    const auto bins = n / 2;
    // Only the bins below Nyquist are read, so only their magnitudes are taken. Reading pair 2i
    // before writing i never overwrites a pair still to be read. The squares summed in double
    // hold every bit, so the one rounding of the root gives hypot's float to the bit without
    // its call; as hypot, an infinite part makes the magnitude infinite even beside a NaN.
    for (int i = 0; i < bins; ++i)
    {
        const auto re = magnitudes[2 * i], im = magnitudes[2 * i + 1];
        const auto squares = (double) re * re + (double) im * im;
        magnitudes[i] = std::isinf (re) || std::isinf (im) ? std::numeric_limits<float>::infinity() : (float) std::sqrt (squares);
    }

    const auto t = std::isfinite (dtSeconds) ? juce::jlimit (kAnalyserShortestTick, kAnalyserLongestTick, dtSeconds) : kAnalyserLongestTick;
    advance (magnitudes, 2.0f / (float) n, bins, t);
}

void SpectrumAnalyzer::advance (const float* magnitudes, float scale, int bins, float t) noexcept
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
    const auto floor = splat (kFloorDb), infinite = splat (std::numeric_limits<float>::infinity());

    for (int i = 0; i < bins; i += kLanes)
    {
        // Silence and a magnitude that is not a number read the floor, an infinite one stays so.
        const auto a = load (magnitudes + i) * scale;
        const auto level = select (a == infinite, infinite, select (a > 0.0f, maxOf (decibelsOf (a), floor), floor));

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
