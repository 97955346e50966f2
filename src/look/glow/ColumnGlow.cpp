#include "look/glow/ColumnGlow.h"

#include "look/fx/Avx2Copy.h"
#include "look/fx/FloatLanes.h"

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

/** Rows are worked in whole groups of eight, one wide value each: a column's rows seldom fill
    the compiler's unrolled loop, whose leftover rows went one float at a time. */
constexpr int kGroup = 8;

int wholeGroups (int rows)
{
    return (rows + kGroup - 1) / kGroup * kGroup;
}

using FloatLanes::loadWide, FloatLanes::storeWide;

/** Adds a column's `light` (`length` rows, zero past them to a whole group), weighted by each
    of `taps` weights in turn, into that many columns of sums `stride` floats apart: the light
    spread across by the blur. Each sum takes one product, as it did row by row; the rows past
    `length` add zero, which changes no sum (every sum is a number of at least +0), so the
    sums need a group of slack past their last column. */
TONARIUM_AVX2_COPY void spreadAcross (float* __restrict sums, size_t stride, const float* __restrict light, int length, const float* weights, int taps)
{
    for (int y = 0; y < length; y += kGroup)
    {
        FloatLanes::WideFloats rows, sum;
        loadWide (rows, light + y);
        for (int k = 0; k < taps; ++k)
        {
            auto* into = sums + (size_t) k * stride + (size_t) y;
            const auto product = rows * weights[k];
            loadWide (sum, into);
            sum += product;
            storeWide (into, sum);
        }
    }
}

/** Composes rows top .. bottom - 1 of one column of the layers' light (`layers` planes `plane`
    floats apart, from `light`) into ARGB words of `colour` in `words`. Source over of one
    colour: what each layer lets through multiplies. Works whole groups of rows from `top`: up
    to a group past `bottom` is read from the light and written to `words`, whose values there
    no one uses. */
TONARIUM_AVX2_COPY void composeColumn (const float* light, size_t plane, size_t layers, const float* opacities, juce::Colour colour, int top, int bottom, juce::uint32* __restrict words)
{
    using FloatLanes::WideFloats, FloatLanes::WideInts;
    using Words = juce::uint32 __attribute__ ((vector_size (32)));
    const WideFloats one = WideFloats {} + 1.0f;
    const auto red = (float) colour.getRed(), green = (float) colour.getGreen(), blue = (float) colour.getBlue();
    for (int y = top; y < bottom; y += kGroup)
    {
        auto through = one;
        for (size_t i = 0; i < layers; ++i)
        {
            WideFloats level;
            loadWide (level, light + i * plane + (size_t) y);
            FloatLanes::selectWide (level, one < level, one, level); // jmin (level, 1)
            const auto blocked = opacities[i] * level;
            through = through * (1.0f - blocked);
        }
        // Rounded through int; each value lies in 0 .. 255.5.
        const auto a = 1.0f - through;
        const auto alpha = (Words) __builtin_convertvector(a * 255.0f + 0.5f, WideInts);
        const auto r = (Words) __builtin_convertvector(a * red + 0.5f, WideInts);
        const auto g = (Words) __builtin_convertvector(a * green + 0.5f, WideInts);
        const auto b = (Words) __builtin_convertvector(a * blue + 0.5f, WideInts);
        const auto word = (alpha << 24) | (r << 16) | (g << 8) | b;
        std::memcpy (words + y, &word, sizeof (word));
    }
}

/** The share of a column's light below one of its edges at each of its rows, from a layer's
    table (`lo` the row of the edge's phase, `hi` the next phase's, each a group of zeros before
    and of ones after its values): rows before the table 0, rows beyond it 1, as a whole group
    wherever the group lies wholly outside. `first` is the table's pixel at row 0. */
void edgeShare (FloatLanes::WideFloats& share, const float* lo, const float* hi, juce::int64 first, int pixels, int y, float f)
{
    const auto at = first + y;
    if (at + kGroup <= 0)
        share = FloatLanes::WideFloats {};
    else if (at >= pixels)
        share = FloatLanes::WideFloats {} + 1.0f;
    else
    {
        FloatLanes::WideFloats low, high;
        loadWide (low, lo + at);
        loadWide (high, hi + at);
        share = low + (high - low) * f;
    }
}

/** A column's light per row, `length` rows from its table lookups at its two edges (see
    `edgeShare`) times its share, light too faint to see left at zero, and zero past `length` to
    a whole group. As a plain loop of each row: 0 + the share below the top - the share below the
    bottom, which are the same bits. */
