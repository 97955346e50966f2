#include "look/fx/CircleStamps.h"

#include <cmath>

namespace Fx
{
namespace
{
    /** Transparent border around a mask's circle, for its anti-aliased edge and phase shift. */
    constexpr int kPad = 2;

    int keyFor (float radius) { return juce::jmax (1, (int) std::lround (radius * (float) CircleStamps::kStepsPerPixel)); }

    /** Side of a mask for a radius key, and the whole-pixel position of its circle's centre. */
    int sideFor (int radiusKey) { return 2 * ((radiusKey + CircleStamps::kStepsPerPixel - 1) / CircleStamps::kStepsPerPixel + kPad); }
} // namespace

float CircleStamps::quantisedRadius (float radius) { return (float) keyFor (radius) / (float) kStepsPerPixel; }

const juce::Image& CircleStamps::maskFor (int radiusKey, int phaseX, int phaseY)
{
    const auto key = (radiusKey * kStepsPerPixel + phaseY) * kStepsPerPixel + phaseX;
    if (auto found = masks.find (key); found != masks.end())
        return found->second;

    const auto side = sideFor (radiusKey);
    const auto size = (std::size_t) side * (std::size_t) side;
    if ((int) masks.size() >= kMaxMasks || bytes + size > kMaxBytes)
    {
        masks.clear();
        bytes = 0;
    }

    const auto radius = (float) radiusKey / (float) kStepsPerPixel;
    juce::Image mask (juce::Image::SingleChannel, side, side, true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        const auto cx = (float) (side / 2) + (float) phaseX / (float) kStepsPerPixel;
        const auto cy = (float) (side / 2) + (float) phaseY / (float) kStepsPerPixel;
        mg.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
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
    const auto half = mask.getWidth() / 2;
    const auto left = px - half - origin.x, top = py - half - origin.y;

    const auto x0 = juce::jmax (0, left), x1 = juce::jmin (dest.width, left + mask.getWidth());
    const auto y0 = juce::jmax (0, top), y1 = juce::jmin (dest.height, top + mask.getHeight());
    if (x0 >= x1 || y0 >= y1)
        return;

    const juce::Image::BitmapData src (mask, juce::Image::BitmapData::readOnly);
    const auto r = (int) colour.getRed(), gr = (int) colour.getGreen(), b = (int) colour.getBlue();
    for (int row = y0; row < y1; ++row)
    {
        const auto* m = src.getLinePointer (row - top) + (x0 - left);
        auto* d = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (row)) + x0;
        for (int col = x0; col < x1; ++col, ++m, ++d)
        {
            // Coverage times the colour's alpha, then premultiplied source-over.
            const auto a = ((int) *m * alpha + 127) / 255;
            if (a == 0)
                continue;
            const auto keep = 255 - a;
            d->setARGB ((juce::uint8) (a + (d->getAlpha() * keep + 127) / 255),
                        (juce::uint8) ((r * a + 127) / 255 + (d->getRed() * keep + 127) / 255),
                        (juce::uint8) ((gr * a + 127) / 255 + (d->getGreen() * keep + 127) / 255),
                        (juce::uint8) ((b * a + 127) / 255 + (d->getBlue() * keep + 127) / 255));
        }
    }
}
} // namespace Fx
