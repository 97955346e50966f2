#include "engine/audio/PushedSourceReader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kFillSmoothing = 0.002;
constexpr double kDriftLimit = 0.005;
constexpr double kDriftSmoothing = 0.01;
constexpr double kMinCushionSeconds = 0.008;
constexpr double kMaxCushionSeconds = 0.15;
constexpr double kCushionStepSeconds = 0.004;
constexpr double kAdjustSeconds = 30.0;
constexpr int kMinAdjustBlocks = 64;
constexpr int kSafetyFrames = 4;

constexpr int kNodes = SourceMixer::Interpolator::kHistory;

/** An interpolator's history as plain nodes, oldest first, for the length of one read. */
struct Nodes
{
    explicit Nodes (const SourceMixer::Interpolator& state)
    {
        for (int j = 0; j < kNodes; ++j)
            value[j] = state.history[(state.historyIndex + j) % kNodes];
    }

    void push (float sample)
    {
        std::copy (value + 1, value + kNodes, value);
        value[kNodes - 1] = sample;
    }

    void storeInto (SourceMixer::Interpolator& state) const
    {
        std::copy (value, value + kNodes, state.history);
        state.historyIndex = 0;
    }

    float value[kNodes];
};

/** PushedSourceReader::interpolate for both channels at one t: the same products, quotients and
    sums in the same order, so each value is the same to the bit; the weights are worked out once. */
void interpolatePair (const Nodes& left, const Nodes& right, double t, float& outLeft, float& outRight)
{
    const double a = t + 2.0, b = t + 1.0, c = t, d = t - 1.0, e = t - 2.0;
    const double ab = a * b, abc = ab * c;
    const double w0 = b * c * d * e, w1 = a * c * d * e, w2 = ab * d * e, w3 = abc * e, w4 = abc * d;
    const auto value = [&] (const float* h)
    {
        return (double) h[0] * w0 / 24.0 - (double) h[1] * w1 / 6.0 + (double) h[2] * w2 / 4.0 - (double) h[3] * w3 / 6.0
               + (double) h[4] * w4 / 24.0;
    };
    outLeft = (float) value (left.value);
    outRight = (float) value (right.value);
}
} // namespace

float PushedSourceReader::interpolate (const SourceMixer::Interpolator& state, double t)
{
    // Nodes -2..+2, oldest first; historyIndex is the oldest entry (the next to be overwritten).
    constexpr int n = SourceMixer::Interpolator::kHistory;
    const auto h = [&state] (int j)
    { return (double) state.history[(state.historyIndex + j) % n]; };

    const double a = t + 2.0, b = t + 1.0, c = t, d = t - 1.0, e = t - 2.0;
    const double value = h (0) * (b * c * d * e) / 24.0
                         - h (1) * (a * c * d * e) / 6.0
                         + h (2) * (a * b * d * e) / 4.0
                         - h (3) * (a * b * c * e) / 6.0
                         + h (4) * (a * b * c * d) / 24.0;
    return (float) value;
}

