#pragma once

#include "uisettings/UiSettings.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The canvas's background picture: decoded once per path, rendered once into an image at the
    display's pixel density for the canvas's size, fit and dim, and only drawn on later paints
    until one of those changes. A file that cannot be read or decoded shows nothing.
    [[ message_thread ]]
*/
class CanvasPicture
{
public:
    /** What a rendered image was made for; a paint with other values renders anew. */
    struct Keys
    {
        juce::Rectangle<int> canvas;
        CanvasFit fit = CanvasFit::fill;
        float dim = 0.0f;
        float scale = 1.0f;

        bool matches (const Keys& other) const;
    };

    /** Draws the picture of `path` over the canvas bounds (in the graphics context's
        coordinates). An empty path or an empty canvas forgets everything cached. */
    void paint (juce::Graphics& g, juce::Rectangle<int> canvas, const juce::String& path, CanvasFit fit, float dim);

    /** Forgets the decoded picture and the rendered image. */
    void clear();

    /** Renders `source` into a new cleared ARGB image of the canvas's logical size times scale:
        placed by fit, then the part the picture covers darkened by dim (black at round(dim x 255)
        alpha, opaque from 1 up). */
    static juce::Image render (const juce::Image& source, juce::Point<int> canvasSize, CanvasFit fit, float dim, float scale);

    /** Where a picture of that size lands on a canvas of that size, in logical pixels. */
    static juce::Rectangle<float> placement (juce::Point<int> pictureSize, juce::Point<int> canvasSize, CanvasFit fit);

    /** Reads a picture file; the safe reader by default. Tests count the reads through it. */
    std::function<juce::Image (const juce::File&)> loader;

    juce::String cachedPath;
    juce::Image source;
    juce::Image rendered;
    Keys renderedFor;
    int renders = 0; // images rendered so far
};
