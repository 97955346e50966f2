#include "widgets/keyboard/PhotoShadowLayer.h"

#include "look/glow/Bloom.h"
#include "look/glow/MaskBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Whole pixels from a coordinate that may be huge or not a number, kept inside [lo, hi].
int pixelFloor (float v, int lo, int hi)
{
    return std::isnan (v) ? lo : (int) juce::jlimit ((float) lo, (float) hi, std::floor (v));
}

int pixelCeil (float v, int lo, int hi)
{
    return std::isnan (v) ? lo : (int) juce::jlimit ((float) lo, (float) hi, std::ceil (v));
}

// How much of the pixel [p, p + 1) lies inside [a, b).
float covered (float a, float b, int p)
{
    return juce::jlimit (0.0f, 1.0f, juce::jmin (b, (float) p + 1.0f) - juce::jmax (a, (float) p));
}

bool contains (const std::vector<juce::Rectangle<float>>& shapes, juce::Rectangle<float> r)
{
    return std::find (shapes.begin(), shapes.end(), r) != shapes.end();
}
} // namespace

void PhotoShadowLayer::reset()
{
    layer = {};
    scratch = {};
    shown.clear();
    current = {};
    contentArea = {};
    drawnColumns = 0;
}

const juce::Image& PhotoShadowLayer::update (const std::vector<juce::Rectangle<float>>& shapes, const Look& look)
{
    drawnColumns = 0;
    const auto w = juce::jmax (look.width, 1), h = juce::jmax (look.height, 1);

    if (! layer.isValid() || ! (look == current))
    {
        current = look;
        sigma = Bloom::sigmaFor (juce::jmax (look.radius, 1), look.scale);
        reach = MaskBlur::reach (sigma);
        // A clear layer shows no shapes; the mask is cleared where it is used.
        layer = juce::Image (juce::Image::ARGB, w, h, true);
        scratch = juce::Image (juce::Image::SingleChannel, w + 2 * reach, h + 2 * reach, false);
        shown.clear();
    }

    // The columns whose blurred value a changed rectangle can touch; further away the blur
    // leaves every column as it is (clear, where no shape is near).
    std::vector<std::pair<int, int>> bands;
    const auto mark = [&] (juce::Rectangle<float> r)
    {
        const auto from = juce::jmax (0, pixelFloor (r.getX() * look.scale, -reach, w) - reach);
        const auto to = juce::jmin (w, pixelCeil (r.getRight() * look.scale, 0, w + reach) + reach);
        if (from < to)
            bands.emplace_back (from, to);
    };
    for (const auto& r : shown)
        if (! contains (shapes, r))
            mark (r);
    for (const auto& r : shapes)
        if (! contains (shown, r))
            mark (r);
    shown = shapes;

    contentArea = {};
    for (const auto& r : shown)
    {
        const auto s = look.scale;
        const juce::Rectangle<int> area ({ pixelFloor (r.getX() * s, -reach, w), pixelFloor ((r.getY() + (float) look.offsetY) * s, -reach, h) },
                                         { pixelCeil (r.getRight() * s, 0, w + reach), pixelCeil ((r.getBottom() + (float) look.offsetY) * s, 0, h + reach) });
        if (! area.isEmpty())
            contentArea = contentArea.getUnion (area.expanded (reach));
    }
    contentArea = contentArea.getIntersection (layer.getBounds());

    if (bands.empty())
        return layer;

    // Bands whose masks would overlap are drawn as one.
    std::sort (bands.begin(), bands.end());
    auto band = bands.front();
    for (size_t i = 1; i < bands.size(); ++i)
    {
        if (bands[i].first <= band.second + 2 * reach)
        {
            band.second = juce::jmax (band.second, bands[i].second);
            continue;
        }
        drawColumns (band.first, band.second);
        band = bands[i];
    }
    drawColumns (band.first, band.second);
    return layer;
}

void PhotoShadowLayer::drawColumns (int from, int to)
{
    // The mask spans the columns plus the blur's reach on each side, and every row: the blur of
    // each column drawn then sees exactly what it sees when the whole layer is drawn.
    const int maskFrom = from, maskTo = to + 2 * reach;
    const int rows = scratch.getHeight();
    const auto s = current.scale;
    {
        const juce::Image::BitmapData mask (scratch, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < rows; ++y)
            std::memset (mask.getPixelPointer (maskFrom, y), 0, (size_t) (maskTo - maskFrom));

        for (const auto& r : shown)
        {
            // In mask pixels, whose origin lies `reach` above and left of the image's.
            const auto x0 = r.getX() * s + (float) reach, x1 = r.getRight() * s + (float) reach;
            const auto y0 = (r.getY() + (float) current.offsetY) * s + (float) reach;
            const auto y1 = (r.getBottom() + (float) current.offsetY) * s + (float) reach;
            const auto c0 = pixelFloor (x0, maskFrom, maskTo), c1 = pixelCeil (x1, maskFrom, maskTo);
            const auto r0 = pixelFloor (y0, 0, rows), r1 = pixelCeil (y1, 0, rows);
            for (int y = r0; y < r1; ++y)
            {
                const auto cy = covered (y0, y1, y);
                auto* line = mask.getLinePointer (y);
                for (int x = c0; x < c1; ++x)
                {
                    const auto v = (juce::uint8) juce::roundToInt (255.0f * cy * covered (x0, x1, x));
                    line[x] = juce::jmax (line[x], v);
                }
            }
        }
    }

    auto band = scratch.getClippedImage ({ maskFrom, 0, maskTo - maskFrom, rows });
    MaskBlur::gaussian (band, sigma, blur);

    const juce::Image::BitmapData mask (scratch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (layer, juce::Image::BitmapData::writeOnly);
    const juce::uint32 alpha = current.alpha;
    for (int y = 0; y < out.height; ++y)
    {
        const auto* in = mask.getPixelPointer (from + reach, y + reach);
        auto* px = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (from, y));
        for (int x = 0; x < to - from; ++x)
            px[x].setARGB ((juce::uint8) ((in[x] * alpha + 127) / 255), 0, 0, 0);
    }
    drawnColumns += to - from;
}