int PushedSourceReader::read (SourceMixer& mixer, int sourceIndex, int numFrames)
{
    auto& slot = mixer.sources[(size_t) sourceIndex];
    slot.takeUpRestart();

    if (! slot.enabled.load (std::memory_order_relaxed))
    {
        slot.primed = false;
        return 0;
    }

    const double slotRate = slot.sampleRate.load (std::memory_order_relaxed);
    const double ratio = slotRate / mixer.sampleRate;

    if (slotRate <= 0.0 || ratio <= 0.0 || numFrames < 1)
        return 0;

    numFrames = std::min (numFrames, (int) mixer.outL.size());
    int fill = slot.fill();

    const int minTarget = std::max (2 * slot.pushBlock.load (std::memory_order_relaxed), (int) (slotRate * kMinCushionSeconds));
    const int maxTarget = std::max ((int) (slotRate * kMaxCushionSeconds), 4 * minTarget);
    const int step = std::max (minTarget / 2, (int) (slotRate * kCushionStepSeconds));
    const int adjustEvery = std::max (kMinAdjustBlocks, (int) (mixer.sampleRate * kAdjustSeconds / numFrames));

    const int target = std::max (std::min (slot.targetFill > 0 ? slot.targetFill : minTarget, maxTarget), minTarget);
    slot.targetFill = target;
    const int need = (int) std::ceil (ratio * numFrames) + target + kSafetyFrames;

    if (! slot.primed)
    {
        if (fill < need)
            return 0; // silent until a full cushion has arrived

        slot.primed = true;
        slot.blocksSinceAdjust = 0;
        slot.smoothedFill = fill;
        slot.drift = 0.0;
    }

    slot.smoothedFill += (fill - slot.smoothedFill) * kFillSmoothing;
    const double error = juce::jlimit (-kDriftLimit, kDriftLimit, (slot.smoothedFill - need) / std::max (target, 1) * kDriftLimit);
    slot.drift += (error - slot.drift) * kDriftSmoothing;
    const double steppedRatio = ratio * (1.0 + slot.drift);

    slot.publishedTarget.store (target, std::memory_order_relaxed);
    slot.publishedFill.store (fill, std::memory_order_relaxed);
    slot.publishedDrift.store (slot.drift, std::memory_order_relaxed);

    if (fill > need + 4 * target)
    {
        // The producer ran ahead: jump to the cushion rather than carry the extra latency.
        slot.consume (fill - need);
        slot.smoothedFill = need;
        slot.blocksSinceAdjust = 0;
        slot.overruns.fetch_add (1, std::memory_order_relaxed);
        fill = need;
    }
    else if (++slot.blocksSinceAdjust >= adjustEvery)
    {
        // Steady for a while: let the latency creep down.
        slot.targetFill = std::max (target - step, minTarget);
        slot.blocksSinceAdjust = 0;
    }

    const int copied = slot.peek (mixer.inL.data(), mixer.inR.data(), std::min (fill, (int) mixer.inL.size()));

    int produce = numFrames;

    if (fill < (int) std::ceil (steppedRatio * numFrames) + kSafetyFrames)
    {
        produce = (int) std::floor ((fill - kSafetyFrames) / steppedRatio);
        slot.targetFill = std::min (target + step, maxTarget);
        slot.blocksSinceAdjust = 0;
        slot.underruns.fetch_add (1, std::memory_order_relaxed);

        if (produce < 1)
            return 0;
    }

    // Both channels step together; output stops where the copied input ends, so a source far
    // faster than the engine never reads past the scratch.
    auto& left = slot.interpL;
    auto& right = slot.interpR;
    int consumed = 0;
    int produced = 0;

    Nodes nodesLeft (left), nodesRight (right);
    double position = left.position;

    for (; produced < produce; ++produced)
    {
        while (position >= 1.0 && consumed < copied)
        {
            nodesLeft.push (mixer.inL[(size_t) consumed]);
            nodesRight.push (mixer.inR[(size_t) consumed]);
            ++consumed;
            position -= 1.0;
        }

        if (position >= 1.0)
            break;

        interpolatePair (nodesLeft, nodesRight, position, mixer.outL[(size_t) produced], mixer.outR[(size_t) produced]);
        position += steppedRatio;
    }

    nodesLeft.storeInto (left);
    nodesRight.storeInto (right);
    left.position = right.position = position;
    slot.consume (std::min (consumed, copied));

    if (produced < numFrames)
    {
        const int fade = std::min (kFadeFrames, produced);

        for (int j = 1; j <= fade; ++j)
        {
            const auto gain = 1.0f - (float) j / (float) fade;
            const auto index = (size_t) (produced - fade + j - 1);
            mixer.outL[index] *= gain;
            mixer.outR[index] *= gain;
        }
    }

    return produced;
}
