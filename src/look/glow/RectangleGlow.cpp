#include "look/glow/RectangleGlow.h"

#include <cmath>

namespace
{
// The share of a blurred edge's light on the near side of a point t sigmas away.
float normalCdf (float t)
{
    return 0.5f * std::erfc (-t * 0.70710678f);
}

// The blurred rectangle [from, to) along one axis at each pixel centre of [first, first + count).
void profile (float* out, int first, int count, float from, float to, float sigma)
{
    const auto inverse = 1.0f / sigma;
    for (int i = 0; i < count; ++i)
    {
        const auto centre = (float) (first + i) + 0.5f;
        out[i] = normalCdf ((to - centre) * inverse) - normalCdf ((from - centre) * inverse);
    }
}
} // namespace

int RectangleGlow::reach (float sigma)
{
    return sigma > 0.0f && 3.0f * sigma < (float) kMaxReach ? (int) std::ceil (3.0f * sigma) + 1 : 0;
}

juce::Rectangle<int> RectangleGlow::layInto (juce::Image& target, const std::vector<juce::Rectangle<float>>& rects, const std::array<Layer, 3>& layers, juce::Colour colour, const std::array<juce::uint32, 2>* rowColours)
{
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB)
        return {};

    std::array<const Layer*, 3> shown {};
    size_t count = 0;
    int widest = 0;
    for (const auto& l : layers)
        if (l.opacity > 0.0f && l.sigma > 0.0f && 3.0f * l.sigma < (float) kMaxReach)
        {
            shown[count++] = &l;
            widest = juce::jmax (widest, reach (l.sigma));
        }

    // Rectangles beyond what an int holds (or not numbers) lie outside any image.
    constexpr float kLimit = 1.0e8f;
    juce::Rectangle<int> region;
    for (const auto& r : rects)
    {
        if (r.isEmpty() || ! (std::abs (r.getX()) < kLimit && std::abs (r.getY()) < kLimit && r.getWidth() < kLimit && r.getHeight() < kLimit))
            continue;
        const auto grown = r.getSmallestIntegerContainer().expanded (widest);
        region = region.isEmpty() ? grown : region.getUnion (grown);
    }
    region = region.getIntersection (target.getBounds());
    if (count == 0 || region.isEmpty())
        return {};

    const int w = region.getWidth(), h = region.getHeight();
    const auto n = rects.size();
    across.resize (count * n * (size_t) w);
    down.resize (count * n * (size_t) h);
    for (size_t i = 0; i < count; ++i)
        for (size_t r = 0; r < n; ++r)
        {
            const auto& rect = rects[r];
            auto* x = across.data() + (i * n + r) * (size_t) w;
            auto* y = down.data() + (i * n + r) * (size_t) h;
            if (rect.isEmpty())
            {
                std::fill_n (x, w, 0.0f);
                std::fill_n (y, h, 0.0f);
                continue;
            }
            profile (x, region.getX(), w, rect.getX(), rect.getRight(), shown[i]->sigma);
            profile (y, region.getY(), h, rect.getY(), rect.getBottom(), shown[i]->sigma);
        }

    clear.resize ((size_t) w);
    layer.resize ((size_t) w);
    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        // Source over of one colour: what each layer lets through multiplies. The first layer
        // and rectangle set the row's sums, so nothing is cleared first.
        for (size_t i = 0; i < count; ++i)
        {
            // The layer's opacity as the 8-bit alpha its colour would carry.
            const auto opacity = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, shown[i]->opacity) * 255.0f) / 255.0f;
            float* const sum = layer.data();
            for (size_t r = 0; r < n; ++r)
            {
                const auto v = down[(i * n + r) * (size_t) h + (size_t) y];
                const auto* x = across.data() + (i * n + r) * (size_t) w;
                if (r == 0)
                    for (int k = 0; k < w; ++k)
                        sum[k] = x[k] * v;
                else
                    for (int k = 0; k < w; ++k)
                        sum[k] += x[k] * v;
            }
            float* const through = clear.data();
            if (i == 0)
                for (int k = 0; k < w; ++k)
                    through[k] = 1.0f - opacity * juce::jmin (sum[k], 1.0f);
            else
                for (int k = 0; k < w; ++k)
                    through[k] *= 1.0f - opacity * juce::jmin (sum[k], 1.0f);
        }
        // As native premultiplied ARGB words, in plain loops the compiler turns into vector code.
        auto* const pixels = reinterpret_cast<juce::uint32*> (out.getPixelPointer (region.getX(), region.getY() + y));
        const float* const through = clear.data();
        if (rowColours != nullptr)
        {
            const auto [redBlue, greenOnly] = rowColours[region.getY() + y];
            for (int k = 0; k < w; ++k)
            {
                const auto alpha = (juce::uint32) ((1.0f - through[k]) * 255.0f + 0.5f);
                pixels[k] = (alpha << 24) | alphaScaled (redBlue, alpha) | (alphaScaled (greenOnly, alpha) << 8);
            }
            continue;
        }
        for (int k = 0; k < w; ++k)
        {
            const auto a = 1.0f - through[k];
            pixels[k] = ((juce::uint32) (a * 255.0f + 0.5f) << 24) | ((juce::uint32) (a * red + 0.5f) << 16) | ((juce::uint32) (a * green + 0.5f) << 8) | (juce::uint32) (a * blue + 0.5f);
        }
    }
    return region;
}
