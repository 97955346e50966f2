#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

/** Calls visit (x, y, p, q) for each pixel both images cover, with their premultiplied pixels
    as stored (each image read as ARGB): reading them as colours would round them once more. */
template <typename Visit>
void forEachPixelPair (const juce::Image& a, const juce::Image& b, Visit&& visit)
{
    const auto first = a.convertedToFormat (juce::Image::ARGB), second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (first, juce::Image::BitmapData::readOnly), db (second, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < juce::jmin (da.height, db.height); ++y)
        for (int x = 0; x < juce::jmin (da.width, db.width); ++x)
            visit (x, y, *reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y)), *reinterpret_cast<const juce::PixelARGB*> (db.getPixelPointer (x, y)));
}

/** How far two pictures differ, by premultiplied channel: a faint pixel counts by what it adds
    to the picture, not by its colour alone, so glows compare by their light. */
struct ChannelDifference
{
    int largest = 0;           // of any channel of any pixel
    int pixelsOverOneStep = 0; // whose largest channel difference is above 1
    int pixels = 0;            // compared
    double channelSum = 0.0;   // of every channel's difference

    double shareOverOneStep() const { return (double) pixelsOverOneStep / (double) std::max (1, pixels); }
    double mean() const { return channelSum / (4.0 * (double) std::max (1, pixels)); }
};

inline ChannelDifference channelDifference (const juce::Image& a, const juce::Image& b)
{
    ChannelDifference d;
    forEachPixelPair (a, b, [&d] (int, int, const juce::PixelARGB& p, const juce::PixelARGB& q)
                      {
        const int channels[] { std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) };
        const auto worst = *std::max_element (std::begin (channels), std::end (channels));
        d.channelSum += channels[0] + channels[1] + channels[2] + channels[3];
        d.largest = std::max (d.largest, worst);
        d.pixelsOverOneStep += worst > 1 ? 1 : 0;
        ++d.pixels; });
    return d;
}

/** The largest difference of any premultiplied channel between two images of one size. */
inline int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    return channelDifference (a, b).largest;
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
