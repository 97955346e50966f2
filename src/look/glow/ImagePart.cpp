#include "look/glow/ImagePart.h"

#include "look/fx/SoftwareTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ImagePart
{
void draw (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin, float scale)
{
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || ! image.isValid() || scale <= 0.0f)
        return;
    // At a whole-number scale the image's pixels land on whole device pixels and are copied, so
    // exactly the clip's pixels are taken: anything beyond them the renderer would clip away row
    // by row. Between device pixels the drawing resamples and pixels at the clip's edge read their
    // neighbours: two more on each side.
    const bool copied = scale == std::floor (scale);
    const auto shown = clip.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().expanded (copied ? 0 : 2);
    const auto part = shown.getIntersection (image.getBounds() + origin);
    if (part.isEmpty())
        return;
    if (copied)
        SoftwareTarget::drawOnDevicePixels (g, image.getClippedImage (part - origin), part.getPosition(), scale);
    else
        g.drawImageTransformed (image.getClippedImage (part - origin), juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / scale));
}

void drawInEach (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas, float scale)
{
    for (const auto& r : areas)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (r))
        {
            g.setOpacity (1.0f);
            draw (g, image, {}, scale);
        }
    }
}

void clearPixels (juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < data.height; ++y)
        std::memset (data.getLinePointer (y), 0, (size_t) (data.width * data.pixelStride));
}

void findShown (const juce::Image& image, juce::Rectangle<int> area, std::vector<juce::Rectangle<int>>& parts)
{
    parts.clear();
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty() || image.getFormat() != juce::Image::ARGB)
    {
        if (! area.isEmpty())
            parts.push_back (area);
        return;
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int tiles = (area.getWidth() + kShownTile - 1) / kShownTile;
    std::vector<juce::uint32> lit ((size_t) tiles);
    size_t stripStart = 0; // the parts of the strip above start here
    for (int top = area.getY(); top < area.getBottom(); top += kShownTile)
    {
        const int bottom = std::min (top + kShownTile, area.getBottom());
        std::fill (lit.begin(), lit.end(), 0u);
        for (int y = top; y < bottom; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*> (data.getPixelPointer (area.getX(), y));
            for (int t = 0; t < tiles; ++t)
            {
                const int from = t * kShownTile, to = std::min (from + kShownTile, area.getWidth());
                juce::uint32 any = 0;
                for (int x = from; x < to; ++x)
                    any |= row[x];
                lit[(size_t) t] |= any; // a pixel of all zeros draws nothing, whatever its format
            }
        }

        const auto stripEnd = parts.size();
        for (int t = 0; t < tiles;)
        {
            if (lit[(size_t) t] == 0)
            {
                ++t;
                continue;
            }
            const int first = t;
            while (t < tiles && lit[(size_t) t] != 0)
                ++t;
            const juce::Rectangle<int> run (area.getX() + first * kShownTile, top, std::min (t * kShownTile, area.getWidth()) - first * kShownTile, bottom - top);
            // A run right under one of the strip above makes that one taller.
            const auto above = std::find_if (parts.begin() + (std::ptrdiff_t) stripStart, parts.begin() + (std::ptrdiff_t) stripEnd, [&] (const auto& p)
                                             { return p.getX() == run.getX() && p.getRight() == run.getRight() && p.getBottom() == top; });
            if (above != parts.begin() + (std::ptrdiff_t) stripEnd)
                above->setBottom (bottom);
            else
                parts.push_back (run);
        }
        // Parts of the strip above that were not made taller end there; only those that reach
        // this strip's bottom can grow further.
        stripStart = (size_t) (std::partition (parts.begin(), parts.end(), [bottom] (const auto& p)
                                               { return p.getBottom() != bottom; })
                               - parts.begin());
    }
}
} // namespace ImagePart
