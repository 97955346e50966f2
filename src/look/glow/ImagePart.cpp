#include "look/glow/ImagePart.h"

namespace ImagePart
{
void draw (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin, float scale)
{
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || ! image.isValid() || scale <= 0.0f)
        return;
    // Two pixels more on each side: where the drawing resamples, pixels at the clip's edge read
    // their neighbours.
    const auto shown = clip.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().expanded (2);
    const auto part = shown.getIntersection (image.getBounds() + origin);
    if (part.isEmpty())
        return;
    g.drawImageTransformed (image.getClippedImage (part - origin), juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / scale));
}
} // namespace ImagePart
