#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

/** The largest difference of any premultiplied channel between two images of one size (each
    read as ARGB): a faint pixel counts by what it adds to the picture, not by its colour alone,
    so glows compare by their light. */
inline int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    const auto first = a.convertedToFormat (juce::Image::ARGB), second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (first, juce::Image::BitmapData::readOnly), db (second, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < juce::jmin (da.height, db.height); ++y)
        for (int x = 0; x < juce::jmin (da.width, db.width); ++x)
        {
            const auto p = *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y));
            const auto q = *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y));
            largest = std::max ({ largest, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}

/** A copy of the image (as ARGB) with the areas made transparent: for comparing pictures apart
    from text, whose glyphs depend on the faces loaded in the process. */
inline juce::Image withAreasCleared (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas)
{
    auto copy = image.convertedToFormat (juce::Image::ARGB);
    copy.duplicateIfShared();
    for (const auto& area : areas)
        copy.clear (area.getIntersection (copy.getBounds()));
    return copy;
}
