#include "look/fx/CircleStamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Fx
{
namespace
{
    /** Transparent border around a mask's circle, for its anti-aliased edge and phase shift. */
    constexpr int kPad = 2;
    constexpr std::size_t kChannels = 4; // bytes of an ARGB pixel

    /** x × y / 255 rounded to the nearest level, exact for all bytes: 16-bit lanes hold every
        step, so the rows it runs over become vector code. */
    inline juce::uint8 scaled (juce::uint8 x, juce::uint8 y)
    {
        const auto v = (std::uint16_t) (x * y + 128);
        return (juce::uint8) ((v + (v >> 8)) >> 8);
    }

    int keyFor (float radius) { return juce::jmax (1, (int) std::lround (radius * (float) CircleStamps::kStepsPerPixel)); }

    /** Side of a mask for a radius key, and the whole-pixel position of its circle's centre. */
    int sideFor (int radiusKey) { return 2 * ((radiusKey + CircleStamps::kStepsPerPixel - 1) / CircleStamps::kStepsPerPixel + kPad); }
} // namespace

float CircleStamps::quantisedRadius (float radius) { return (float) keyFor (radius) / (float) kStepsPerPixel; }

const CircleStamps::Mask& CircleStamps::maskFor (int radiusKey, int phaseX, int phaseY)
{
    const auto key = (radiusKey * kStepsPerPixel + phaseY) * kStepsPerPixel + phaseX;
    if (auto found = masks.find (key); found != masks.end())
        return found->second;

    const auto side = sideFor (radiusKey);
    const auto size = (std::size_t) side * ((std::size_t) side * kChannels + sizeof (juce::Range<int>));
    if ((int) masks.size() >= kMaxMasks || bytes + size > kMaxBytes)
    {
        masks.clear();
        bytes = 0;
    }

    const auto radius = (float) radiusKey / (float) kStepsPerPixel;
    juce::Image shape (juce::Image::SingleChannel, side, side, true);
    {
        juce::Graphics mg (shape);
        mg.setColour (juce::Colours::white);
        const auto cx = (float) (side / 2) + (float) phaseX / (float) kStepsPerPixel;
        const auto cy = (float) (side / 2) + (float) phaseY / (float) kStepsPerPixel;
        mg.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    Mask mask;
    mask.side = side;
    mask.coverage.resize ((std::size_t) side * (std::size_t) side * kChannels);
    mask.rows.resize ((std::size_t) side);
    const juce::Image::BitmapData levels (shape, juce::Image::BitmapData::readOnly);
    auto* out = mask.coverage.data();
    for (int y = 0; y < side; ++y)
    {
        auto covered = juce::Range<int>::emptyRange (side);
        for (int x = 0; x < side; ++x, out += kChannels)
        {
            const auto level = *levels.getPixelPointer (x, y);
            std::fill_n (out, kChannels, level);
            if (level != 0)
                covered = covered.isEmpty() ? juce::Range<int> (x, x + 1) : covered.withEnd (x + 1);
        }
        mask.rows[(std::size_t) y] = covered;
    }
    bytes += size;
    return masks.emplace (key, std::move (mask)).first->second;
}

void CircleStamps::fill (juce::Image::BitmapData& dest, juce::Point<int> origin, float x, float y, float radius, juce::Colour colour)
{
    const auto alpha = (int) colour.getAlpha();
    if (! (radius > 0.0f) || ! (radius <= kMaxRadius) || alpha == 0 || ! std::isfinite (x) || ! std::isfinite (y)
        || std::abs (x) > 1.0e6f || std::abs (y) > 1.0e6f)
        return;
    // The centre in whole pixels plus a quantised phase; a phase that rounds up to a whole
    // step moves to the next pixel.
    const auto qx = (int) std::lround (x * (float) kStepsPerPixel);
    const auto qy = (int) std::lround (y * (float) kStepsPerPixel);
    const auto px = qx >= 0 ? qx / kStepsPerPixel : -((-qx + kStepsPerPixel - 1) / kStepsPerPixel);
    const auto py = qy >= 0 ? qy / kStepsPerPixel : -((-qy + kStepsPerPixel - 1) / kStepsPerPixel);
    const auto& mask = maskFor (keyFor (radius), qx - px * kStepsPerPixel, qy - py * kStepsPerPixel);
    const auto half = mask.side / 2;
    const auto left = px - half - origin.x, top = py - half - origin.y;

    const auto x0 = juce::jmax (0, left), x1 = juce::jmin (dest.width, left + mask.side);
    const auto y0 = juce::jmax (0, top), y1 = juce::jmin (dest.height, top + mask.side);
    if (x0 >= x1 || y0 >= y1)
        return;
    jassert (dest.pixelStride == (int) kChannels);

    // Premultiplied source over, channel by channel: the colour's bytes in the pixels' order, its
    // alpha byte at full so that lane yields the coverage itself.
    const juce::PixelARGB opaque (255, colour.getRed(), colour.getGreen(), colour.getBlue());
    colourRow.resize ((std::size_t) mask.side * kChannels);
    for (std::size_t i = 0; i < colourRow.size(); i += kChannels)
        std::memcpy (colourRow.data() + i, &opaque, kChannels);

    const auto level = (juce::uint8) alpha;
    const auto* colourBytes = colourRow.data();
    for (int row = y0; row < y1; ++row)
    {
        const auto covered = mask.rows[(std::size_t) (row - top)].getIntersectionWith ({ x0 - left, x1 - left });
        if (covered.isEmpty())
            continue;
        const auto* coverage = mask.coverage.data() + ((std::size_t) (row - top) * (std::size_t) mask.side + (std::size_t) covered.getStart()) * kChannels;
        auto* d = dest.getLinePointer (row) + (std::size_t) (left + covered.getStart()) * kChannels;
        const auto runBytes = (std::size_t) covered.getLength() * kChannels;
        for (std::size_t i = 0; i < runBytes; ++i)
        {
            const auto a = scaled (coverage[i], level);
            d[i] = (juce::uint8) (scaled (colourBytes[i], a) + scaled (d[i], (juce::uint8) (255 - a)));
        }
    }
}
} // namespace Fx
