#include "widgets/timeline/RollGlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
constexpr int kStepsPerPixel = 8; // resolution of the distance ramp

float cornerOf (const PianoRollWidget::Drawn& d)
{
    // A path fill limits the corner to half the shorter side, and so does the glow.
    return std::clamp (d.radius, 0.0f, 0.5f * std::min (std::max (d.w, 0.0f), std::max (d.h, 0.0f)));
}
} // namespace

juce::Rectangle<int> RollGlow::box (const Drawn& d, float scale, float radius) const
{
    const float reach = radius + 1.0f;
    const auto logical = juce::Rectangle<float> (d.x - reach, d.y - reach, std::max (d.w, 0.0f) + 2.0f * reach, std::max (d.h, 0.0f) + 2.0f * reach);
    return (logical * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
}

void RollGlow::render (juce::Graphics& g, const std::vector<Drawn>& drawn, float radius, juce::Point<int> size)
{
    const auto layers = PianoRollWidget::glowLayers (radius);
    if (layers.count == 0 || size.x <= 0 || size.y <= 0)
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = std::min (kMaxSide, (int) std::ceil ((float) size.x * scale));
    const int height = std::min (kMaxSide, (int) std::ceil ((float) size.y * scale));
    if (width <= 0 || height <= 0)
        return;

    if (image.getWidth() != width || image.getHeight() != height)
    {
        image = juce::Image (juce::Image::ARGB, width, height, true);
        level.assign ((size_t) width * (size_t) height, 0);
        used = {};
    }
    else if (! used.isEmpty())
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        for (int y = used.getY(); y < used.getBottom(); ++y)
            std::fill_n (data.getPixelPointer (used.getX(), y), (size_t) used.getWidth() * (size_t) data.pixelStride, (juce::uint8) 0);
        used = {};
    }

    std::map<juce::uint32, std::vector<const Drawn*>> groups;
    for (const auto& d : drawn)
        if ((float) juce::Colour (d.colour).getAlpha() / 255.0f > kMinAlpha)
            groups[(d.colour & 0x00FFFFFFu) | ((juce::uint32) d.glowLevel << 24)].push_back (&d);

    for (const auto& [key, group] : groups)
    {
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

        fillGroup (group, scale, radius);
        clearExclusions (group, scale, radius);
        layGroup (group, colour, scale, radius);
    }

    if (used.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image.getClippedImage (used),
                            juce::AffineTransform::translation ((float) used.getX(), (float) used.getY()).scaled (1.0f / scale));
}

void RollGlow::fillGroup (const std::vector<const Drawn*>& group, float scale, float radius)
{
    const int width = image.getWidth();
    const float last = (float) (ramp.size() - 1);
    const float perPixel = (float) kStepsPerPixel;
    for (const auto* d : group)
    {
        const auto area = box (*d, scale, radius);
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
        // Through plain locals the compiler need not reload them past each store and can use
        // vector code.
        const float* const acrossAt = across.data();
        int* const stepAt = steps.data();
        const std::uint8_t* const rampAt = ramp.data();
        const float start = rampStart;
        auto strengthsAt = [=] (float down, std::uint8_t* into)
        {
            for (int i = 0; i < columns; ++i)
                stepAt[i] = (int) std::clamp ((std::sqrt (acrossAt[i] + down) - corner - start) * perPixel, 0.0f, last);
            for (int i = 0; i < columns; ++i)
                into[i] = rampAt[stepAt[i]];
        };
        // Rows beside the straight sides all share one row of strengths: worked out once, a bar
        // that spans many rows costs little more than a byte-wise maximum per row.
        beside.resize ((size_t) columns);
        endRow.resize ((size_t) columns);
        bool besideKnown = false;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const float qy = std::max (std::abs ((float) y + 0.5f - cy) - halfH, 0.0f);
            auto* row = level.data() + (size_t) y * (size_t) width + (size_t) area.getX();
            const std::uint8_t* strengths = beside.data();
            if (qy > 0.0f)
            {
                strengthsAt (qy * qy, endRow.data());
                strengths = endRow.data();
            }
            else if (! besideKnown)
            {
                strengthsAt (0.0f, beside.data());
                besideKnown = true;
            }
            for (int i = 0; i < columns; ++i)
                row[i] = std::max (row[i], strengths[i]);
        }
    }
}

void RollGlow::clearExclusions (const std::vector<const Drawn*>& group, float scale, float radius)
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
        const auto inside = (juce::Rectangle<int> (x0, y0, x1 - x0, y1 - y0).toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            std::fill_n (level.data() + (size_t) y * (size_t) image.getWidth() + (size_t) inside.getX(), (size_t) inside.getWidth(), (std::uint8_t) 0);
    }
}

void RollGlow::layGroup (const std::vector<const Drawn*>& group, juce::Colour colour, float scale, float radius)
{
    // The colour premultiplied by each strength, so laying a pixel is one look-up and a blend.
    for (juce::uint32 a = 0; a < 256; ++a)
    {
        auto p = juce::PixelARGB ((juce::uint8) 255, colour.getRed(), colour.getGreen(), colour.getBlue());
        p.multiplyAlpha ((juce::uint8) a);
        premultiplied[a] = p.getNativeARGB();
    }

    const int width = image.getWidth();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (const auto* d : group)
    {
        const auto area = box (*d, scale, radius);
        if (area.isEmpty())
            continue;
        used = used.isEmpty() ? area : used.getUnion (area);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* strength = level.data() + (size_t) y * (size_t) width;
            auto* pixels = reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
            // Source over, two channels at a time: a strength of 0 leaves the pixel as it was,
            // and clearing the strength lays a pixel that two bars share only once. Where boxes
            // overlap, runs of 0 are passed eight at a time without touching the pixels.
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                if (x + 8 <= area.getRight())
                {
                    std::uint64_t eight;
                    std::memcpy (&eight, strength + x, sizeof (eight));
                    if (eight == 0)
                    {
                        x += 7;
                        continue;
                    }
                }
                const juce::uint32 a = strength[x];
                strength[x] = 0;
                const juce::uint32 keep = 255 - a, p = pixels[x];
                juce::uint32 rb = (p & 0x00FF00FFu) * keep + 0x00800080u;
                juce::uint32 ag = ((p >> 8) & 0x00FF00FFu) * keep + 0x00800080u;
                rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
                ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
                pixels[x] = premultiplied[a] + (rb | ag);
            }
        }
    }
}
