#include "look/fx/DownsampledBlur.h"

#include "look/fx/Avx2Copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** The sigma the boxes still have to add at the small size: the block average (a box of
    `factor` pixels, variance (f² - 1) / 12) and the linear interpolation back up (a triangle
    reaching `factor` pixels, variance f² / 6) blur too, so theirs comes off the total. */
float smallSigma (float sigma, int factor)
{
    const auto f = (float) factor;
    const auto added = (f * f - 1.0f) / 12.0f + f * f / 6.0f;
    return std::sqrt (std::max (1.0f, sigma * sigma - added)) / f;
}

/** Each small pixel from the column sums of its block's `Factor` pixels; factor and channel
    count are fixed so that the loops unroll and the division becomes a shift. */
template <int Factor, int Channels>
void blockAverages (const juce::uint16* sums, juce::uint8* dest, int smallWidth)
{
    constexpr int area = Factor * Factor;
    for (int sx = 0; sx < smallWidth; ++sx, sums += Factor * Channels, dest += Channels)
        for (int c = 0; c < Channels; ++c)
        {
            auto sum = 0;
            for (int k = 0; k < Factor; ++k)
                sum += sums[k * Channels + c];
            dest[c] = (juce::uint8) ((sum + area / 2) / area);
        }
}

/** A destination row as the blend of two wide rows, in 256ths, by 16-bit weights: a loop the
    compiler vectorises, sixteen bytes a step in the AVX2 copy. */
TONARIUM_AVX2_COPY void blendWideRows (const juce::uint16* a, const juce::uint16* b, juce::uint16 wa, juce::uint16 wb, juce::uint8* dest, int count)
{
    for (int i = 0; i < count; ++i)
        dest[i] = (juce::uint8) (((juce::uint32) a[i] * (juce::uint32) wa + (juce::uint32) b[i] * (juce::uint32) wb + 32768u) >> 16);
}

int shrunk (int size, int factor)
{
    return (size + factor - 1) / factor;
}
} // namespace

int DownsampledBlur::factorFor (float sigma)
{
    if (sigma >= kQuarterResolutionSigma)
        return 4;
    return sigma >= kHalfResolutionSigma ? 2 : 1;
}

DownsampledBlur::DownsampledBlur (float sigma, int f)
    : sig (sigma)
    , factor (f)
    , boxes (smallSigma (sigma, f))
{
    jassert (factor == 2 || factor == 4);
}

bool DownsampledBlur::encode (const juce::Image& source, juce::Image& destination)
{
    if (! source.isValid() || ! destination.isValid() || source.getBounds() != destination.getBounds()
        || source.getFormat() != destination.getFormat() || source.getFormat() == juce::Image::RGB)
        return false;

    const auto format = source.getFormat();
    const auto w = source.getWidth(), h = source.getHeight();
    const auto sw = shrunk (w, factor), sh = shrunk (h, factor);
    // Made per call, not kept: kernels live as long as the process, past JUCE's leak checks.
    juce::Image small (format, sw, sh, false), smallBlurred (format, sw, sh, false);

    {
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (small, juce::Image::BitmapData::writeOnly);
        if (in.pixelStride != out.pixelStride)
            return false;
        shrink (in, out, in.pixelStride);
    }
    if (! boxes.encode (small, smallBlurred))
        return false;

    const juce::Image::BitmapData in (smallBlurred, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);
    enlarge (in, out, in.pixelStride);
    return true;
}

void DownsampledBlur::shrink (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int channels)
{
    // The block's rows summed straight down first (a loop the compiler vectorises), then each
    // block's columns across. Blocks past the right or bottom edge average in zeros, as the
    // Gaussian reads outside.
    const auto rowBytes = in.width * channels;
    columnSums.resize ((size_t) (out.width * factor * channels));
    for (int sy = 0; sy < out.height; ++sy)
    {
        // The block's first row starts the sums; past the right edge they stay 0.
        const auto* first = in.getLinePointer (sy * factor);
        std::copy (first, first + rowBytes, columnSums.begin());
        std::fill (columnSums.begin() + rowBytes, columnSums.end(), (juce::uint16) 0);
        for (int y = sy * factor + 1; y < std::min (in.height, (sy + 1) * factor); ++y)
        {
            const auto* row = in.getLinePointer (y);
            for (int i = 0; i < rowBytes; ++i)
                columnSums[(size_t) i] += row[i];
        }
        auto* dest = out.getLinePointer (sy);
        const auto* sums = columnSums.data();
        if (channels == 4)
            (factor == 2 ? blockAverages<2, 4> : blockAverages<4, 4>) (sums, dest, out.width);
        else
            (factor == 2 ? blockAverages<2, 1> : blockAverages<4, 1>) (sums, dest, out.width);
    }
}

