#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace ImagePart
