#include "engine/audio/PushedSourceReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double kFillSmoothing = 0.002;
constexpr double kDriftLimit = 0.005;   // clocks further apart than 0.5 % are not one rate: silence
constexpr double kDriftBackIn = 0.004;  // a refused clock sounds again once it measures within this
constexpr double kDoubts = 3.0;         // a settled estimate off by this many uncertainties is refused
constexpr double kCushionPull = 2.0e-5; // correction per cushion's worth of fill off its target
constexpr double kStoppedSeconds = 0.5; // nothing arrived for this long: the source stopped
constexpr double kLowestRate = 4000.0;  // a source reporting a rate outside these is refused
constexpr double kHighestRate = 4.0e6;
constexpr double kMinCushionSeconds = 0.008;
constexpr double kMaxCushionSeconds = 0.15;
constexpr double kCushionStepSeconds = 0.004;
constexpr double kAdjustSeconds = 30.0;
constexpr int kMinAdjustBlocks = 64;
constexpr double kAheadSeconds = 0.5; // a fill far past the cushion that stops falling this long ran ahead
constexpr double kLearnSeconds = 1.0; // after priming, the cushion grows before it would run dry
constexpr int kSafetyFrames = 4;

constexpr int kNodes = SourceMixer::Interpolator::kHistory;

/** A value kept within [low, high]: the interpolation never leaves the range of the nodes it
    was made from, so a step in the source (a block lost or repeated) cannot ring past it. */
float within (float value, float low, float high)
{
    return std::min (std::max (value, low), high);
}

/** Both interpolators' histories as plain nodes, oldest first, a left and right value each, for
    the length of one read. */
struct Nodes
{
    Nodes (const SourceMixer::Interpolator& left, const SourceMixer::Interpolator& right)
    {
        for (int j = 0; j < kNodes; ++j)
        {
            value[j][0] = left.history[(left.historyIndex + j) % kNodes];
            value[j][1] = right.history[(right.historyIndex + j) % kNodes];
        }
    }

    void push (float left, float right)
    {
        std::memmove (value[0], value[1], sizeof (value[0]) * (kNodes - 1));
        value[kNodes - 1][0] = left;
        value[kNodes - 1][1] = right;
    }

    void storeInto (SourceMixer::Interpolator& left, SourceMixer::Interpolator& right) const
    {
        for (int j = 0; j < kNodes; ++j)
        {
            left.history[j] = value[j][0];
            right.history[j] = value[j][1];
        }

        left.historyIndex = right.historyIndex = 0;
    }

    /** PushedSourceReader::interpolate for both channels at one t: the same products, quotients
        and sums in the same order, so each value is the same to the bit. The weights are worked
        out once, and the two channels share each multiplication and division. */
    void interpolate (double t, float& left, float& right) const
    {
        const double a = t + 2.0, b = t + 1.0, c = t, d = t - 1.0, e = t - 2.0;
        const double ab = a * b, abc = ab * c;
        const double w[kNodes] { b * c * d * e, a * c * d * e, ab * d * e, abc * e, abc * d };
#if defined(__SSE2__)
        const auto term = [this, &w] (int j, double divisor)
        {
            const auto node = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (value[j]))));
            return _mm_div_pd (_mm_mul_pd (node, _mm_set1_pd (w[j])), _mm_set1_pd (divisor));
        };
        const auto sum = _mm_add_pd (_mm_sub_pd (_mm_add_pd (_mm_sub_pd (term (0, 24.0), term (1, 6.0)), term (2, 4.0)), term (3, 6.0)), term (4, 24.0));
        const auto out = _mm_cvtpd_ps (sum);
        left = _mm_cvtss_f32 (out);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        limit (left, right);
#else
        const auto sum = [this, &w] (int side)
        {
            const auto h = [this, side] (int j)
            { return (double) value[j][side]; };
            return h (0) * w[0] / 24.0 - h (1) * w[1] / 6.0 + h (2) * w[2] / 4.0 - h (3) * w[3] / 6.0 + h (4) * w[4] / 24.0;
        };
        left = (float) sum (0);
        right = (float) sum (1);
        limit (left, right);
#endif
    }

    void limit (float& left, float& right) const
    {
        float low[2] { value[0][0], value[0][1] }, high[2] { value[0][0], value[0][1] };

        for (int j = 1; j < kNodes; ++j)
            for (int side = 0; side < 2; ++side)
            {
                low[side] = std::min (low[side], value[j][side]);
                high[side] = std::max (high[side], value[j][side]);
            }

        left = within (left, low[0], high[0]);
        right = within (right, low[1], high[1]);
    }

    alignas (8) float value[kNodes][2];
};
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

    float low = state.history[0], high = state.history[0];
    for (float node : state.history)
        low = std::min (low, node), high = std::max (high, node);

    return within ((float) value, low, high);
}