TONARIUM_AVX2_COPY void columnLight (float* __restrict light, int length, const float* topLo, const float* topHi, juce::int64 topFirst, float topF, const float* bottomLo, const float* bottomHi, juce::int64 bottomFirst, float bottomF, int pixels, float share)
{
    using FloatLanes::WideFloats, FloatLanes::WideInts;
    const WideInts steps { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int y = 0; y < length; y += kGroup)
    {
        WideFloats belowTop, belowBottom;
        edgeShare (belowTop, topLo, topHi, topFirst, pixels, y, topF);
        edgeShare (belowBottom, bottomLo, bottomHi, bottomFirst, pixels, y, bottomF);
        const auto v = share * (belowTop - belowBottom);
        const auto shown = ~(v < kLeastLight) & (steps + y < length);
        const auto kept = (WideFloats) ((WideInts) v & shown);
        storeWide (light + y, kept);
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
    // next) in order, interpolated by one fraction. Each row has a group of zeros before it and
    // of ones after it, what an edge's share is before and beyond the table, so a group of rows
    // the table's ends cut reads them in one piece.
    origin = -(float) (reach + 2);
    pixels = 2 * (reach + 2) + 2;
    rowStride = pixels + 2 * kGroup;
    phases.assign ((size_t) ((kPhases + 1) * rowStride), 0.0f);
    for (int phase = 0; phase <= kPhases; ++phase)
    {
        auto* row = phases.data() + (size_t) (phase * rowStride + kGroup);
        for (int m = 0; m < pixels; ++m)
            row[m] = normalShareBelow ((origin + (float) m + (float) phase / (float) kPhases) * inverse);
        std::fill (row + pixels, row + pixels + kGroup, 1.0f);
    }
}

ColumnGlow::Table::Edge ColumnGlow::Table::edgeAt (float edge, int from) const noexcept
{
    // At row y the edge's share is the table at u = y + 0.5 - edge, sixteenths of a pixel from
    // the origin: `base` + 16 (y - from).
    const auto base = ((float) from + 0.5f - edge - origin) * (float) kPhases;
    const auto whole = std::floor (base);
    const auto step = (juce::int64) whole;
    const auto phase = (int) (((step % kPhases) + kPhases) % kPhases);
    const auto* lo = phases.data() + (size_t) (phase * rowStride + kGroup);
    return { lo, lo + rowStride, (step - phase) / kPhases, base - whole };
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
    auto* rowsAt = reached.data(); // held here: the stores to it could alias the vector's own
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
            auto& rows = rowsAt[x];
            rows = { juce::jmin (rows[0], r.getStart()), juce::jmax (rows[1], r.getEnd()) };
        }
    }
    // Each layer's light in its own plane, then one pass composes them and writes the pixels.
    const auto plane = (size_t) w * (size_t) h;
    // A group of slack past the last plane: the spread and the composition work whole groups.
    sums.resize (plane * count + (size_t) kGroup);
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
            // The column's light per row: what lies below its top less what lies below its
            // bottom; light too faint to see is left out, as it adds a zero below.
            const auto length = r.getLength();
            profile.resize ((size_t) wholeGroups (length));
            const auto top = table.edgeAt (c.top, r.getStart()), bottom = table.edgeAt (c.bottom, r.getStart());
            columnLight (profile.data(), length, top.lo, top.hi, top.first, top.fraction, bottom.lo, bottom.hi, bottom.first, bottom.fraction, table.pixels, share);
            const auto* light = profile.data();
            spreadAcross (layerSum + (size_t) (left + first) * (size_t) h + (size_t) (r.getStart() - region.getY()), (size_t) h, light, length, table.across.data() + first, last - first);
        }
        // The opacity as the 8-bit alpha its colour would carry, as the blurred glow's layers
        // have it.
        opacities[i] = (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, shown[i]->opacity) * 255.0f) / 255.0f;
    }

    // Each column composed down its rows a group at a time; the pixels are written as native
    // ARGB words.
    static_assert (std::endian::native == std::endian::little, "pixels are packed as little-endian ARGB words");
    packed.resize ((size_t) (h + kGroup));
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const auto stride = (size_t) out.lineStride; // held here: the pixel stores could alias the data's own
    for (int x = 0; x < w; ++x)
    {
        const auto [top, bottom] = reached[(size_t) x];
        if (top >= bottom)
            continue;
        composeColumn (sums.data() + (size_t) x * (size_t) h, plane, count, opacities.data(), colour, top, bottom, packed.data());
        const auto* words = packed.data();
        auto* pixel = out.getPixelPointer (region.getX() + x, region.getY() + top);
        for (int y = top; y < bottom; ++y, pixel += stride)
            std::memcpy (pixel, words + y, sizeof (juce::uint32));
    }
    return region;
}
