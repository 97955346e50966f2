#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Drawing a kept image back only where the clip lets it show. [[ message_thread ]] */
namespace ImagePart
{
/** Draws `image`, made at the physical pixel `scale` with its top-left at `origin` (physical
    pixels, in the coordinates of `g`'s origin), back at its logical size: only the part under the
    clip's bounds (and a two-pixel border where a scale between whole numbers resamples it). The renderer clips an edge table of the whole image it is given, row by row, so
    a narrow repaint of a wide image would pay for every row of all of it; the pixels drawn are
    the same either way. */
void draw (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin, float scale);

/** Draws `image` (its top-left at the origin) at full opacity into each rectangle of `areas` in
    turn, clipped to it: the renderer clips to one plain rectangle cheaply, to a list of them at a
    cost that grows with every rectangle left out. */
void drawInEach (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas, float scale);

/** Sets the pixels of `area` in `image` to all zeros, row by row: clearing through the
    renderer fills them one by one. */
void clearPixels (juce::Image& image, juce::Rectangle<int> area);

/** Side of the square tiles `findShown` looks at, in pixels. */
constexpr int kShownTile = 16;

/** Fills `parts` with rectangles of `area` in `image` (an ARGB image) that cover every pixel of
    it that is not all zeros: whole tiles of `kShownTile` pixels, joined along rows and down where they
    line up. A glow's kept image is mostly transparent beside and between its shapes, and
    drawing a transparent pixel costs as much as any other. */
void findShown (const juce::Image& image, juce::Rectangle<int> area, std::vector<juce::Rectangle<int>>& parts);
} // namespace ImagePart
