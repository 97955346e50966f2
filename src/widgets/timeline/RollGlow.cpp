#include "widgets/timeline/RollGlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
constexpr int kStepsPerPixel = 8; // resolution of the distance ramp

/** Rows of the buffers are padded to whole runs of this many pixels: laying runs whole, in
    vector code, where a bar's own row would end on a scalar tail. */
constexpr int kRun = 16;

// Eight pixels of one channel, as bytes and widened to words: every step of a blend fits 16
// bits, which the compiler does not see in plain code and so would work on 32-bit lanes.
using Bytes8 = std::uint8_t __attribute__ ((vector_size (8)));
using Words8 = std::uint16_t __attribute__ ((vector_size (16)));

/** Lays the four premultiplied channel planes over `n` pixels (whole runs): source over, the
    source being `colour` at each pixel's strength, rounded as JUCE's pixels blend: the colour
    scaled by (strength + 1) / 256, what lies there by (255 - strength) / 255. A strength of 0
    leaves a pixel as it was. */
void layChannels (const std::array<std::uint8_t*, 4>& planes, const std::uint8_t* strength, int n, const std::array<std::uint16_t, 4>& colour)
{
    for (int i = 0; i < n; i += 8)
    {
        Bytes8 strengths;
        std::memcpy (&strengths, strength + i, sizeof (strengths));
        const auto s = __builtin_convertvector(strengths, Words8);
        const auto sourceScale = s + 1;
        const auto keptScale = 255 - s;
        for (size_t c = 0; c < planes.size(); ++c)
        {
            Bytes8 laid;
            std::memcpy (&laid, planes[c] + i, sizeof (laid));
            const auto source = (colour[c] * sourceScale) >> 8;
            const auto kept = __builtin_convertvector(laid, Words8) * keptScale + 128;
            laid = __builtin_convertvector(source + ((kept + (kept >> 8)) >> 8), Bytes8);
            std::memcpy (planes[c] + i, &laid, sizeof (laid));
        }
    }
}

float cornerOf (const PianoRollWidget::Drawn& d)
{
    // A path fill limits the corner to half the shorter side, and so does the glow.
    return std::clamp (d.radius, 0.0f, 0.5f * std::min (std::max (d.w, 0.0f), std::max (d.h, 0.0f)));
}
} // namespace

juce::Rectangle<int> RollGlow::box (const Drawn& d, float scale, float radius, juce::Range<int> rows) const
{
    const float reach = radius + 1.0f;
    const auto logical = juce::Rectangle<float> (d.x - reach, d.y - reach, std::max (d.w, 0.0f) + 2.0f * reach, std::max (d.h, 0.0f) + 2.0f * reach);
    return (logical * scale).getSmallestIntegerContainer().getIntersection (rowsOf (rows));
}

juce::Rectangle<int> RollGlow::rowsOf (juce::Range<int> rows) const
{
    return image.getBounds().getIntersection ({ 0, rows.getStart(), image.getWidth(), rows.getLength() });
}

juce::Point<int> RollGlow::deviceSize (juce::Point<int> size, float scale)
{
    return { std::min (kMaxSide, (int) std::ceil ((float) size.x * scale)), std::min (kMaxSide, (int) std::ceil ((float) size.y * scale)) };
}

