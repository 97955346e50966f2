#include "sfz/Voice.h"

#include <cmath>

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define TONARIUM_VOICE_AVX 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sfz
{
namespace
{
    constexpr float kTurnOffFadeSeconds = 0.006f;

    /** Envelope levels computed ahead, on the stack. */
    constexpr int kLevelFrames = 64;

    /** How near (in frames) the read position may come to the last frame whose four points lie
        inside before a run hands over to the careful frames: far more than the rounding of a
        run's sums of increments. */
    constexpr double kEdgeMargin = 1.0 / 64.0;

    /** 4-point Hermite (Catmull-Rom) between y1 and y2, t in 0..1. */
    inline float hermite (float y0, float y1, float y2, float y3, float t) noexcept
    {
        const auto c1 = 0.5f * (y2 - y0);
        const auto c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const auto c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        return ((c3 * t + c2) * t + c1) * t + y1;
    }

#if defined(__SSE2__)
    /** hermite() on four frames at once: the same operations in the same order, so each lane
        rounds as the plain function does. */
    inline __m128 hermite (__m128 y0, __m128 y1, __m128 y2, __m128 y3, __m128 t) noexcept
    {
        const auto half = _mm_set1_ps (0.5f);
        const auto c1 = _mm_mul_ps (half, _mm_sub_ps (y2, y0));
        const auto c2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (_mm_set1_ps (2.5f), y1)), _mm_mul_ps (_mm_set1_ps (2.0f), y2)), _mm_mul_ps (half, y3));
        const auto c3 = _mm_add_ps (_mm_mul_ps (half, _mm_sub_ps (y3, y0)), _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (y1, y2)));
        return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c3, t), c2), t), c1), t), y1);
    }

    /** The four points of each of four frames, read as one row per frame and turned into one
        register per point. */
    inline __m128 interpolateFour (const float* frames, const int (&index)[4], __m128 t) noexcept
    {
        auto r0 = _mm_loadu_ps (frames + index[0] - 1);
        auto r1 = _mm_loadu_ps (frames + index[1] - 1);
        auto r2 = _mm_loadu_ps (frames + index[2] - 1);
        auto r3 = _mm_loadu_ps (frames + index[3] - 1);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        return hermite (r0, r1, r2, r3, t);
    }

    /** to += from * level * gain, in accumulate's order of operations. */
    inline void accumulateFour (float* to, __m128 fromTimesLevel, __m128 gain) noexcept
    {
        _mm_storeu_ps (to, _mm_add_ps (_mm_loadu_ps (to), _mm_mul_ps (fromTimesLevel, gain)));
    }
#endif

#if TONARIUM_VOICE_AVX
    /** Read once when the library loads, so the audio thread never meets a guarded static. */
    const bool voiceCpuHasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();

    /** hermite() on eight frames: four points from each frame's row, read as two rows a
        register and turned into one register per point. */
    __attribute__ ((target ("avx"))) inline __m256 interpolateEight (const float* frames, const int (&index)[8], __m256 t) noexcept
    {
        const auto row = [frames, &index] (int k)
        { return _mm_loadu_ps (frames + index[k] - 1); };
        const auto r0 = _mm256_set_m128 (row (4), row (0)), r1 = _mm256_set_m128 (row (5), row (1));
        const auto r2 = _mm256_set_m128 (row (6), row (2)), r3 = _mm256_set_m128 (row (7), row (3));
        const auto t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const auto t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        const auto y0 = _mm256_shuffle_ps (t0, t2, 0x44), y1 = _mm256_shuffle_ps (t0, t2, 0xee);
        const auto y2 = _mm256_shuffle_ps (t1, t3, 0x44), y3 = _mm256_shuffle_ps (t1, t3, 0xee);
        const auto half = _mm256_set1_ps (0.5f);
        const auto c1 = _mm256_mul_ps (half, _mm256_sub_ps (y2, y0));
        const auto c2 = _mm256_sub_ps (_mm256_add_ps (_mm256_sub_ps (y0, _mm256_mul_ps (_mm256_set1_ps (2.5f), y1)), _mm256_mul_ps (_mm256_set1_ps (2.0f), y2)), _mm256_mul_ps (half, y3));
        const auto c3 = _mm256_add_ps (_mm256_mul_ps (half, _mm256_sub_ps (y3, y0)), _mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y1, y2)));
        return _mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (c3, t), c2), t), c1), t), y1);
    }

    /** The run's frames eight at a time where the processor can: the operations and their order
        are those of the four-frame loop, so every frame comes out the same to the bit. Returns
        the frames done, a multiple of eight. */
    template <bool stereo>
    __attribute__ ((target ("avx"))) int playEights (const float* first, const float* second, double& at, double step, const float* levels, float* left, float* right, int count, float gainL, float gainR) noexcept
    {
        const auto gainLeft = _mm256_set1_ps (gainL), gainRight = _mm256_set1_ps (gainR);
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            alignas (32) double p[8];
            p[0] = at;
            for (int k = 1; k < 8; ++k)
                p[k] = p[k - 1] + step;
            at = p[7] + step;

            const auto low = _mm256_load_pd (p), high = _mm256_load_pd (p + 4);
            const auto lowIndex = _mm256_cvttpd_epi32 (low), highIndex = _mm256_cvttpd_epi32 (high);
            alignas (32) int index[8];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), lowIndex);
            _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), highIndex);
            const auto t = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_sub_pd (high, _mm256_cvtepi32_pd (highIndex))),
                                            _mm256_cvtpd_ps (_mm256_sub_pd (low, _mm256_cvtepi32_pd (lowIndex))));
            const auto level = _mm256_loadu_ps (levels + i);
            const auto l = _mm256_mul_ps (interpolateEight (first, index, t), level);
            _mm256_storeu_ps (left + i, _mm256_add_ps (_mm256_loadu_ps (left + i), _mm256_mul_ps (l, gainLeft)));
            const auto r = stereo ? _mm256_mul_ps (interpolateEight (second, index, t), level) : l;
            _mm256_storeu_ps (right + i, _mm256_add_ps (_mm256_loadu_ps (right + i), _mm256_mul_ps (r, gainRight)));
        }

        return i;
    }
