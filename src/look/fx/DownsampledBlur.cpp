#include "look/fx/DownsampledBlur.h"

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
    if (! (small.isValid() && small.getFormat() == format && small.getWidth() == sw && small.getHeight() == sh))
    {
        small = juce::Image (format, sw, sh, false);
        smallBlurred = juce::Image (format, sw, sh, false);
    }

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
    // Blocks past the right or bottom edge average in zeros, as the Gaussian reads outside.
    const auto smallBytes = out.width * channels;
    const auto area = factor * factor;
    blockSums.resize ((size_t) smallBytes);
    for (int sy = 0; sy < out.height; ++sy)
    {
        std::fill (blockSums.begin(), blockSums.end(), (juce::uint16) 0);
        for (int y = sy * factor; y < std::min (in.height, (sy + 1) * factor); ++y)
        {
            const auto* row = in.getLinePointer (y);
            for (int sx = 0, x = 0; sx < out.width; ++sx)
                for (const auto end = std::min (in.width, x + factor); x < end; ++x)
                    for (int c = 0; c < channels; ++c)
                        blockSums[(size_t) (sx * channels + c)] += row[x * channels + c];
        }
        auto* dest = out.getLinePointer (sy);
        for (int i = 0; i < smallBytes; ++i)
            dest[i] = (juce::uint8) ((blockSums[(size_t) i] + area / 2) / area);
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

void DownsampledBlur::enlarge (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int channels)
{
    taps (columnTaps, out.width, in.width, factor);
    taps (rowTaps, out.height, in.height, factor);

    const auto smallBytes = in.width * channels;
    smallRowLit.resize ((size_t) in.height);
    for (int sy = 0; sy < in.height; ++sy)
    {
        const auto* row = in.getLinePointer (sy);
        smallRowLit[(size_t) sy] = std::any_of (row, row + smallBytes, [] (juce::uint8 v)
                                                { return v != 0; })
                                       ? 1
                                       : 0;
    }

    interpolatedRow.resize ((size_t) smallBytes);
    for (int y = 0; y < out.height; ++y)
    {
        const auto [top, bottom, down] = rowTaps[(size_t) y];
        auto* dest = out.getLinePointer (y);
        if (smallRowLit[(size_t) top] == 0 && smallRowLit[(size_t) bottom] == 0)
        {
            std::memset (dest, 0, (size_t) (out.width * channels));
            continue;
        }

        // Vertically first, in 256ths, then across in 256ths of that: exact in integers.
        const auto* a = in.getLinePointer (top);
        const auto* b = in.getLinePointer (bottom);
        for (int i = 0; i < smallBytes; ++i)
            interpolatedRow[(size_t) i] = (int) a[i] * (256 - down) + (int) b[i] * down;

        for (int x = 0; x < out.width; ++x)
        {
            const auto [left, right, across] = columnTaps[(size_t) x];
            const auto* l = &interpolatedRow[(size_t) (left * channels)];
            const auto* r = &interpolatedRow[(size_t) (right * channels)];
            for (int c = 0; c < channels; ++c)
                dest[x * channels + c] = (juce::uint8) ((l[c] * (256 - across) + r[c] * across + 32768) >> 16);
        }
    }
}
