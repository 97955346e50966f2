#include "look/glow/ImagePart.h"

#include <cmath>

namespace ImagePart
{
void draw (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin, float scale)
{
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || ! image.isValid() || scale <= 0.0f)
        return;
    // At a whole-number scale the image's pixels land on whole device pixels and are copied, so
    // exactly the clip's pixels are taken: anything beyond them the renderer would clip away row
    // by row. Between device pixels the drawing resamples and pixels at the clip's edge read their
    // neighbours: two more on each side.
    const bool copied = scale == std::floor (scale);
    const auto shown = clip.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().expanded (copied ? 0 : 2);
    const auto part = shown.getIntersection (image.getBounds() + origin);
    if (part.isEmpty())
        return;
    g.drawImageTransformed (image.getClippedImage (part - origin), juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / scale));
}

void drawInEach (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas, float scale)
{
    for (const auto& r : areas)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (r))
        {
            g.setOpacity (1.0f);
            draw (g, image, {}, scale);
        }
    }
}
} // namespace ImagePart