#endif

    float velocityGain (int velocity, float veltrackPercent) noexcept
    {
        const auto v = static_cast<float> (velocity) / 127.0f;
        const auto curve = v * v;
        const auto track = veltrackPercent / 100.0f;
        return track >= 0.0f ? (1.0f - track) + track * curve : 1.0f + track * curve;
    }
} // namespace

void Voice::start (const Start& how) noexcept
{
    started = how;
    const auto& r = *how.region;
    const auto& s = *how.sample;
    const auto numFrames = static_cast<juce::int64> (s.numFrames());

    endFrame = r.end >= 0 ? juce::jmin (r.end + 1, numFrames) : numFrames;

    auto mode = r.loopMode;
    const auto start = r.loopStart >= 0 ? r.loopStart : s.loopStart;
    const auto last = r.loopEnd >= 0 ? r.loopEnd : s.loopEnd;
    const auto validLoop = start >= 0 && last > start && last < endFrame;

    if (mode == LoopMode::unset)
        mode = validLoop && s.loopStart >= 0 ? LoopMode::loopContinuous : LoopMode::noLoop;

    looping = validLoop && (mode == LoopMode::loopContinuous || mode == LoopMode::loopSustain);
    loopStart = validLoop ? start : 0;
    loopEnd = validLoop ? last + 1 : endFrame;

    position = static_cast<double> (juce::jmin (r.offset, endFrame));
    updateIncrement();

    const auto gain = juce::Decibels::decibelsToGain (r.volumeDb + how.extraGainDb, -144.0f)
                      * velocityGain (how.velocity, r.ampVeltrackPercent);
    gainLeft = gain * juce::jmin (1.0f, 1.0f - r.pan / 100.0f);
    gainRight = gain * juce::jmin (1.0f, 1.0f + r.pan / 100.0f);

    const auto rate = how.engineSampleRate;
    envelope.start ({ r.ampegDelaySeconds * rate, r.ampegAttackSeconds * rate, r.ampegHoldSeconds * rate, r.ampegDecaySeconds * rate, r.ampegSustainPercent / 100.0f, r.ampegReleaseSeconds * rate });

    keyHeld = r.trigger == Trigger::attack;
    sustainedByPedal = false;
    stolen = false;
    active = position < static_cast<double> (endFrame) && ! envelope.isDone();
}

void Voice::updateIncrement() noexcept
{
    const auto& r = *started.region;
    const auto semitones = static_cast<double> (started.note - r.keyCenter) * r.pitchKeytrackCents / 100.0
                           + r.transpose + (r.tuneCents + started.bendCents) / 100.0;
    constexpr double kMaxIncrement = 1024.0; // beyond this a sample is noise; keeps loops bounded
    increment = juce::jlimit (1.0e-6, kMaxIncrement, std::pow (2.0, semitones / 12.0) * started.sample->sampleRate / started.engineSampleRate);
}

void Voice::setBend (float cents) noexcept
{
    if (! active)
        return;

    started.bendCents = cents;
    updateIncrement();
}

void Voice::noteOff() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;

    if (! active || started.region->loopMode == LoopMode::oneShot)
        return;

    if (started.region->loopMode == LoopMode::loopSustain)
        looping = false;

    envelope.release();
}

void Voice::turnOff() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;

    if (started.region->offMode == OffMode::normal)
        envelope.release();
    else
        envelope.fadeOut (kTurnOffFadeSeconds * started.engineSampleRate);
}

void Voice::steal() noexcept
{
    keyHeld = false;
    sustainedByPedal = false;
    stolen = true;
    envelope.fadeOut (kTurnOffFadeSeconds * started.engineSampleRate);
}

void Voice::kill() noexcept
{
    active = false;
    keyHeld = false;
    sustainedByPedal = false;
}

float Voice::frameAt (int channel, juce::int64 index) const noexcept
{
    if (looping && index >= loopEnd)
        index = loopStart + (index - loopStart) % (loopEnd - loopStart);

    if (index < 0 || index >= endFrame)
        return 0.0f;

    return started.sample->frames.getReadPointer (channel)[index];
}

