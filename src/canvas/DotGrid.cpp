#include "canvas/DotGrid.h"

#include <cmath>

void DotGrid::drawDots (juce::Graphics& g, juce::Rectangle<int> size, const Look& look)
{
    const float width = (float) size.getWidth(), height = (float) size.getHeight();
    if (look.step <= 0.0f)
        return;

    for (float y = look.step; y < height; y += look.step)
    {
        for (float x = look.step; x < width; x += look.step)
        {
            g.setColour (look.halo);
            g.fillEllipse (x - 1.65f, y - 1.65f, 3.3f, 3.3f);
            g.setColour (look.dot);
            g.fillEllipse (x - 0.95f, y - 0.95f, 1.9f, 1.9f);
        }
    }
}

void DotGrid::paint (juce::Graphics& g, juce::Rectangle<int> size, const Look& look)
{
    if (size.isEmpty() || g.getClipBounds().isEmpty())
        return;

    // Drawn at the pixels the display shows, so the copy is as sharp as drawing straight there.
    const auto scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (picture.isNull() || size != pictureSize || look != pictureLook || scale != pictureScale)
    {
        picture = juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil ((float) size.getWidth() * scale)), juce::jmax (1, (int) std::ceil ((float) size.getHeight() * scale)), true, juce::SoftwareImageType());
        juce::Graphics drawing (picture);
        drawing.addTransform (juce::AffineTransform::scale (scale));
        drawDots (drawing, size, look);
        pictureSize = size;
        pictureLook = look;
        pictureScale = scale;
        ++timesDrawn;
    }

    // Copied row of dots by row, each time only the part of the picture in a band as high as a
    // dot's halo and its smoothed edge, across the clip: the renderer then blends a quarter of
    // the clip's pixels at the default step, and works out its coverage over that part alone
    // (given the whole picture, it did so over all of it, for every band).
    const auto clip = g.getClipBounds().getIntersection (size);
    const auto pictureArea = picture.getBounds();
    for (float y = look.step; y < (float) size.getHeight(); y += look.step)
    {
        const auto band = juce::Rectangle<float> ((float) clip.getX(), y - kBandReach, (float) clip.getWidth(), 2.0f * kBandReach);
        if (band.getBottom() <= (float) clip.getY())
            continue;
        if (band.getY() >= (float) clip.getBottom())
            break;
        const auto source = (band * scale).getSmallestIntegerContainer().getIntersection (pictureArea);
        if (! source.isEmpty())
            g.drawImageTransformed (picture.getClippedImage (source),
                                    juce::AffineTransform::translation ((float) source.getX(), (float) source.getY()).scaled (1.0f / scale));
    }
}