void RollGlow::render (juce::Graphics& g, const std::vector<Drawn>& drawn, float radius, juce::Point<int> size, const juce::Image* under, std::optional<Scroll> scroll)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto toLogical = juce::AffineTransform::scale (1.0f / scale);
    const auto layers = PianoRollWidget::glowLayers (radius);
    const auto [width, height] = deviceSize (size, scale);
    if (layers.count == 0 || width <= 0 || height <= 0)
    {
        kept = false;
        if (under != nullptr)
            g.drawImageTransformed (*under, toLogical);
        return;
    }

    if (image.getWidth() != width || image.getHeight() != height)
    {
        image = juce::Image (juce::Image::ARGB, width, height, false);
        stride = (width + kRun - 1) / kRun * kRun;
        level.assign ((size_t) stride * (size_t) height, 0);
        for (auto& plane : planes)
            plane.assign ((size_t) stride * (size_t) height, 0);
        used = {};
        kept = false;
    }

    laidRows = 0;
    groups.clear();
    for (const auto& d : drawn)
        if ((float) juce::Colour (d.colour).getAlpha() / 255.0f > kMinAlpha)
            groups[(d.colour & 0x00FFFFFFu) | ((juce::uint32) d.glowLevel << 24)].push_back (&d);

    const bool keepable = scroll.has_value() && under != nullptr && under->getBounds() == image.getBounds();
    const auto key = keepable ? keyOf (*scroll, scale, radius) : 0;
    const auto moved = keepable && kept && key == keptKey ? scroll->row - keptRow : (juce::int64) -1;
    if (moved >= 0 && moved < height && groupsAsKept (radius))
    {
        scrollKept ((int) moved, scroll->down);
        markChangedRows (drawn, (float) moved / scale * (scroll->down ? 1.0f : -1.0f), scale, radius);
        for (int y = 0; y < height;)
        {
            if (! dirtyRows[(size_t) y])
            {
                ++y;
                continue;
            }
            const int from = y;
            while (y < height && dirtyRows[(size_t) y])
                ++y;
            layRows ({ from, y }, layers, scale, radius);
        }
        // A row of the picture moved with its glow where the backdrop under both rows is the same.
        const auto source = [&] (int row)
        { return scroll->down ? row - (int) moved : row + (int) moved; };
        for (int y = 0; y < height; ++y)
            if (dirtyRows[(size_t) y] || ! uniformRows.contains (y) || ! uniformRows.contains (source (y)))
                compositeRow (*under, y);
    }
    else
    {
        used = {};
        layRows ({ 0, height }, layers, scale, radius);
        if (keepable)
        {
            for (int y = 0; y < height; ++y)
                compositeRow (*under, y);
            uniformRows = uniformRowsOf (*under);
        }
    }

    kept = keepable;
    if (keepable)
    {
        keptKey = key;
        keptRow = scroll->row;
        keptDrawn = drawn;
        keptColours.clear();
        for (const auto& [groupKey, group] : groups)
            keptColours.push_back ({ groupKey, group.front()->colour });
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    if (keepable)
    {
        g.drawImageTransformed (image, toLogical);
        return;
    }
    if (under != nullptr && under->getBounds() == image.getBounds())
    {
        copyUnder (*under);
        if (! used.isEmpty())
            interleaveUsed (true);
        g.drawImageTransformed (image, toLogical);
        return;
    }
    if (under != nullptr)
        g.drawImageTransformed (*under, toLogical);
    if (used.isEmpty())
        return;
    interleaveUsed (false);
    g.drawImageTransformed (image.getClippedImage (used), juce::AffineTransform::translation ((float) used.getX(), (float) used.getY()).followedBy (toLogical));
}

juce::uint64 RollGlow::keyOf (const Scroll& scroll, float scale, float radius) const
{
    juce::uint64 key = 0xcbf29ce484222325ull;
    const auto add = [&key] (juce::int64 value)
    { key = (key ^ (juce::uint64) value) * 0x100000001B3ull; };
    add (image.getWidth());
    add (image.getHeight());
    add (std::llround (scale * 1000.0f));
    add (std::llround (radius * 1024.0f));
    add (std::llround (scroll.rowsPerSecond * 1024.0));
    add (scroll.down ? 1 : 0);
    add (scroll.underGeneration);
    return key;
}

bool RollGlow::groupsAsKept (float radius) const
{
    // A group's colour is its first bar's, and the insides it keeps unglowed are its first
    // long bars': either may change where no bar of it did, so the kept glow would not hold. A
    // group that came or went lies only where its bars did, which are laid anew.
    auto keptGroup = keptColours.begin();
    for (const auto& [groupKey, group] : groups)
    {
        while (keptGroup != keptColours.end() && keptGroup->first < groupKey)
            ++keptGroup;
        if (keptGroup != keptColours.end() && keptGroup->first == groupKey && keptGroup->second != group.front()->colour)
            return false;
        const auto longBars = std::count_if (group.begin(), group.end(), [radius] (const Drawn* d)
                                             { return d->h >= 4.0f * radius; });
        if (longBars > kMaxExclusions)
            return false;
    }
    return true;
}

