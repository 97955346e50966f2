#include "look/glow/ColumnGlow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCdfStepsPerPixel = 16.0f; // table resolution: far below an 8-bit step at any sigma here
constexpr float kLeastLight = 1.0e-5f;     // a column's light below this adds nothing to see
constexpr float kLimit = 1.0e8f;           // spans beyond what an int holds (or not numbers) lie outside any image

float normalShareBelow (float t)
{
    return 0.5f * std::erfc (-t * 0.70710678f);
}

bool usable (const ColumnGlow::Column& c)
{
    return c.share > 0.0f && c.bottom > c.top && std::abs (c.top) < kLimit && std::abs (c.bottom) < kLimit && std::abs ((float) c.x) < kLimit;
}
} // namespace

int ColumnGlow::prepareLayer (float sigma)
{
    const auto reach = RectangleGlow::reach (sigma);
    const auto inverse = 1.0f / sigma;
    across.resize ((size_t) (2 * reach + 1));
    for (int k = -reach; k <= reach; ++k)
        across[(size_t) (k + reach)] = normalShareBelow (((float) k + 0.5f) * inverse) - normalShareBelow (((float) k - 0.5f) * inverse);

    cdfOrigin = -(float) (reach + 2);
    cdfStep = 1.0f / kCdfStepsPerPixel;
    const auto count = (size_t) (2.0f * (float) (reach + 2) * kCdfStepsPerPixel) + 2;
    cdf.resize (count);
    for (size_t i = 0; i < count; ++i)
        cdf[i] = normalShareBelow ((cdfOrigin + (float) i * cdfStep) * inverse);
    return reach;
}

float ColumnGlow::shareAbove (float distance) const noexcept
{
    // The share of a blurred edge's light on the near side of a point `distance` pixels inside it.
    const auto at = (distance - cdfOrigin) * kCdfStepsPerPixel;
    if (! (at > 0.0f))
        return 0.0f;
    const auto i = (size_t) at;
    if (i + 1 >= cdf.size())
        return 1.0f;
    const auto f = at - (float) i;
    return cdf[i] + (cdf[i + 1] - cdf[i]) * f;
}

juce::Rectangle<int> ColumnGlow::layInto (juce::Image& target, const std::vector<Column>& columns, const std::array<RectangleGlow::Layer, 3>& layers, juce::Colour colour)
{
    if (! target.isValid() || target.getFormat() != juce::Image::ARGB)
        return {};

    std::array<const RectangleGlow::Layer*, 3> shown {};
    size_t count = 0;
    int widest = 0;
    for (const auto& l : layers)
        if (l.opacity > 0.0f && l.sigma > 0.0f && 3.0f * l.sigma < (float) RectangleGlow::kMaxReach)
        {
            shown[count++] = &l;
            widest = juce::jmax (widest, RectangleGlow::reach (l.sigma));
        }

    const auto rowsOf = [] (const Column& c, int reach)
    { return juce::Range<int> ((int) std::floor (c.top) - reach, (int) std::ceil (c.bottom) + reach); };

    juce::Rectangle<int> region;
    for (const auto& c : columns)
    {
        if (! usable (c))
            continue;
        const auto r = rowsOf (c, widest);
        const juce::Rectangle<int> grown (c.x - widest, r.getStart(), 2 * widest + 1, r.getLength());
        region = region.isEmpty() ? grown : region.getUnion (grown);
    }
    region = region.getIntersection (target.getBounds());
    if (count == 0 || region.isEmpty())
        return {};

    // Per row, the columns any layer reaches: only those are summed, composed and written.
    const int w = region.getWidth(), h = region.getHeight();
    rows.assign ((size_t) h, { w, 0 });
    for (const auto& c : columns)
    {
        if (! usable (c))
            continue;
        const auto r = rowsOf (c, widest).getIntersectionWith ({ region.getY(), region.getBottom() }) - region.getY();
        const auto from = juce::jmax (0, c.x - widest - region.getX()), to = juce::jmin (w, c.x + widest + 1 - region.getX());
        for (int y = r.getStart(); y < r.getEnd(); ++y)
        {
            auto& row = rows[(size_t) y];
            row = { juce::jmin (row[0], from), juce::jmax (row[1], to) };
        }
    }
    sum.resize ((size_t) (w * h));
    clear.resize ((size_t) (w * h));
    for (int y = 0; y < h; ++y)
    {
        const auto [from, to] = rows[(size_t) y];
        if (from < to)
        {
            std::fill (sum.begin() + y * w + from, sum.begin() + y * w + to, 0.0f);
            std::fill (clear.begin() + y * w + from, clear.begin() + y * w + to, 1.0f);
        }
    }

    for (size_t i = 0; i < count; ++i)
    {
        const auto reach = prepareLayer (shown[i]->sigma);
        const auto taps = 2 * reach + 1;
        for (const auto& c : columns)
        {
            if (! usable (c))
                continue;
            const auto r = rowsOf (c, reach).getIntersectionWith ({ region.getY(), region.getBottom() });
            const int left = c.x - reach - region.getX();
            const int first = juce::jmax (0, -left), last = juce::jmin (taps, w - left);
            if (first >= last)
                continue;
            const auto share = juce::jmin (c.share, 1.0f);
            for (int y = r.getStart(); y < r.getEnd(); ++y)
            {
                const auto centre = (float) y + 0.5f;
                const auto v = share * (shareAbove (c.bottom - centre) - shareAbove (c.top - centre));
                if (v < kLeastLight)
                    continue;
                auto* row = sum.data() + (y - region.getY()) * w + left;
                for (int k = first; k < last; ++k)
                    row[k] += v * across[(size_t) k];
            }
        }

        // Source over of one colour: what each layer lets through multiplies. The opacity is
        // the 8-bit alpha its colour would carry, as the blurred glow's layers have it.
        const auto opacity = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, shown[i]->opacity) * 255.0f) / 255.0f;
        for (int y = 0; y < h; ++y)
        {
            const auto [from, to] = rows[(size_t) y];
            auto* light = sum.data() + y * w;
            auto* through = clear.data() + y * w;
            for (int x = from; x < to; ++x)
            {
                through[x] *= 1.0f - opacity * juce::jmin (light[x], 1.0f);
                light[x] = 0.0f;
            }
        }
    }

    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        const auto [from, to] = rows[(size_t) y];
        const auto* through = clear.data() + y * w;
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (region.getX(), region.getY() + y));
        for (int x = from; x < to; ++x)
        {
            const auto a = 1.0f - through[x];
            pixels[x].setARGB ((juce::uint8) (a * 255.0f + 0.5f), (juce::uint8) (a * red + 0.5f), (juce::uint8) (a * green + 0.5f), (juce::uint8) (a * blue + 0.5f));
        }
    }
    return region;
}
