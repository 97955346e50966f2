#pragma once

#include <juce_graphics/juce_graphics.h>

/** A small frame of one colour, for following frames through the video paths by their colour. */
inline juce::Image solidPicture (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 4, 4, false);
    image.clear (image.getBounds(), colour);
    return image;
}
