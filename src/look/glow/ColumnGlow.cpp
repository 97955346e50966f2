#include "look/glow/ColumnGlow.h"

#include "look/fx/Avx2Copy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kPhases = 16;            // table steps a pixel: far below an 8-bit step at any sigma here
constexpr float kLeastLight = 1.0e-5f; // a column's light below this adds nothing to see
constexpr float kSpanLimit = 1.0e8f;   // spans beyond what an int holds (or not numbers) lie outside any image

float normalShareBelow (float t)
{
    return 0.5f * std::erfc (-t * 0.70710678f);
}

/** Adds a column's `light` (`length` rows), weighted by each of `taps` weights in turn, into
    that many columns of sums `stride` floats apart: the light spread across by the blur. */
TONARIUM_AVX2_COPY void spreadAcross (float* __restrict sums, size_t stride, const float* __restrict light, int length, const float* weights, int taps)
{
    for (int k = 0; k < taps; ++k)
    {
        const auto weight = weights[k];
        auto* into = sums + (size_t) k * stride;
        for (int y = 0; y < length; ++y)
            into[y] += light[y] * weight;
    }
}

/** Composes rows top .. bottom - 1 of one column of the layers' light (`layers` planes `plane`
    floats apart, from `light`) into ARGB words of `colour` in `words`, `clear` holding what the
    layers let through. Source over of one colour: what each layer lets through multiplies. */
TONARIUM_AVX2_COPY void composeColumn (const float* light, size_t plane, size_t layers, const float* opacities, juce::Colour colour, int top, int bottom, float* __restrict clear, juce::uint32* __restrict words)
{
    std::fill (clear + top, clear + bottom, 1.0f);
    for (size_t i = 0; i < layers; ++i)
    {
        const auto* layer = light + i * plane;
        const auto opacity = opacities[i];
        for (int y = top; y < bottom; ++y)
            clear[y] *= 1.0f - opacity * juce::jmin (layer[y], 1.0f);
    }
    // Rounded through int, which converts in vector lanes; each value lies in 0 .. 255.5.
    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    const auto rounded = [] (float v)
    { return (juce::uint32) (int) (v + 0.5f); };
    for (int y = top; y < bottom; ++y)
    {
        const auto a = 1.0f - clear[y];
        words[y] = (rounded (a * 255.0f) << 24) | (rounded (a * red) << 16) | (rounded (a * green) << 8) | rounded (a * blue);
    }
}

bool usable (const ColumnGlow::Column& c)
{
    return c.share > 0.0f && c.bottom > c.top && std::abs (c.top) < kSpanLimit && std::abs (c.bottom) < kSpanLimit && std::abs ((float) c.x) < kSpanLimit;
}
} // namespace

void ColumnGlow::Table::prepare (float layerSigma)
{
    // Kept while the sigma holds: the glow's size changes far less often than its shape.
    if (layerSigma == sigma)
        return;
    sigma = layerSigma;
    reach = RectangleGlow::reach (layerSigma);
    const auto inverse = 1.0f / layerSigma;
    across.resize ((size_t) (2 * reach + 1));
    for (int k = -reach; k <= reach; ++k)
        across[(size_t) (k + reach)] = normalShareBelow (((float) k + 0.5f) * inverse) - normalShareBelow (((float) k - 0.5f) * inverse);

    // The normal distribution function over -reach-2 .. reach+2 px, a row per sixteenth of a
    // pixel: a column's rows step a whole pixel at a time, so each edge reads one row (and the
    // next) in order, interpolated by one fraction.
    origin = -(float) (reach + 2);
    pixels = 2 * (reach + 2) + 2;
    phases.resize ((size_t) ((kPhases + 1) * pixels));
    for (int phase = 0; phase <= kPhases; ++phase)
        for (int m = 0; m < pixels; ++m)
            phases[(size_t) (phase * pixels + m)] = normalShareBelow ((origin + (float) m + (float) phase / (float) kPhases) * inverse);
}