void DownsampledBlur::taps (std::vector<Tap>& into, int fullSize, int smallSize, int f)
{
    // Pixel centres: full pixel x sits at small coordinate (x + 0.5) / f - 0.5; past the first
    // and last small pixel centre the edge pixel holds.
    into.resize ((size_t) fullSize);
    for (int x = 0; x < fullSize; ++x)
    {
        const auto u = ((float) x + 0.5f) / (float) f - 0.5f;
        const auto below = (int) std::floor (u);
        const auto first = std::clamp (below, 0, smallSize - 1);
        const auto second = std::clamp (below + 1, 0, smallSize - 1);
        into[(size_t) x] = { first, second, first == second ? 0 : juce::roundToInt ((u - (float) below) * 256.0f) };
    }
}

void DownsampledBlur::widenPixels (const juce::uint8* row, juce::uint16* wide, int width) const
{
    // Two channels to a word, 16 bits apart: a channel blend is at most 255 x 256, so each stays
    // in its half, and a pixel costs two multiplies a side instead of four.
    const auto pairs = [] (const juce::uint8* p, int shift)
    {
        const auto word = (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24;
        return (word >> shift) & 0x00FF00FFu;
    };
    for (int x = 0; x < width; ++x)
    {
        const auto [left, right, across] = columnTaps[(size_t) x];
        const auto* l = row + left * 4;
        const auto* r = row + right * 4;
        const auto keep = (juce::uint32) (256 - across), take = (juce::uint32) across;
        const auto even = pairs (l, 0) * keep + pairs (r, 0) * take; // channels 0 and 2
        const auto odd = pairs (l, 8) * keep + pairs (r, 8) * take;  // channels 1 and 3
        auto* w = wide + x * 4;
        w[0] = (juce::uint16) even;
        w[1] = (juce::uint16) odd;
        w[2] = (juce::uint16) (even >> 16);
        w[3] = (juce::uint16) (odd >> 16);
    }
}

void DownsampledBlur::enlarge (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int channels)
{
    taps (columnTaps, out.width, in.width, factor);
    taps (rowTaps, out.height, in.height, factor);

    // Across first, once per small row, into rows of full width in 256ths; each destination row
    // is then a blend of two of them, a loop the compiler vectorises. A small row with no light
    // is marked so that rows between two such are cleared without blending.
    const auto rowBytes = out.width * channels;
    wideRows.resize ((size_t) (in.height * rowBytes));
    smallRowLit.resize ((size_t) in.height);
    for (int sy = 0; sy < in.height; ++sy)
    {
        const auto* row = in.getLinePointer (sy);
        const auto lit = std::any_of (row, row + in.width * channels, [] (juce::uint8 v)
                                      { return v != 0; });
        smallRowLit[(size_t) sy] = lit ? 1 : 0;
        if (! lit)
            continue;
        auto* wide = &wideRows[(size_t) (sy * rowBytes)];
        if (channels == 4)
            widenPixels (row, wide, out.width);
        else
            for (int x = 0; x < out.width; ++x)
            {
                const auto [left, right, across] = columnTaps[(size_t) x];
                wide[x] = (juce::uint16) (row[left] * (256 - across) + row[right] * across);
            }
    }

    for (int y = 0; y < out.height; ++y)
    {
        const auto [top, bottom, down] = rowTaps[(size_t) y];
        auto* dest = out.getLinePointer (y);
        if (smallRowLit[(size_t) top] == 0 && smallRowLit[(size_t) bottom] == 0)
        {
            std::memset (dest, 0, (size_t) rowBytes);
            continue;
        }
        // An unlit row's wide copy was never written: it reads as zeros through its weight.
        const auto* a = &wideRows[(size_t) (top * rowBytes)];
        const auto* b = &wideRows[(size_t) (bottom * rowBytes)];
        // Weights of 16 bits: the compiler multiplies 16 by 16 bits into 32 in fewer steps.
        const auto wa = (juce::uint16) (smallRowLit[(size_t) top] != 0 ? 256 - down : 0);
        const auto wb = (juce::uint16) (smallRowLit[(size_t) bottom] != 0 ? down : 0);
        blendWideRows (a, b, wa, wb, dest, rowBytes);
    }
}
