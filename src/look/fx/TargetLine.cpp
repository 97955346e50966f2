#include "look/fx/TargetLine.h"

#include "look/fx/FloatLanes.h"
#include "look/fx/SoftwareTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TargetLine
{
namespace
{
    constexpr int kQuarters = 4; // runs down each device column, across its width
    constexpr float kNone = std::numeric_limits<float>::infinity();

    using FloatLanes::Floats;
    static_assert (FloatLanes::kLanes == kQuarters);

    Floats lower (Floats a, Floats b) { return FloatLanes::select (a < b, a, b); }
    Floats higher (Floats a, Floats b) { return FloatLanes::select (a > b, a, b); }

    /** Where a column's quarters meet the line, a lane each: top to bottom, or top below bottom
        for none. A segment or joint is worked out once and laid on all four lanes at a time. */
    struct Runs
    {
        Floats at;  // the quarters' middles across
        Floats top; // down: smaller y is higher
        Floats bottom;

        void clear (int column)
        {
            at = FloatLanes::splat ((float) column) + Floats { 0.125f, 0.375f, 0.625f, 0.875f };
            top = FloatLanes::splat (kNone);
            bottom = FloatLanes::splat (-kNone);
        }

        void widen (FloatLanes::Ints where, Floats from, Floats to)
        {
            top = FloatLanes::select (where, lower (top, from), top);
            bottom = FloatLanes::select (where, higher (bottom, to), bottom);
        }

        /** Lays the part of segment a to b within `half` of it (butt ended) that crosses each quarter. */
        void addSegment (juce::Point<float> a, juce::Point<float> b, float half)
        {
            const auto dx = b.x - a.x, dy = b.y - a.y;
            if (dx == 0.0f || dy == 0.0f)
            {
                // Straight down, the quarters within half of it see all its length; straight
                // across, the quarters along it see half either side.
                const auto down = dx == 0.0f;
                const auto from = down ? std::min (a.y, b.y) : a.y - half, to = down ? std::max (a.y, b.y) : a.y + half;
                const auto left = down ? a.x - half : a.x, right = down ? a.x + half : b.x;
                widen ((at >= left) & (at <= right), FloatLanes::splat (from), FloatLanes::splat (to));
                return;
            }
            // Across the segment |(x - a.x) dy - (y - a.y) dx| <= half × length, and along it the
            // projection (x - a.x) dx + (y - a.y) dy lies within 0 to length²: both bound y - a.y
            // by lines in x - a.x.
            const auto lengthSquared = dx * dx + dy * dy;
            const auto slope = dy / dx;
            const auto reach = half * std::sqrt (lengthSquared) / dx;
            const auto back = -dx / dy;
            const auto along = lengthSquared / dy;
            const auto ex = at - a.x;
            const auto across = ex * slope, down = ex * back;
            const auto from = a.y + higher (across - reach, down + std::min (0.0f, along));
            const auto to = a.y + lower (across + reach, down + std::max (0.0f, along));
            widen (from <= to, from, to);
        }

        /** Lays a round joint at p. */
        void addJoint (juce::Point<float> p, float half)
        {
            const auto dx = at - p.x;
            const auto r2 = half * half - dx * dx;
            Floats r {};
            for (int k = 0; k < kQuarters; ++k)
                r[k] = std::sqrt (std::max (r2[k], 0.0f));
            widen (r2 >= 0.0f, p.y - r, p.y + r);
        }

        /** The mean of the quarters' cover of device row y. */
        float cover (int y) const
        {
            const auto row = FloatLanes::splat ((float) y);
            const auto each = FloatLanes::clamp (lower (bottom, row + 1.0f) - higher (top, row), 0.0f, 1.0f);
            return (each[0] + each[1] + each[2] + each[3]) / (float) kQuarters;
        }
    };

    /** src (premultiplied) at `level` of 255 over dest, as the renderer's PixelARGB::blend. */
    juce::uint32 blendOver (juce::uint32 dest, juce::uint32 src, juce::uint32 level)
    {
        const auto rb = (((src & 0x00ff00ffu) * (level + 1)) >> 8) & 0x00ff00ffu;
        const auto ag = (((src >> 8) & 0x00ff00ffu) * (level + 1)) & 0xff00ff00u;
        const auto s = rb | ag;
        const auto keep = 256u - (s >> 24);
        const auto drb = (((dest & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
        const auto dag = (((dest >> 8) & 0x00ff00ffu) * keep) & 0xff00ff00u;
        return s + (drb | dag);
    }

    /** A device row or column within lo..hi: far-off or endless values have no int of their own. */
    int within (float v, int lo, int hi)
    {
        return v > (float) lo ? (v < (float) hi ? (int) v : hi) : lo;
    }

    bool straightDown (const juce::ColourGradient& gradient)
    {
        return ! gradient.isRadial && gradient.point1.x == gradient.point2.x && gradient.point1.y != gradient.point2.y;
    }
} // namespace

bool draw (juce::Graphics& g, const std::vector<juce::Point<float>>& points, float width, const juce::FillType& fill)
{
    const auto* gradient = fill.isGradient() ? fill.gradient.get() : nullptr;
    if (! (fill.isColour() || (gradient != nullptr && straightDown (*gradient) && fill.transform.isOnlyTranslation() && fill.transform.getTranslationX() == 0.0f)))
        return false;
    const auto target = SoftwareTarget::of (g);
    if (! target || target->image().getFormat() != juce::Image::ARGB)
        return false;

    // Kept per thread with their capacity, so that a trace's frames stop allocating.
    thread_local std::vector<juce::Point<float>> device;
    thread_local std::vector<juce::uint32> rowColours;

    const auto scale = target->scale();
    const auto origin = target->offset().toFloat();
    device.clear();
    auto traceTop = kNone, traceBottom = -kNone;
    for (const auto& p : points)
    {
        const auto q = p * scale + origin;
        if (! std::isfinite (q.x) || ! std::isfinite (q.y) || (! device.empty() && q.x < device.back().x))
            return false;
        device.push_back (q);
        traceTop = std::min (traceTop, q.y);
        traceBottom = std::max (traceBottom, q.y);
    }
    const auto n = device.size();
    if (n < 2)
        return true;

    const auto half = width * scale / 2.0f;
    const auto bounds = target->clip().getBounds().getIntersection (target->image().getBounds());
    const auto firstRow = within (std::floor (traceTop - half) - 1.0f, bounds.getY(), bounds.getBottom());
    const auto endRow = within (std::ceil (traceBottom + half) + 1.0f, bounds.getY(), bounds.getBottom());
    const auto firstColumn = within (std::floor (device.front().x - half), bounds.getX(), bounds.getRight());
    const auto endColumn = within (std::ceil (device.back().x + half), bounds.getX(), bounds.getRight());
    if (firstRow >= endRow || firstColumn >= endColumn)
        return true;

    // The colour of each device row, premultiplied: the gradient is sampled at the row's centre.
    rowColours.resize ((size_t) (endRow - firstRow));
    for (auto y = firstRow; y < endRow; ++y)
    {
        auto colour = fill.colour;
        if (gradient != nullptr)
        {
            const auto logicalY = ((float) y + 0.5f - origin.y) / scale - fill.transform.getTranslationY();
            colour = gradient->getColourAtPosition ((logicalY - gradient->point1.y) / (gradient->point2.y - gradient->point1.y));
        }
        rowColours[(size_t) (y - firstRow)] = colour.withMultipliedAlpha (fill.getOpacity()).getPixelARGB().getNativeARGB();
    }

    const juce::Image::BitmapData data (target->image(), juce::Image::BitmapData::readWrite);
    for (const auto& clip : target->clip())
    {
        const auto area = clip.getIntersection ({ firstColumn, firstRow, endColumn - firstColumn, endRow - firstRow });
        if (area.isEmpty())
            continue;
        size_t first = 0; // the first segment that may reach the column
        Runs runs;
        for (auto x = area.getX(); x < area.getRight(); ++x)
        {
            while (first + 2 < n && device[first + 1].x + half <= (float) x)
                ++first;
            runs.clear (x);
            for (auto i = first; i + 1 < n && device[i].x - half < (float) (x + 1); ++i)
            {
                runs.addSegment (device[i], device[i + 1], half);
                if (i > 0)
                    runs.addJoint (device[i], half);
            }

            const auto& top = runs.top;
            const auto& bottom = runs.bottom;
            const auto from = std::min (std::min (top[0], top[1]), std::min (top[2], top[3]));
            const auto to = std::max (std::max (bottom[0], bottom[1]), std::max (bottom[2], bottom[3]));
            if (! (from < to))
                continue;
            const auto rowFrom = within (std::floor (from), area.getY(), area.getBottom());
            const auto rowTo = within (std::ceil (to), rowFrom, area.getBottom());
            // Rows every quarter covers whole take the colour as it is; only the ends are shared.
            const auto lastTop = std::max (std::max (top[0], top[1]), std::max (top[2], top[3]));
            const auto firstBottom = std::min (std::min (bottom[0], bottom[1]), std::min (bottom[2], bottom[3]));
            const auto wholeFrom = within (std::ceil (lastTop), rowFrom, rowTo);
            const auto wholeTo = within (std::floor (firstBottom), wholeFrom, rowTo);
            const auto pitch = data.lineStride / (int) sizeof (juce::uint32);
            auto* column = reinterpret_cast<juce::uint32*> (data.getPixelPointer (x, 0));
            const auto* colours = rowColours.data() - firstRow;
            const auto blendShared = [&] (int y)
            {
                const auto level = (juce::uint32) (runs.cover (y) * 255.0f + 0.5f);
                if (level > 0)
                    column[y * pitch] = blendOver (column[y * pitch], colours[y], level);
            };
            for (auto y = rowFrom; y < wholeFrom; ++y)
                blendShared (y);
            for (auto y = wholeFrom; y < wholeTo; ++y)
            {
                auto& pixel = column[y * pitch];
                pixel = colours[y] >= 0xff000000u ? colours[y] : blendOver (pixel, colours[y], 255);
            }
            for (auto y = wholeTo; y < rowTo; ++y)
                blendShared (y);
        }
    }
    return true;
}
} // namespace TargetLine
