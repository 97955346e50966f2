#include "platform/LiveOutputPixels.h"

#include <algorithm>
#include <cstring>

// Built twice, for processors with AVX2 and for the baseline, the program taking one when it
// loads: the loop below is branch-free so the compiler runs it eight pixels a step.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONARIUM_PIXELS_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#else
#define TONARIUM_PIXELS_AVX2
#endif

namespace LiveOutputPixels
{
TONARIUM_PIXELS_AVX2 void unpremultiplyRow (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
{
    for (int i = 0; i < pixels; ++i)
    {
        const std::uint32_t p = src[i];
        const std::uint32_t a = p >> 24;
        // 0 where nothing is drawn: the scale is 0 and every colour channel with it.
        const float scale = a != 0 ? 255.0f / (float) a : 0.0f;
        const auto channel = [p, scale] (int shift)
        {
            const float c = (float) ((p >> shift) & 0xffu) * scale + 0.5f;
            return (std::uint32_t) std::min (c, 255.0f);
        };
        dst[i] = channel (0) | (channel (8) << 8) | (channel (16) << 16) | (a << 24);
    }
}

std::size_t publish (const Rows& picture, const Target& target, bool unpremultiply) noexcept
{
    if (picture.data == nullptr || target.data == nullptr || picture.width <= 0 || picture.height <= 0 || picture.stride < picture.width * 4)
        return 0;

    const auto rowBytes = (std::size_t) picture.width * 4;
    if (target.stride <= 0 || (std::size_t) target.stride < rowBytes)
        return 0;

    // The last row needs only its pixels, not a whole stride, to fit.
    std::size_t rows = 0;
    if (target.size >= rowBytes)
        rows = std::min<std::size_t> ((std::size_t) picture.height, (target.size - rowBytes) / (std::size_t) target.stride + 1);

    for (std::size_t y = 0; y < rows; ++y)
    {
        const auto* from = picture.data + y * (std::size_t) picture.stride;
        auto* to = target.data + y * (std::size_t) target.stride;
        if (unpremultiply)
        {
            // Both rows are four-byte aligned in practice; memcpy keeps a misaligned one defined.
            if (((std::uintptr_t) from % 4) == 0 && ((std::uintptr_t) to % 4) == 0)
                unpremultiplyRow (reinterpret_cast<const std::uint32_t*> (from), reinterpret_cast<std::uint32_t*> (to), picture.width);
            else
            {
                for (int x = 0; x < picture.width; ++x)
                {
                    std::uint32_t p;
                    std::memcpy (&p, from + x * 4, 4);
                    unpremultiplyRow (&p, &p, 1);
                    std::memcpy (to + x * 4, &p, 4);
                }
            }
        }
        else
        {
            std::memcpy (to, from, rowBytes);
        }
    }
    return std::min (rows * (std::size_t) target.stride, target.size);
}
} // namespace LiveOutputPixels