void ColumnGlow::Table::addEdge (float edge, int from, int to, float sign, float* out) const noexcept
{
    // At row y the edge's share is the table at u = y + 0.5 - edge, sixteenths of a pixel from
    // the origin: `base` + 16 (y - from). Before the table nothing, beyond it all.
    const auto base = ((float) from + 0.5f - edge - origin) * (float) kPhases;
    const auto whole = std::floor (base);
    const auto f = base - whole;
    const auto step = (juce::int64) whole;
    const auto phase = (int) (((step % kPhases) + kPhases) % kPhases);
    const auto first = (step - phase) / kPhases; // the table's pixel at row `from`
    const auto count = to - from;
    const auto inFrom = (int) juce::jlimit<juce::int64> (0, count, -first);
    const auto inTo = (int) juce::jlimit<juce::int64> (inFrom, count, (juce::int64) pixels - first);
    if (inFrom < inTo)
    {
        // Rows inFrom .. inTo - 1 read the table's pixels first + inFrom on.
        const auto* lo = phases.data() + (size_t) (phase * pixels) + (size_t) (first + inFrom);
        const auto* hi = lo + pixels;
        auto* into = out + inFrom;
        for (int k = 0; k < inTo - inFrom; ++k)
            into[k] += sign * (lo[k] + (hi[k] - lo[k]) * f);
    }
    for (int k = inTo; k < count; ++k)
        out[k] += sign;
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

    // Per column of the region, the rows any layer reaches: only those are summed, composed and
    // written. The sums lie column by column, so a column's light spreads across as whole runs
    // of rows, and each run is composed down its column.
    const int w = region.getWidth(), h = region.getHeight();
    const juce::Range<int> regionRows (region.getY(), region.getBottom());
    reached.assign ((size_t) w, { h, 0 });
    for (const auto& c : columns)
    {
        if (! usable (c))
            continue;
        const auto r = rowsOf (c, widest).getIntersectionWith (regionRows) - region.getY();
        if (r.isEmpty())
            continue;
        const auto from = juce::jmax (0, c.x - widest - region.getX()), to = juce::jmin (w, c.x + widest + 1 - region.getX());
        for (int x = from; x < to; ++x)
        {
            auto& rows = reached[(size_t) x];
            rows = { juce::jmin (rows[0], r.getStart()), juce::jmax (rows[1], r.getEnd()) };
        }
    }
    // Each layer's light in its own plane, then one pass composes them and writes the pixels.
    const auto plane = (size_t) w * (size_t) h;
    sums.resize (plane * count);
    for (size_t i = 0; i < count; ++i)
        for (int x = 0; x < w; ++x)
            if (const auto [top, bottom] = reached[(size_t) x]; top < bottom)
                std::fill_n (sums.data() + i * plane + (size_t) x * (size_t) h + (size_t) top, bottom - top, 0.0f);

    std::array<float, 3> opacities {};
    for (size_t i = 0; i < count; ++i)
    {
        auto& table = tables[i];
        table.prepare (shown[i]->sigma);
        const auto reach = table.reach;
        const auto taps = 2 * reach + 1;
        auto* layerSum = sums.data() + i * plane;
        for (const auto& c : columns)
        {
            if (! usable (c))
                continue;
            const auto r = rowsOf (c, reach).getIntersectionWith (regionRows);
            const int left = c.x - reach - region.getX();
            const int first = juce::jmax (0, -left), last = juce::jmin (taps, w - left);
            if (first >= last || r.isEmpty())
                continue;
            const auto share = juce::jmin (c.share, 1.0f);
            // The column's light per row: what lies below its top less what lies below its bottom.
            const auto length = r.getLength();
            profile.assign ((size_t) length, 0.0f);
            auto* light = profile.data();
            table.addEdge (c.top, r.getStart(), r.getEnd(), 1.0f, light);
            table.addEdge (c.bottom, r.getStart(), r.getEnd(), -1.0f, light);
            // Light too faint to see is left out: it adds a zero below.
            for (int y = 0; y < length; ++y)
            {
                const auto v = share * light[y];
                light[y] = v < kLeastLight ? 0.0f : v;
            }
            spreadAcross (layerSum + (size_t) (left + first) * (size_t) h + (size_t) (r.getStart() - region.getY()), (size_t) h, light, length, table.across.data() + first, last - first);
        }
        // The opacity as the 8-bit alpha its colour would carry, as the blurred glow's layers
        // have it.
        opacities[i] = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, shown[i]->opacity) * 255.0f) / 255.0f;
    }

    // Each column composed down its rows in plain loops the compiler vectorises; the pixels are
    // written as native ARGB words.
    static_assert (std::endian::native == std::endian::little, "pixels are packed as little-endian ARGB words");
    through.resize ((size_t) h);
    packed.resize ((size_t) h);
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int x = 0; x < w; ++x)
    {
        const auto [top, bottom] = reached[(size_t) x];
        if (top >= bottom)
            continue;
        composeColumn (sums.data() + (size_t) x * (size_t) h, plane, count, opacities.data(), colour, top, bottom, through.data(), packed.data());
        const auto* words = packed.data();
        auto* pixel = out.getPixelPointer (region.getX() + x, region.getY() + top);
        for (int y = top; y < bottom; ++y, pixel += out.lineStride)
            std::memcpy (pixel, words + y, sizeof (juce::uint32));
    }
    return region;
}