void RollGlow::scrollKept (int rows, bool down)
{
    // The planes and the picture move as blocks of whole rows; the rows that came in are laid
    // and composited anew.
    const int height = image.getHeight();
    const auto moveRows = [&] (std::uint8_t* base, size_t rowBytes)
    {
        const size_t stay = (size_t) (height - rows) * rowBytes, fresh = (size_t) rows * rowBytes;
        if (down)
        {
            std::memmove (base + fresh, base, stay);
            std::memset (base, 0, fresh);
        }
        else
        {
            std::memmove (base, base + fresh, stay);
            std::memset (base + stay, 0, fresh);
        }
    };
    if (rows == 0)
        return;
    for (auto& plane : planes)
        moveRows (plane.data(), (size_t) stride);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    moveRows (data.getLinePointer (0), (size_t) data.lineStride);
    if (! used.isEmpty())
        used = used.translated (0, down ? rows : -rows).getIntersection (image.getBounds());
}

void RollGlow::markChangedRows (const std::vector<Drawn>& drawn, float movedBy, float scale, float radius)
{
    const int height = image.getHeight();
    dirtyRows.assign ((size_t) height, 0);
    const auto mark = [&] (const Drawn& d)
    {
        const auto area = box (d, scale, radius, { 0, height });
        std::fill (dirtyRows.begin() + area.getY(), dirtyRows.begin() + area.getBottom(), (std::uint8_t) 1);
    };

    // Bars as the last paint drew them, moved on, against this paint's: a bar found in both at
    // the same place (to 1/64 px) casts the glow it cast there; every other one changed, where it
    // was and where it is.
    const auto printOf = [] (const Drawn& d, float dy, size_t index)
    {
        const auto at = [] (float v)
        { return (juce::int64) std::llround ((double) v * 64.0); };
        return Print { { at (d.x), at (d.y + dy), at (d.w), at (d.h), at (d.radius), (juce::int64) d.colour << 8 | d.glowLevel }, index };
    };
    before.clear();
    after.clear();
    for (size_t i = 0; i < keptDrawn.size(); ++i)
        before.push_back (printOf (keptDrawn[i], movedBy, i));
    for (size_t i = 0; i < drawn.size(); ++i)
        after.push_back (printOf (drawn[i], 0.0f, i));
    std::sort (before.begin(), before.end());
    std::sort (after.begin(), after.end());
    size_t b = 0, a = 0;
    while (b < before.size() || a < after.size())
    {
        if (a == after.size() || (b < before.size() && before[b].fields < after[a].fields))
        {
            auto moved = keptDrawn[before[b++].index];
            moved.y += movedBy;
            mark (moved);
        }
        else if (b == before.size() || after[a].fields < before[b].fields)
        {
            mark (drawn[after[a++].index]);
        }
        else
        {
            ++a;
            ++b;
        }
    }

    // The rows that came in at the edge hold glow from beyond the last picture.
    const int fresh = (int) std::lround (std::abs (movedBy) * scale);
    if (movedBy > 0.0f)
        std::fill_n (dirtyRows.begin(), std::min (fresh, height), (std::uint8_t) 1);
    else if (fresh > 0)
        std::fill (dirtyRows.begin() + std::max (0, height - fresh), dirtyRows.end(), (std::uint8_t) 1);
}

