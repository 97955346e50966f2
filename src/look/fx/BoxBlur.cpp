#include "look/fx/BoxBlur.h"

#include "look/fx/Avx2Copy.h"
#include "look/fx/FloatLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// The vertical passes run over strips this many pixels wide, so that a strip's rows stay in
// the cache through the three passes.
constexpr int kStripPixels = 16;
constexpr int kBoxes = 3;
} // namespace

BoxBlur::BoxBlur (float sigma)
    : sig (sigma)
    , radii (radiiFor (sigma))
    , margin (radii[0] + radii[1] + radii[2])
    , scale (1.0f / (float) ((2 * radii[0] + 1) * (2 * radii[1] + 1) * (2 * radii[2] + 1)))
{
}

std::array<int, 3> BoxBlur::radiiFor (float sigma)
{
    // Widths wl and wl + 2 around the ideal, as many of the narrower as brings the summed box
    // variances (w² - 1) / 12 nearest to sigma².
    const auto variance = (double) sigma * (double) sigma;
    auto narrow = (int) std::floor (std::sqrt (12.0 * variance / kBoxes + 1.0));
    if (narrow % 2 == 0)
        --narrow;
    narrow = std::max (1, narrow);
    const auto ideal = (12.0 * variance - kBoxes * narrow * narrow - 4.0 * kBoxes * narrow - 3.0 * kBoxes) / (-4.0 * narrow - 4.0);
    const auto narrowCount = juce::jlimit (0, kBoxes, (int) std::lround (ideal));
    std::array<int, 3> r {};
    for (int i = 0; i < kBoxes; ++i)
        r[(size_t) i] = ((i < narrowCount ? narrow : narrow + 2) - 1) / 2;
    return r;
}

namespace
{
/** One box pass over `count` vectors of `Lanes` floats laid end to end: each becomes the
    sum of those within `radius` of it, zero beyond the ends. The lane count is fixed so
    that the sums live in registers. */
template <int Lanes>
[[gnu::always_inline]] inline void boxPass (const float* in, float* out, int count, int radius)
{
    float sums[(size_t) Lanes] = {};
    for (int j = 0; j <= std::min (radius, count - 1); ++j)
        for (int k = 0; k < Lanes; ++k)
            sums[k] += in[j * Lanes + k];

    // Vector i takes in the one `radius` ahead (from 1 while there is one) and drops the one
    // `radius` + 1 behind (once there is one). Between the points where either starts or stops
    // each does the same for every vector, so the loop holds no test and vectorises.
    const auto segment = [&](int from, int to) __attribute__ ((always_inline))
    {
        const auto enters = from > 0 && from + radius < count;
        const auto leaves = from - radius - 1 >= 0;
        for (int i = from; i < to; ++i)
        {
            if (enters)
                for (int k = 0; k < Lanes; ++k)
                    sums[k] += in[(i + radius) * Lanes + k];
            if (leaves)
                for (int k = 0; k < Lanes; ++k)
                    sums[k] -= in[(i - radius - 1) * Lanes + k];
            for (int k = 0; k < Lanes; ++k)
                out[i * Lanes + k] = sums[k];
        }
    };
    std::array<int, 5> points { 0, 1, count - radius, radius + 1, count };
    for (auto& p : points)
        p = std::clamp (p, 0, count);
    std::sort (points.begin(), points.end());
    for (size_t i = 0; i + 1 < points.size(); ++i)
        segment (points[i], points[i + 1]);
}

/** The three boxes from `a` into `b`, with `a` as scratch. */
template <int Lanes>
[[gnu::always_inline]] inline void threeBoxes (float* a, float* b, int count, const std::array<int, 3>& radii)
{
    boxPass<Lanes> (a, b, count, radii[0]);
    boxPass<Lanes> (b, a, count, radii[1]);
    boxPass<Lanes> (a, b, count, radii[2]);
}

/** The first vertical box, read straight from the rows of the plane (`lit` says which hold
    anything; the rest read as zero) into `rows + 2 x margin` packed vectors: light carried
    past the top and bottom is kept for the boxes after it. */
template <int Lanes>
[[gnu::always_inline]] inline void firstColumnBox (const float* plane, int stride, const std::uint8_t* lit, int rows, int margin, int radius, float* out)
{
    const auto at = [&] (int y) -> const float*
    { return y >= 0 && y < rows && lit[y] != 0 ? plane + (size_t) y * (size_t) stride : nullptr; };
    float sums[(size_t) Lanes] = {};
    for (int y = -margin - radius; y < -margin + radius; ++y)
        if (const auto* row = at (y))
            for (int k = 0; k < Lanes; ++k)
                sums[k] += row[k];
    for (int i = 0; i < rows + 2 * margin; ++i)
    {
        if (const auto* entering = at (i - margin + radius))
            for (int k = 0; k < Lanes; ++k)
                sums[k] += entering[k];
        if (const auto* leaving = at (i - margin - radius - 1))
            for (int k = 0; k < Lanes; ++k)
                sums[k] -= leaving[k];
        for (int k = 0; k < Lanes; ++k)
            out[i * Lanes + k] = sums[k];
    }
}

/** The last two vertical boxes: from `a` through `b` back into `a`. */
template <int Lanes>
[[gnu::always_inline]] inline void lastColumnBoxes (float* a, float* b, int count, int radius1, int radius2)
{
    boxPass<Lanes> (a, b, count, radius1);
    boxPass<Lanes> (b, a, count, radius2);
}

// Each pass in a copy for AVX2, which sums eight lanes a step where SSE sums four; the boxes
// are inlined into the copies.
TONARIUM_AVX2_COPY void threeBoxesOfPixels (float* a, float* b, int count, const std::array<int, 3>& radii)
{
    threeBoxes<4> (a, b, count, radii);
}

TONARIUM_AVX2_COPY void threeBoxesOfLevels (float* a, float* b, int count, const std::array<int, 3>& radii)
{
    threeBoxes<1> (a, b, count, radii);
}

TONARIUM_AVX2_COPY void columnBoxesOfPixels (const float* plane, int stride, const std::uint8_t* lit, int rows, int margin, const std::array<int, 3>& radii, float* a, float* b)
{
    constexpr int lanes = kStripPixels * 4;
    firstColumnBox<lanes> (plane, stride, lit, rows, margin, radii[0], a);
    lastColumnBoxes<lanes> (a, b, rows + 2 * margin, radii[1], radii[2]);
}

TONARIUM_AVX2_COPY void columnBoxesOfLevels (const float* plane, int stride, const std::uint8_t* lit, int rows, int margin, const std::array<int, 3>& radii, float* a, float* b)
{
    firstColumnBox<kStripPixels> (plane, stride, lit, rows, margin, radii[0], a);
    lastColumnBoxes<kStripPixels> (a, b, rows + 2 * margin, radii[1], radii[2]);
}
} // namespace

