#pragma once

#include <cstddef>
#include <cstdint>

/** The per-frame pixel work of the live output: the window's picture (BGRA in memory,
    premultiplied, as the snapshot paints it) copied into a stream buffer as it is, or with its
    colour divided by alpha for receivers that expect straight alpha. Allocates nothing, so it
    may run on the stream's thread for every frame. [[ any_thread ]] */
namespace LiveOutputPixels
{
/** A picture's rows: width × height pixels of four bytes, rows stride bytes apart. */
struct Rows
{
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0, stride = 0;
};

/** A stream buffer: size bytes that may be written, rows stride bytes apart. */
struct Target
{
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int stride = 0;
};

/** Divides colour by alpha along one row: each of blue, green and red becomes
    min(255, round(c × 255 / a)) where a > 0, and 0 where a = 0; alpha is kept. src and dst may be
    the same. Runs the widest kernel the processor has; every kernel gives the same bits. */
void unpremultiplyRow (const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept;

/** The ways unpremultiplyRow can run, named so tests and benchmarks can set them side by side:
    one pixel at a time, four (SSE2) or eight (AVX2). */
enum class Kernel
{
    scalar,
    sse2,
    avx2
};

/** True when this build and processor can run the kernel. */
bool kernelAvailable (Kernel kernel) noexcept;

/** unpremultiplyRow with the given kernel, or the scalar one where that kernel is not available. */
void unpremultiplyRowWith (Kernel kernel, const std::uint32_t* src, std::uint32_t* dst, int pixels) noexcept;

/** Copies (or unpremultiplies) the picture into the buffer, writing only within its size and
    stride: a stride below four bytes a pixel, or a buffer too small for every row, writes the
    rows that fit and no byte past them. Returns the number of bytes the frame occupies (rows
    written × stride), 0 when nothing fit. */
std::size_t publish (const Rows& picture, const Target& target, bool unpremultiply) noexcept;
} // namespace LiveOutputPixels
