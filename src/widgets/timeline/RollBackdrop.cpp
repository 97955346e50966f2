/*
 * Draws the fill, octave guides and edge line of a Look, either straight into a graphics context
 * or through one cached image that the same drawing code fills.
 */
#include "widgets/timeline/RollBackdrop.h"

#include <cmath>

namespace
{
constexpr float kCorner = 4.0f;
constexpr float kEdgeLineThickness = 1.5f;
constexpr float kWholeScaleTolerance = 1.0e-3f;
} // namespace

void RollBackdrop::paint (juce::Graphics& g, const Look& look)
{
    const auto width = (float) look.size.x;
    const auto height = (float) look.size.y;
    if (! look.fill.isTransparent())
    {
        g.setColour (look.fill);
        g.fillRoundedRectangle (0.0f, 0.0f, width, height, kCorner);
    }
    if (look.guide.isTransparent())
        return;
    g.setColour (look.guide);
    for (const float x : look.octave)
        g.fillRect (x, 0.0f, 1.0f, height);
    // Centred on edgeY: at 100 the line covers 99.25 to 100.75.
    g.fillRect (0.0f, look.edgeY - kEdgeLineThickness / 2.0f, width, kEdgeLineThickness);
}

bool RollBackdrop::keepsAt (float scale)
{
    // 2.0005 passes and 1.25 fails; the lower bound also rejects scales near 0, which round to a
    // whole number too.
    return scale >= 1.0f && std::abs (scale - std::round (scale)) < kWholeScaleTolerance;
}

const juce::Image& RollBackdrop::picture (const Look& look, float scale, juce::Point<int> deviceSize)
{
    if (image.isValid() && look == kept && scale == keptScale && image.getWidth() == deviceSize.x && image.getHeight() == deviceSize.y)
        return image;
    kept = look;
    keptScale = scale;
    ++made;
    // Cleared to transparent, since paint leaves the pixels outside the rounded corners untouched.
    image = juce::Image (juce::Image::ARGB, deviceSize.x, deviceSize.y, true);
    juce::Graphics g (image);
    // Look is in logical pixels: at scale 2 a guide covers two device pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g, look);
    return image;
}