int PushedSourceReader::refuseRate (SourceMixer& mixer, SourceMixer::Source& slot, double slotRate, int numFrames)
{
    if (slot.fault.load (std::memory_order_relaxed) != SourceMixer::Fault::absurdRate)
    {
        slot.faultFigure.store (std::isfinite (slotRate) ? slotRate : 0.0, std::memory_order_relaxed);
        slot.fault.store (SourceMixer::Fault::absurdRate, std::memory_order_relaxed);
    }

    // No rate to convert at: what arrives is dropped, and sound that was playing fades from its
    // last value, at no pitch at all.
    slot.consume (slot.fill());
    slot.clockStarted = false;
    const bool sounding = slot.primed && ! slot.fadeInNext;
    slot.primed = false;
    slot.fadeInNext = true;

    if (! sounding)
        return 0;

    const int fade = std::min (kFadeFrames, numFrames);
    const auto lastOf = [] (const SourceMixer::Interpolator& state)
    { return state.history[(state.historyIndex + SourceMixer::Interpolator::kHistory - 1) % SourceMixer::Interpolator::kHistory]; };
    const float left = lastOf (slot.interpL), right = lastOf (slot.interpR);

    for (int j = 0; j < fade; ++j)
    {
        const auto gain = 1.0f - (float) (j + 1) / (float) fade;
        mixer.outL[(size_t) j] = left * gain;
        mixer.outR[(size_t) j] = right * gain;
    }

    return fade;
}

