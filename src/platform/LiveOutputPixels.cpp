#include "platform/LiveOutputPixels.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TONARIUM_PIXELS_X86 1
#include <immintrin.h>
#endif

namespace LiveOutputPixels
{
namespace
{
    /** 255 / a for every alpha, 0 for alpha 0. Built by the compiler, whose division rounds as the
        processor's does, so a vector division of the same two floats gives the same bits. */
    constexpr std::array<float, 256> makeAlphaScales()
    {
        std::array<float, 256> scales {};
        for (int a = 1; a < 256; ++a)
            scales[(size_t) a] = 255.0f / (float) a;
        return scales;
    }

    constexpr auto kAlphaScales = makeAlphaScales();

    void unpremultiplyScalar (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
    {
        for (int i = 0; i < pixels; ++i)
        {
            const std::uint32_t p = src[i];
            const std::uint32_t a = p >> 24;
            const float scale = kAlphaScales[a];
            const auto channel = [p, scale] (int shift)
            {
                // Product and sum in two statements: a fused multiply-add would round once and part
                // from the vector kernels' bits.
                const float scaled = (float) ((p >> shift) & 0xffu) * scale;
                const float rounded = scaled + 0.5f;
                return (std::uint32_t) std::min (rounded, 255.0f);
            };
            dst[i] = channel (0) | (channel (8) << 8) | (channel (16) << 16) | (a << 24);
        }
    }

#if TONARIUM_PIXELS_X86
    // The vector kernels follow the scalar rule step by step: scale = 255 / a (0 where a = 0),
    // c × scale + 0.5 truncated, then clamped to 255 by the saturating packs (truncating, then
    // clamping a value that is never negative gives what clamping, then truncating gives).

    void unpremultiplySse2 (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
    {
        const __m128i lowByte = _mm_set1_epi32 (0xff);
        const __m128i zero = _mm_setzero_si128();
        const __m128 full = _mm_set1_ps (255.0f), half = _mm_set1_ps (0.5f);
        int i = 0;
        for (; i + 4 <= pixels; i += 4)
        {
            const __m128i p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
            const __m128i a = _mm_srli_epi32 (p, 24);
            const __m128 transparent = _mm_castsi128_ps (_mm_cmpeq_epi32 (a, zero));
            const __m128 scale = _mm_andnot_ps (transparent, _mm_div_ps (full, _mm_cvtepi32_ps (a)));
            const __m128i b = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (p, lowByte)), scale), half));
            const __m128i g = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (_mm_srli_epi32 (p, 8), lowByte)), scale), half));
            const __m128i r = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (_mm_srli_epi32 (p, 16), lowByte)), scale), half));
            // Bytes B0-3 G0-3 R0-3 A0-3 after the packs; two interleaves put each pixel's together.
            const __m128i planes = _mm_packus_epi16 (_mm_packs_epi32 (b, r), _mm_packs_epi32 (g, a));
            const __m128i pairs = _mm_unpacklo_epi8 (planes, _mm_srli_si128 (planes, 8));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + i), _mm_unpacklo_epi16 (pairs, _mm_srli_si128 (pairs, 8)));
        }
        unpremultiplyScalar (src + i, dst + i, pixels - i);
    }

    __attribute__ ((target ("avx2"))) void unpremultiplyAvx2 (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
    {
        // Byte k of each pixel into its own 32-bit lane; shuffles work within each 128-bit half.
        const __m256i blue = _mm256_setr_epi8 (0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
        const __m256i green = _mm256_setr_epi8 (1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
        const __m256i red = _mm256_setr_epi8 (2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
        // From B0-3 G0-3 R0-3 A0-3 (per half, as the packs leave them) back to pixel order.
        const __m256i interleave = _mm256_setr_epi8 (0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        const __m256i zero = _mm256_setzero_si256();
        const __m256 full = _mm256_set1_ps (255.0f), half = _mm256_set1_ps (0.5f);
        int i = 0;
        for (; i + 8 <= pixels; i += 8)
        {
            const __m256i p = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + i));
            const __m256i a = _mm256_srli_epi32 (p, 24);
            const __m256 transparent = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (a, zero));
            const __m256 scale = _mm256_andnot_ps (transparent, _mm256_div_ps (full, _mm256_cvtepi32_ps (a)));
            const __m256i b = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_shuffle_epi8 (p, blue)), scale), half));
            const __m256i g = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_shuffle_epi8 (p, green)), scale), half));
            const __m256i r = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (_mm256_shuffle_epi8 (p, red)), scale), half));
            const __m256i planes = _mm256_packus_epi16 (_mm256_packs_epi32 (b, g), _mm256_packs_epi32 (r, a));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + i), _mm256_shuffle_epi8 (planes, interleave));
        }
        unpremultiplySse2 (src + i, dst + i, pixels - i);
    }
#endif
} // namespace

bool kernelAvailable (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::scalar:
            return true;
#if TONARIUM_PIXELS_X86
        case Kernel::sse2:
            return true; // every x86-64 processor has it
        case Kernel::avx2:
            // Asked at the call, not through a resolver the loader runs: sanitizer runtimes
            // are not there yet when the loader relocates the program.
            return __builtin_cpu_supports ("avx2") != 0;
#else
        case Kernel::sse2:
        case Kernel::avx2:
            return false;
#endif
    }
    return false;
}

void unpremultiplyRowWith (Kernel kernel, const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
{
    switch (kernelAvailable (kernel) ? kernel : Kernel::scalar)
    {
#if TONARIUM_PIXELS_X86
        case Kernel::avx2:
            unpremultiplyAvx2 (src, dst, pixels);
            return;
        case Kernel::sse2:
            unpremultiplySse2 (src, dst, pixels);
            return;
#else
        case Kernel::avx2:
        case Kernel::sse2:
#endif
        case Kernel::scalar:
            unpremultiplyScalar (src, dst, pixels);
            return;
    }
}

void unpremultiplyRow (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept
{
    unpremultiplyRowWith (kernelAvailable (Kernel::avx2) ? Kernel::avx2 : Kernel::sse2, src, dst, pixels);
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
