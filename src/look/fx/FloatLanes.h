#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

/** Four floats worked on as one value, for the software device's per-pixel loops that the
    compiler does not vectorise by itself (clamps and a pixel's channels sharing its alpha stop
    it). Built on the vector extensions GCC and Clang share, so it becomes SSE on x86 and NEON on
    ARM. Each lane is computed as the same scalar expression would be: results match plain
    loops exactly.
*/
namespace FloatLanes
{
using Floats = float __attribute__ ((vector_size (16)));
using Ints = std::int32_t __attribute__ ((vector_size (16)));

inline constexpr int kLanes = 4;

/** Eight floats as one value: one AVX register in a function built for AVX2, two SSE ones in
    the baseline copy; lane by lane the same arithmetic as `Floats`. Only ever a local of the
    function that works with it: passed to or returned from a function it would change the
    calling convention between the two copies, so it moves through memory with memcpy. */
using WideFloats = float __attribute__ ((vector_size (32)));
using WideInts = std::int32_t __attribute__ ((vector_size (32)));

/** Eight floats from memory of any alignment into `v`, and back: by reference, as a
    `WideFloats` may not pass by value. */
inline void loadWide (WideFloats& v, const float* from)
{
    std::memcpy (&v, from, sizeof (v));
}

inline void storeWide (float* to, const WideFloats& v)
{
    std::memcpy (to, &v, sizeof (v));
}

/** Each lane of `into` where `mask` is set from `a`, the others from `b`: `select` for eight
    lanes. `into` may be `a` or `b`. */
inline void selectWide (WideFloats& into, const WideInts& mask, const WideFloats& a, const WideFloats& b)
{
    into = (WideFloats) (((WideInts) a & mask) | ((WideInts) b & ~mask));
}

/** Each lane of `v` clamped to lo..hi, as `clamp` does it: a lane that is not a number stays so. */
inline void clampWide (WideFloats& v, float lo, float hi)
{
    selectWide (v, v < lo, WideFloats {} + lo, v);
    selectWide (v, v > hi, WideFloats {} + hi, v);
}

inline Floats splat (float value)
{
    return Floats {} + value;
}

/** Four floats from memory of any alignment. */
inline Floats load (const float* from)
{
    Floats v;
    std::memcpy (&v, from, sizeof (v));
    return v;
}

inline void store (float* to, Floats v)
{
    std::memcpy (to, &v, sizeof (v));
}

/** Each lane where `mask` is set from `a`, the others from `b`. */
inline Floats select (Ints mask, Floats a, Floats b)
{
    return (Floats) (((Ints) a & mask) | ((Ints) b & ~mask));
}

/** Each lane clamped to lo..hi; a lane that is not a number stays so. */
inline Floats clamp (Floats v, float lo, float hi)
{
    v = select (v < lo, splat (lo), v);
    return select (v > hi, splat (hi), v);
}

/** Each lane rounded to a whole number, halves to even, as roundToInt rounds: adding 1.5 x 2^23
    leaves no fraction bits. Lanes must lie within +-2^22. */
inline Floats roundedHalfToEven (Floats v)
{
    constexpr float kRounder = 12582912.0f;
    return (v + kRounder) - kRounder;
}

/** Values 0..1 (clamped) on the byte scale with a half added: truncated, each is the byte
    floor (value x 255 + 0.5), the sum never being below 0.5, where truncating floors. */
inline Floats unitLevels (Floats v)
{
    return clamp (v, 0.0f, 1.0f) * 255.0f + 0.5f;
}

/** The highest of `count` values and `start`, as taking them in turn with jmax from `start`
    gives: a value that is not a number never wins. */
inline float highest (const float* values, size_t count, float start)
{
    auto lanes = splat (start);
    size_t i = 0;
    for (; i + (size_t) kLanes <= count; i += (size_t) kLanes)
    {
        const auto v = load (values + i);
        lanes = select (lanes < v, v, lanes);
    }
    auto top = start;
    for (int lane = 0; lane < kLanes; ++lane)
        top = juce::jmax (top, lanes[lane]);
    for (; i < count; ++i)
        top = juce::jmax (top, values[i]);
    return top;
}

// Bytes pass to and from floats through whole rows in plain loops, which the compiler turns into
// vector unpacks and packs; one vector at a time it would move the bytes one by one.

/** Each byte as a float, divided by `divisor`. */
inline void bytesToFloats (const juce::uint8* __restrict from, float* __restrict to, int count, float divisor)
{
    for (int i = 0; i < count; ++i)
        to[i] = (float) from[i] / divisor;
}

/** Floats already within 0..255 as bytes, each cut to its whole part. */
inline void floatsToBytes (const float* __restrict from, juce::uint8* __restrict to, int count)
{
    for (int i = 0; i < count; ++i)
        to[i] = (juce::uint8) (int) from[i];
}
} // namespace FloatLanes