void RollGlow::layRows (juce::Range<int> rows, PianoRollWidget::GlowLayers layers, float scale, float radius)
{
    laidRows += rows.getLength();
    for (auto& plane : planes)
        clearRows (plane, { 0, rows.getStart(), stride, rows.getLength() });

    for (const auto& [groupKey, group] : groups)
    {
        inRows.clear();
        for (const auto* d : group)
            if (! box (*d, scale, radius, rows).isEmpty())
                inRows.push_back (d);
        if (inRows.empty())
            continue;

        // The first bar's colour at the layer opacity, rounded to 8 bits as a fill's colour is.
        const auto first = juce::Colour (group.front()->colour);
        const auto colour = first.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) first.getAlpha() * layers.opacity)));

        // Glow strength by distance: layer i covers a pixel whose centre lies within
        // i × R / count of a bar, ramping over one pixel as an antialiased edge does.
        const float reach = radius * scale;
        rampStart = -1.0f;
        const int rampSteps = (int) std::ceil ((reach + 1.5f - rampStart) * (float) kStepsPerPixel) + 1;
        ramp.resize ((size_t) rampSteps);
        const float alpha = colour.getFloatAlpha();
        for (int s = 0; s < rampSteps; ++s)
        {
            const float dist = rampStart + (float) s / (float) kStepsPerPixel;
            float clear = 1.0f;
            for (int i = 1; i <= layers.count; ++i)
            {
                const float cover = std::clamp ((float) i * reach / (float) layers.count - dist + 0.5f, 0.0f, 1.0f);
                clear *= 1.0f - alpha * cover;
            }
            ramp[(size_t) s] = (std::uint8_t) juce::roundToInt ((1.0f - clear) * 255.0f);
        }
        ramp.back() = 0;

        fillGroup (inRows, scale, radius, rows);
        // Which insides stay unglowed depends on the whole group, in its order.
        clearExclusions (group, scale, radius, rows);
        layGroup (inRows, colour, scale, radius, rows);
    }
}

void RollGlow::clearRows (std::vector<std::uint8_t>& plane, juce::Rectangle<int> area) const
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::fill_n (plane.data() + (size_t) y * (size_t) stride + (size_t) area.getX(), (size_t) area.getWidth(), (std::uint8_t) 0);
}

juce::Range<int> RollGlow::uniformRowsOf (const juce::Image& under)
{
    // The rows around the middle that are all alike: between the rounded corners and the edge
    // line the backdrop is the same in every row.
    const juce::Image::BitmapData data (under, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) under.getWidth() * sizeof (juce::uint32);
    const int middle = under.getHeight() / 2;
    const auto same = [&] (int y)
    { return std::memcmp (data.getLinePointer (y), data.getLinePointer (middle), rowBytes) == 0; };
    int top = middle, bottom = middle + 1;
    while (top > 0 && same (top - 1))
        --top;
    while (bottom < under.getHeight() && same (bottom))
        ++bottom;
    return { top, bottom };
}

void RollGlow::compositeRow (const juce::Image& under, int y)
{
    const juce::Image::BitmapData from (under, 0, y, under.getWidth(), 1);
    const juce::Image::BitmapData to (image, 0, y, image.getWidth(), 1, juce::Image::BitmapData::readWrite);
    std::memcpy (to.getLinePointer (0), from.getLinePointer (0), (size_t) image.getWidth() * sizeof (juce::uint32));
    if (used.isEmpty() || y < used.getY() || y >= used.getBottom())
        return;
    const size_t at = (size_t) y * (size_t) stride + (size_t) used.getX();
    blendOver (reinterpret_cast<juce::uint32*> (to.getLinePointer (0)) + used.getX(), at, used.getWidth());
}

