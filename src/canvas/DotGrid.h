#pragma once

#include <juce_graphics/juce_graphics.h>

/** The edit-mode dot grid of the canvas, drawn once into a picture of the canvas's size at the
    display's pixel scale, then copied row of dots by row within the area being painted. Animated
    widgets have small areas of the canvas repainted many times a second: drawing thousands of
    dots for each of them took the message thread whole. The picture is drawn again only when the
    size, the step, the colours or the pixel scale change; the canvas releases it when it leaves
    edit mode. [[ message_thread ]] */
class DotGrid
{
public:
    struct Look
    {
        float step = 24.0f; // pixels between dots, and from the top-left corner to the first
        juce::Colour halo;  // under each dot, so the grid shows on light and dark backdrops
        juce::Colour dot;

        bool operator== (const Look& other) const { return step == other.step && halo == other.halo && dot == other.dot; }
    };

    /** Draws the grid of an area `size` wide and high, at the context's origin, within the
        context's clip. */
    void paint (juce::Graphics& g, juce::Rectangle<int> size, const Look& look);

    /** Frees the picture; the next paint draws it again. */
    void release() { picture = {}; }

    /** How many times the picture has been drawn. */
    int drawings() const noexcept { return timesDrawn; }

    /** The grid drawn dot by dot, straight into `g`: what the picture holds. */
    static void drawDots (juce::Graphics& g, juce::Rectangle<int> size, const Look& look);

private:
    static constexpr float kBandReach = 3.0f; // from a dot's centre past its halo's smoothed edge

    juce::Image picture;
    juce::Rectangle<int> pictureSize;
    Look pictureLook;
    float pictureScale = 0.0f;
    int timesDrawn = 0;
};