int PushedSourceReader::read (SourceMixer& mixer, int sourceIndex, int numFrames, std::optional<double> readSeconds)
{
    auto& slot = mixer.sources[(size_t) sourceIndex];
    slot.takeUpRestart();

    if (! slot.enabled.load (std::memory_order_relaxed))
    {
        slot.primed = false;
        return 0;
    }

    numFrames = std::min (numFrames, (int) mixer.outL.size());
    const double slotRate = slot.sampleRate.load (std::memory_order_relaxed);

    if (numFrames < 1 || slotRate == 0.0)
        return 0; // nothing pushed yet

    if (! (slotRate >= kLowestRate && slotRate <= kHighestRate))
        return refuseRate (mixer, slot, slotRate, numFrames);

    if (slot.fault.load (std::memory_order_relaxed) == SourceMixer::Fault::absurdRate)
        slot.fault.store (SourceMixer::Fault::none, std::memory_order_relaxed);

    const double ratio = slotRate / mixer.sampleRate;
    int fill = slot.fill();

    const int minTarget = std::max (2 * slot.pushBlock.load (std::memory_order_relaxed), (int) (slotRate * kMinCushionSeconds));
    const int maxTarget = std::max ((int) (slotRate * kMaxCushionSeconds), 4 * minTarget);
    const int step = std::max (minTarget / 2, (int) (slotRate * kCushionStepSeconds));
    const int adjustEvery = std::max (kMinAdjustBlocks, (int) (mixer.sampleRate * kAdjustSeconds / numFrames));

    const int target = std::max (std::min (slot.targetFill > 0 ? slot.targetFill : minTarget, maxTarget), minTarget);
    // Source frames the engine has asked for since frames last arrived: what a cushion covers.
    const auto waitedSinceArrival = [&slot, ratio, maxTarget]
    { return (int) std::min<std::int64_t> (maxTarget, (std::int64_t) std::ceil ((double) (slot.engineFrames - slot.arrivalAt) * ratio)); };
    slot.targetFill = target;
    const int need = (int) std::ceil (ratio * numFrames) + target + kSafetyFrames;

    const bool priming = ! slot.primed;
    if (priming)
    {
        if (fill < need)
            return 0; // silent until a full cushion has arrived

        slot.primed = true;
        slot.aheadSince = -1;
        slot.blocksSinceAdjust = 0;
        slot.smoothedFill = fill;
        slot.drift = 0.0;
        slot.engineFrames = 0;
        slot.consumedFrames = 0;
        slot.arrivedFrames = fill;
        slot.arrivalAt = 0;
        slot.arrivalSeconds = readSeconds.value_or (0.0);

        // The clock is the same one after a stall: only a new rate or a restart forgets it.
        if (! slot.clockStarted || slot.clockRatio != ratio)
            slot.clock.restart (ratio, mixer.sampleRate);
        else
            slot.clock.breakSegment();
        slot.clockStarted = true;
        slot.clockRatio = ratio;

        if (slot.fault.load (std::memory_order_relaxed) == SourceMixer::Fault::stoppedArriving)
            slot.fault.store (SourceMixer::Fault::none, std::memory_order_relaxed);
    }

    // The clock's drift from the frames that arrived against the frames the engine asked for, and
    // apart from it a gentle pull that keeps the cushion at its target. Only the first follows the
    // source's clock; the pull answers the cushion's steps and jitter, and never shows as drift.
    const std::int64_t arrived = slot.consumedFrames + fill;
    if (arrived > slot.arrivedFrames)
    {
        // What the engine asked for while nothing came is what the cushion has to cover.
        slot.longestGap = std::max (slot.longestGap, waitedSinceArrival());
        slot.arrivalAt = slot.engineFrames;
        slot.arrivalSeconds = readSeconds.value_or (0.0);
        // A wait that ran the cushion dry is known in full only now.
        if (slot.refilling)
            slot.targetFill = std::min (std::max (slot.targetFill, slot.longestGap + step), maxTarget);
    }
    slot.arrivedFrames = arrived;
    slot.clock.add (slot.engineFrames, arrived, readSeconds);
    slot.engineFrames += numFrames;

    // Judged by the clock where the read's time is known: an engine catching up in a burst asks
    // for half a second of frames in a fraction of one, while the source delivers at its pace.
    const bool stopped = readSeconds ? *readSeconds - slot.arrivalSeconds >= kStoppedSeconds
                                     : slot.engineFrames - slot.arrivalAt >= (std::int64_t) (mixer.sampleRate * kStoppedSeconds);
    if (stopped)
    {
        // The source stopped: what is left has faded out as the cushion ran dry; it primes again
        // when frames come back.
        slot.primed = false;
        slot.fadeInNext = true;
        slot.faultFigure.store (kStoppedSeconds, std::memory_order_relaxed);
        slot.fault.store (SourceMixer::Fault::stoppedArriving, std::memory_order_relaxed);
        return 0;
    }

    const double estimate = slot.clock.drift();
    slot.publishedDrift.store (estimate, std::memory_order_relaxed);

    // A clock off its rate by more than clocks drift, beyond doubt, is no clock to follow: rather
    // than play it at the limit's pitch, the slot goes silent and says so.
    const double measured = slot.clock.measuredDrift();
    const double doubt = kDoubts * slot.clock.uncertainty();
    const bool wasOff = slot.fault.load (std::memory_order_relaxed) == SourceMixer::Fault::clockOffRate;
    const bool settled = slot.clock.settled();
    const bool off = wasOff ? ! (settled && std::abs (measured) <= kDriftBackIn)
                            : settled && std::abs (measured) - doubt > kDriftLimit;
    if (off != wasOff)
    {
        slot.faultFigure.store (measured * 1.0e6, std::memory_order_relaxed);
        slot.fault.store (off ? SourceMixer::Fault::clockOffRate : SourceMixer::Fault::none, std::memory_order_relaxed);
    }

    slot.smoothedFill += (fill - slot.smoothedFill) * kFillSmoothing;
    // The pull is gentle, so that the cushion's own ripple never bends the pitch audibly.
    const double pull = juce::jlimit (-kCushionPull, kCushionPull, (slot.smoothedFill - need) / std::max (target, 1) * kCushionPull);
    // An estimate beyond what clocks drift is not followed at all, never to a limit, nor on its
    // way there: a measurement past the limit holds the pitch before the estimate drawn toward it
    // reaches the limit, which it does seconds later. The sound keeps its pitch while the
    // estimate settles, or falls silent once it is certain.
    const bool followable = std::abs (estimate) <= kDriftLimit && std::abs (measured) <= kDriftLimit;
    const double followed = followable ? estimate : 0.0;
    slot.drift = off ? 0.0 : juce::jlimit (-kDriftLimit, kDriftLimit, followed + pull);
    const double steppedRatio = ratio * (1.0 + slot.drift);

    slot.publishedTarget.store (target, std::memory_order_relaxed);
    slot.publishedFill.store (fill, std::memory_order_relaxed);

    if (slot.refilling)
    {
        // Played dry, a cushion that ran out would run out again at the next late block: the
        // sound comes back, faded in, once the grown cushion is there.
        if (fill < need)
            return 0;
        slot.refilling = false;
    }

    if (off)
    {
        // Keep taking what arrives, so that the estimate keeps measuring; sound only the fade.
        if (slot.fadeInNext)
        {
            const int excess = fill - need;
            slot.consume (excess);
            slot.consumedFrames += std::max (excess, 0);
            return 0;
        }
        numFrames = std::min (numFrames, kFadeFrames);
    }

    // Far past the cushion: either the engine was held back and is catching up in a burst, which
    // drains the backlog by itself, or the producer ran ahead. Cutting the backlog would be a
    // jump in the sound, so only a fill that stops falling is cut back, or one before any sound.
    const bool ahead = fill > need + 4 * target;
    if (! ahead)
        slot.aheadSince = -1;
    else if (slot.aheadSince < 0 || fill < slot.aheadLowest - step)
    {
        slot.aheadSince = slot.engineFrames;
        slot.aheadLowest = fill;
    }

    if (ahead && (priming || slot.engineFrames - slot.aheadSince >= (std::int64_t) (mixer.sampleRate * kAheadSeconds)))
    {
        // The producer ran ahead: jump to the cushion rather than carry the extra latency.
        slot.aheadSince = -1;
        slot.consume (fill - need);
        slot.consumedFrames += fill - need;
        slot.smoothedFill = need;
        slot.blocksSinceAdjust = 0;
        slot.overruns.fetch_add (1, std::memory_order_relaxed);
        fill = need;
    }
    else if (++slot.blocksSinceAdjust >= adjustEvery)
    {
        // Steady for a while: let the latency creep down, never below the waits seen lately.
        slot.targetFill = std::max ({ target - step, minTarget, std::min (slot.longestGap + step, target) });
        slot.blocksSinceAdjust = 0;
        slot.longestGap = 0;
    }

    const int copied = slot.peek (mixer.inL.data(), mixer.inR.data(), std::min (fill, (int) mixer.inL.size()));

    int produce = numFrames;

    // The cushion grows to cover the longest wait for frames seen lately, and refills.
    const auto growAndRefill = [&]
    {
        slot.targetFill = std::min (std::max ({ target + step, slot.longestGap + step, waitedSinceArrival() + step }), maxTarget);
        slot.blocksSinceAdjust = 0;
        slot.underruns.fetch_add (1, std::memory_order_relaxed);
        slot.refilling = true;
    };
    const int blockNeed = (int) std::ceil (steppedRatio * numFrames) + kSafetyFrames;

    if (fill < blockNeed)
    {
        produce = (int) std::floor ((fill - kSafetyFrames) / steppedRatio);
        growAndRefill();

        if (produce < 1)
        {
            slot.fadeInNext = true;
            return 0;
        }
    }
    else if (slot.engineFrames <= (std::int64_t) (mixer.sampleRate * kLearnSeconds) && fill - blockNeed < blockNeed)
    {
        // Newly primed, the cushion has yet to learn how the source delivers: one that leaves too
        // little for the next read grows now, this block fading out, rather than at the first
        // wait as long later on, in the middle of what is being played or recorded.
        growAndRefill();
    }

    // Both channels step together; output stops where the copied input ends, so a source far
    // faster than the engine never reads past the scratch.
    auto& left = slot.interpL;
    auto& right = slot.interpR;
    int consumed = 0;
    int produced = 0;

    Nodes nodes (left, right);
    double position = left.position;

    for (; produced < produce; ++produced)
    {
        while (position >= 1.0 && consumed < copied)
        {
            nodes.push (mixer.inL[(size_t) consumed], mixer.inR[(size_t) consumed]);
            ++consumed;
            position -= 1.0;
        }

        if (position >= 1.0)
            break;

        nodes.interpolate (position, mixer.outL[(size_t) produced], mixer.outR[(size_t) produced]);
        position += steppedRatio;
    }

    nodes.storeInto (left, right);
    left.position = right.position = position;
    slot.consume (std::min (consumed, copied));
    slot.consumedFrames += std::min (consumed, copied);

    // After a block that ran short the sound comes back faded in, as it went: a glitch fades, it
    // does not click.
    if (std::exchange (slot.fadeInNext, false))
    {
        const int fade = std::min (kFadeFrames, produced);

        for (int j = 0; j < fade; ++j)
        {
            const auto gain = (float) (j + 1) / (float) (fade + 1);
            mixer.outL[(size_t) j] *= gain;
            mixer.outR[(size_t) j] *= gain;
        }
    }

    if (produced < numFrames || off || slot.refilling)
    {
        slot.fadeInNext = true;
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