void Voice::render (float* left, float* right, int numFrames) noexcept
{
    if (! active)
        return;

    const auto stereo = started.sample->frames.getNumChannels() > 1;
    float levels[kLevelFrames];

    for (int done = 0; done < numFrames;)
    {
        const auto count = envelope.render (levels, juce::jmin (kLevelFrames, numFrames - done));
        const auto played = stereo ? play<true> (levels, left + done, right + done, count)
                                   : play<false> (levels, left + done, right + done, count);
        done += played;

        // The envelope's last level still sounds; so does the frame that passed the sample's end.
        if (! active || envelope.isDone())
        {
            active = false;
            return;
        }
    }
}

template <bool stereo>
int Voice::play (const float* levels, float* left, float* right, int numFrames) noexcept
{
    const auto* first = started.sample->frames.getReadPointer (0);
    const auto* second = started.sample->frames.getReadPointer (stereo ? 1 : 0);
    const auto limit = looping ? loopEnd : endFrame;
    const auto lastInside = static_cast<double> (limit) - 2.0 - kEdgeMargin;
    const auto step = increment;
    const auto gainL = gainLeft, gainR = gainRight;
    auto at = position;
    int i = 0;

    while (i < numFrames)
    {
        // The frames before `at` nears the sample's first frame, its end or the loop's end read
        // their four points directly and need no wrap: no checks inside the run.
        if (at >= 1.0)
        {
            const auto room = (lastInside - at) / step - 1.0;
            const auto stop = room > 0.0 ? i + static_cast<int> (juce::jmin (room, static_cast<double> (numFrames - i))) : i;

#if defined(__SSE2__)
            // Four frames at a time. The read position still advances one step at a time, as
            // the frame-by-frame reading adds it up, so each frame reads the same points.
            const auto gainLeftFour = _mm_set1_ps (gainL), gainRightFour = _mm_set1_ps (gainR);

#if TONARIUM_VOICE_AVX
            if (voiceCpuHasAvx && stop - i >= 8)
                i += playEights<stereo> (first, second, at, step, levels + i, left + i, right + i, stop - i, gainL, gainR);
#endif

            for (; i + 4 <= stop; i += 4)
            {
                const auto p0 = at, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
                at = p3 + step;
                const auto low = _mm_set_pd (p1, p0), high = _mm_set_pd (p3, p2);
                const auto lowIndex = _mm_cvttpd_epi32 (low), highIndex = _mm_cvttpd_epi32 (high);
                const auto t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (lowIndex))),
                                              _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (highIndex))));
                const int index[4] { _mm_cvtsi128_si32 (lowIndex), _mm_cvtsi128_si32 (_mm_srli_si128 (lowIndex, 4)), _mm_cvtsi128_si32 (highIndex), _mm_cvtsi128_si32 (_mm_srli_si128 (highIndex, 4)) };
                const auto level = _mm_loadu_ps (levels + i);
                const auto l = _mm_mul_ps (interpolateFour (first, index, t), level);
                accumulateFour (left + i, l, gainLeftFour);

                if constexpr (stereo)
                    accumulateFour (right + i, _mm_mul_ps (interpolateFour (second, index, t), level), gainRightFour);
                else
                    accumulateFour (right + i, l, gainRightFour);
            }
#endif

            for (; i < stop; ++i)
            {
                const auto index = static_cast<juce::int64> (at);
                const auto t = static_cast<float> (at - static_cast<double> (index));
                const auto* a = first + index;
                const auto l = hermite (a[-1], a[0], a[1], a[2], t) * levels[i];
                left[i] += l * gainL;

                if constexpr (stereo)
                {
                    const auto* b = second + index;
                    right[i] += hermite (b[-1], b[0], b[1], b[2], t) * levels[i] * gainR;
                }
                else
                {
                    right[i] += l * gainR;
                }

                at += step;
            }

            if (i == numFrames)
                break;
        }

        // One frame the careful way: points past the edges are silence or wrap into the loop.
        const auto index = static_cast<juce::int64> (at);
        const auto t = static_cast<float> (at - static_cast<double> (index));
        const auto inside = index >= 1 && index + 2 < limit;
        const auto interpolate = [&] (int channel, const float* frames)
        {
            if (inside)
                return hermite (frames[index - 1], frames[index], frames[index + 1], frames[index + 2], t);

            return hermite (frameAt (channel, index - 1), frameAt (channel, index), frameAt (channel, index + 1), frameAt (channel, index + 2), t);
        };

        const auto l = interpolate (0, first);
        const auto r = stereo ? interpolate (1, second) : l;
        left[i] += l * levels[i] * gainL;
        right[i] += r * levels[i] * gainR;
        ++i;
        at += step;

        if (looping)
        {
            if (at >= static_cast<double> (loopEnd))
                at = static_cast<double> (loopStart) + std::fmod (at - static_cast<double> (loopStart), static_cast<double> (loopEnd - loopStart));
        }
        else if (at >= static_cast<double> (endFrame))
        {
            active = false;
            return i;
        }
    }

    position = at;
    return i;
}
} // namespace sfz