void RollGlow::fillGroup (const std::vector<const Drawn*>& group, float scale, float radius, juce::Range<int> rows)
{
    const float last = (float) (ramp.size() - 1);
    const float perPixel = (float) kStepsPerPixel;
    for (const auto* d : group)
    {
        const auto area = box (*d, scale, radius, rows);
        if (area.isEmpty())
            continue;
        const float corner = cornerOf (*d) * scale;
        const float cx = (d->x + 0.5f * std::max (d->w, 0.0f)) * scale, cy = (d->y + 0.5f * std::max (d->h, 0.0f)) * scale;
        const float halfW = 0.5f * std::max (d->w, 0.0f) * scale - corner, halfH = 0.5f * std::max (d->h, 0.0f) * scale - corner;

        // The distance to a rounded rectangle is that to its corner circle beyond the straight
        // sides; inside it is negative, and every layer covers such a pixel whole. Worked out by
        // rows in plain loops the compiler turns into vector code.
        const int columns = area.getWidth();
        across.resize ((size_t) columns);
        steps.resize ((size_t) columns);
        for (int i = 0; i < columns; ++i)
        {
            const float qx = std::max (std::abs ((float) (area.getX() + i) + 0.5f - cx) - halfW, 0.0f);
            across[(size_t) i] = qx * qx;
        }
        // Columns whose centre lies over the straight middle (qx = 0): one run, where a row's
        // distance is the row's own. Found from the values above, so both agree at its ends.
        int middleStart = 0;
        while (middleStart < columns && across[(size_t) middleStart] > 0.0f)
            ++middleStart;
        int middleEnd = middleStart;
        while (middleEnd < columns && across[(size_t) middleEnd] == 0.0f)
            ++middleEnd;

        // Through plain locals the compiler need not reload them past each store and can use
        // vector code.
        const float* const acrossAt = across.data();
        int* const stepAt = steps.data();
        const std::uint8_t* const rampAt = ramp.data();
        const float start = rampStart;
        auto stepOf = [=] (float distance)
        { return (int) std::clamp ((distance - start) * perPixel, 0.0f, last); };
        auto stepsAt = [=] (float down, int from, int to)
        {
            for (int i = from; i < to; ++i)
                stepAt[i] = stepOf (std::sqrt (acrossAt[i] + down) - corner);
        };
        // The steps' strengths straight into the row: a look-up each, which stays scalar.
        auto raiseBySteps = [=] (std::uint8_t* row, int from, int to)
        {
            for (int i = from; i < to; ++i)
                row[i] = std::max (row[i], rampAt[stepAt[i]]);
        };
        // Rows beside the straight sides all share one row of strengths: worked out once, a bar
        // that spans many rows costs little more than a byte-wise maximum per row.
        beside.resize ((size_t) columns);
        bool besideKnown = false;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const float qy = std::max (std::abs ((float) y + 0.5f - cy) - halfH, 0.0f);
            auto* row = level.data() + (size_t) y * (size_t) stride + (size_t) area.getX();
            if (qy > 0.0f)
            {
                // sqrt (0 + qy²) is qy exactly, so the middle takes one strength.
                stepsAt (qy * qy, 0, middleStart);
                stepsAt (qy * qy, middleEnd, columns);
                raiseBySteps (row, 0, middleStart);
                raiseBySteps (row, middleEnd, columns);
                const auto middle = rampAt[stepOf (qy - corner)];
                for (int i = middleStart; i < middleEnd; ++i)
                    row[i] = std::max (row[i], middle);
                continue;
            }
            if (! besideKnown)
            {
                stepsAt (0.0f, 0, columns);
                for (int i = 0; i < columns; ++i)
                    beside[(size_t) i] = rampAt[stepAt[i]];
                besideKnown = true;
            }
            for (int i = 0; i < columns; ++i)
                row[i] = std::max (row[i], beside[(size_t) i]);
        }
    }
}

void RollGlow::clearExclusions (const std::vector<const Drawn*>& group, float scale, float radius, juce::Range<int> rows)
{
    // The glow stays outside long bars, while their rounded ends still glow.
    int excluded = 0;
    for (const auto* d : group)
    {
        if (excluded >= kMaxExclusions)
            break;
        if (d->h < 4.0f * radius)
            continue;
        const int x0 = (int) std::ceil (d->x + 1.0f);
        const int x1 = (int) std::floor (d->x + 1.0f + std::max (d->w - 2.0f, 0.0f));
        const int y0 = (int) std::ceil (d->y + 1.0f + d->radius);
        const int y1 = (int) std::floor (d->y + 1.0f + d->radius + std::max (std::max (std::max (d->h - 2.0f, 0.0f) - d->radius, 0.0f) - d->radius, 0.0f));
        if (x1 - x0 < 1 || y1 - y0 < 1)
            continue;
        ++excluded;
        const auto inside = (juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0).toFloat() * scale).getSmallestIntegerContainer().getIntersection (rowsOf (rows));
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            std::fill_n (level.data() + (size_t) y * (size_t) stride + (size_t) inside.getX(), (size_t) inside.getWidth(), (std::uint8_t) 0);
    }
}