void BoxBlur::blurRows (const juce::Image::BitmapData& in)
{
    // The row between `margin` pixels of zeros on each side: the light the boxes carry past
    // the edge is kept for the next box, as the Gaussian's sum over a zero surround would.
    const auto length = w + 2 * margin;
    lineA.assign ((size_t) (length * channels), 0.0f);
    lineB.resize (lineA.size());
    // A strip reads whole vectors: the last one of the last row runs past the image's end.
    plane.resize ((size_t) stride * (size_t) h + (size_t) (kStripPixels * 4));
    rowLit.assign ((size_t) h, 0);
    litFrom = w;
    litTo = 0;

    for (int y = 0; y < h; ++y)
    {
        const auto* row = in.getLinePointer (y);
        const auto [from, to] = litPixels (row);
        if (from >= to)
            continue;
        rowLit[(size_t) y] = 1;
        litFrom = std::min (litFrom, std::max (0, from - margin));
        litTo = std::max (litTo, std::min (w, to + margin));
        // A row that repeats the row above it byte for byte (so that one is lit too) boxes to
        // the same sums, as below meter bars' tops: they are copied.
        if (y > 0 && std::equal (row, row + stride, in.getLinePointer (y - 1)))
        {
            const auto* above = &plane[(size_t) ((y - 1) * stride)];
            std::copy (above, above + stride, &plane[(size_t) (y * stride)]);
            continue;
        }

        // The boxes leave sums all along the line: it is laid out anew, zeros around the light.
        auto* values = lineA.data() + margin * channels;
        std::fill (lineA.data(), values + from * channels, 0.0f);
        FloatLanes::bytesToFloats (row + from * channels, values + from * channels, (to - from) * channels, 1.0f);
        std::fill (values + to * channels, lineA.data() + lineA.size(), 0.0f);
        if (channels == 4)
            threeBoxesOfPixels (lineA.data(), lineB.data(), length, radii);
        else
            threeBoxesOfLevels (lineA.data(), lineB.data(), length, radii);
        juce::FloatVectorOperations::multiply (&plane[(size_t) (y * stride)], lineB.data() + margin * channels, scale, stride);
    }
}

void BoxBlur::blurColumns (const juce::Image::BitmapData& out)
{
    // Every strip is processed full width, a narrower last one padded with zeros.
    const auto rows = h + 2 * margin;
    const auto lanes = kStripPixels * channels;
    stripA.resize ((size_t) (rows * lanes));
    stripB.resize (stripA.size());

    for (int x0 = 0; x0 < w; x0 += kStripPixels)
    {
        const auto x1 = std::min (w, x0 + kStripPixels);
        const auto used = (x1 - x0) * channels;
        if (x1 <= litFrom || x0 >= litTo)
        {
            for (int y = 0; y < h; ++y)
                std::fill_n (out.getLinePointer (y) + x0 * channels, used, (juce::uint8) 0);
            continue;
        }

        const auto* column = plane.data() + x0 * channels;
        if (channels == 4)
            columnBoxesOfPixels (column, stride, rowLit.data(), h, margin, radii, stripA.data(), stripB.data());
        else
            columnBoxesOfLevels (column, stride, rowLit.data(), h, margin, radii, stripA.data(), stripB.data());

        for (int y = 0; y < h; ++y)
        {
            const auto* sum = &stripA[(size_t) ((y + margin) * lanes)];
            auto* dest = out.getLinePointer (y) + x0 * channels;
            // Half up, by truncation: the sums are never below 0 by more than the rounding of a
            // running sum.
            float levels[kStripPixels * 4];
            auto i = 0;
            for (; i + FloatLanes::kLanes <= used; i += FloatLanes::kLanes)
                FloatLanes::store (levels + i, FloatLanes::clamp (FloatLanes::load (sum + i) * scale, 0.0f, 255.0f) + 0.5f);
            for (; i < used; ++i)
                levels[i] = std::min (255.0f, std::max (0.0f, sum[i] * scale)) + 0.5f;
            FloatLanes::floatsToBytes (levels, dest, used);
        }
    }
}