void RollGlow::layGroup (const std::vector<const Drawn*>& group, juce::Colour colour, float scale, float radius, juce::Range<int> rows)
{
    // Clearing the strength lays a pixel that two bars share only once.
    const std::array<std::uint16_t, 4> channels { 255u, colour.getRed(), colour.getGreen(), colour.getBlue() };
    for (const auto* d : group)
    {
        const auto area = box (*d, scale, radius, rows);
        if (area.isEmpty())
            continue;
        used = used.isEmpty() ? area : used.getUnion (area);
        // Whole runs, which the padded rows always hold: a strength of 0 beyond the box lays nothing.
        const int x0 = area.getX() / kRun * kRun;
        const int n = (area.getRight() + kRun - 1) / kRun * kRun - x0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const size_t at = (size_t) y * (size_t) stride + (size_t) x0;
            std::uint8_t* const strength = level.data() + at;
            layChannels ({ planes[0].data() + at, planes[1].data() + at, planes[2].data() + at, planes[3].data() + at }, strength, n, channels);
            std::fill_n (strength, n, (std::uint8_t) 0);
        }
    }
}

void RollGlow::copyUnder (const juce::Image& under)
{
    const juce::Image::BitmapData from (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) image.getWidth() * sizeof (juce::uint32));
}

void RollGlow::blendOver (juce::uint32* pixels, size_t at, int n) const
{
    // Rounded as JUCE blends an image: what lies there scaled by (256 - alpha) / 256.
    const std::uint8_t *const a = planes[0].data() + at, *const r = planes[1].data() + at, *const gr = planes[2].data() + at, *const b = planes[3].data() + at;
    for (int i = 0; i < n; ++i)
    {
        const juce::uint32 keep = 256u - a[i], below = pixels[i];
        auto over = [keep] (juce::uint32 glow, juce::uint32 channel)
        { return std::min (255u, glow + ((channel * keep) >> 8)); };
        pixels[i] = (over (a[i], below >> 24) << 24) | (over (r[i], (below >> 16) & 0xFFu) << 16)
                    | (over (gr[i], (below >> 8) & 0xFFu) << 8) | over (b[i], below & 0xFFu);
    }
}

void RollGlow::interleaveUsed (bool overUnder)
{
    // Into the kept image as JUCE's native premultiplied ARGB words, leaving the planes clear;
    // over what lies there already when the image holds a picture.
    const juce::Image::BitmapData data (image, used.getX(), used.getY(), used.getWidth(), used.getHeight(), juce::Image::BitmapData::readWrite);
    const int n = used.getWidth();
    for (int y = 0; y < used.getHeight(); ++y)
    {
        const size_t at = (size_t) (used.getY() + y) * (size_t) stride + (size_t) used.getX();
        auto* const pixels = reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
        if (overUnder)
        {
            blendOver (pixels, at, n);
        }
        else
        {
            const std::uint8_t *const a = planes[0].data() + at, *const r = planes[1].data() + at, *const gr = planes[2].data() + at, *const b = planes[3].data() + at;
            for (int i = 0; i < n; ++i)
                pixels[i] = ((juce::uint32) a[i] << 24) | ((juce::uint32) r[i] << 16) | ((juce::uint32) gr[i] << 8) | (juce::uint32) b[i];
        }
        for (auto& plane : planes)
            std::fill_n (plane.data() + at, n, (std::uint8_t) 0);
    }
}
