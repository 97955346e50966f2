#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Graphics contexts set up as a component's paint may find them (a scale, an offset, clips of
    several kinds, a transparency layer), for comparing a drawing that blends pixels itself with
    the renderer's own. */
namespace RendererStates
{
/** Premultiplied noise of any alpha (opaque in an RGB image), so that every blend shows. */
inline juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, juce::Random& random)
{
    juce::Image image (format, w, h, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto a = (juce::uint8) random.nextInt (256);
            const auto channel = [&]
            { return (juce::uint8) random.nextInt (a + 1); };
            juce::PixelARGB p;
            p.setARGB (a, channel(), channel(), channel());
            data.setPixelColour (x, y, juce::Colour (p.getUnpremultiplied().getNativeARGB()));
            if (format == juce::Image::ARGB)
                *reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y)) = p;
        }
    return image;
}

inline juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Random random (seed);
    return noiseImage (format, w, h, random);
}

/** How the context is clipped before drawing. */
enum class Clip
{
    whole,
    twoRectangles,
    excludedRectangle,
    furthestInFewRows, // its right bound, x = 24, is reached only in rows 12 to 16
    path,
    layer // a transparency layer inside a rectangle
};

struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    float scale;
    juce::Point<int> origin; // logical, set after the scale: a component's place in its parent
    Clip clip;
    bool onWholePixels; // the renderer clips to rectangles and the origin falls on a whole pixel
};

/** The table, for drawings within about 30 logical pixels of the origin. */
inline const Case kCases[] {
    { "ARGB at scale 1", juce::Image::ARGB, 1.0f, {}, Clip::whole, true },
    { "RGB at scale 1", juce::Image::RGB, 1.0f, {}, Clip::whole, true },
    { "ARGB at scale 2", juce::Image::ARGB, 2.0f, {}, Clip::whole, true },
    { "RGB at scale 2", juce::Image::RGB, 2.0f, {}, Clip::whole, true },
    { "odd offset at scale 1", juce::Image::ARGB, 1.0f, { 3, 5 }, Clip::whole, true },
    { "odd offset at scale 2", juce::Image::ARGB, 2.0f, { 3, 5 }, Clip::whole, true },
    { "scale 1.5 on whole pixels", juce::Image::ARGB, 1.5f, { 2, 4 }, Clip::whole, true },
    { "scale 1.5 between pixels", juce::Image::ARGB, 1.5f, { 3, 5 }, Clip::whole, false },
    { "clip of two rectangles", juce::Image::ARGB, 2.0f, { 1, 1 }, Clip::twoRectangles, true },
    { "clip of two rectangles, RGB", juce::Image::RGB, 1.0f, { 1, 1 }, Clip::twoRectangles, true },
    { "clip excluding a rectangle", juce::Image::ARGB, 2.0f, { 1, 0 }, Clip::excludedRectangle, true },
    { "clip furthest in a few rows", juce::Image::ARGB, 2.0f, {}, Clip::furthestInFewRows, true },
    { "clip to a path", juce::Image::ARGB, 2.0f, {}, Clip::path, false },
    { "transparency layer", juce::Image::ARGB, 2.0f, { 1, 2 }, Clip::layer, true },
};

/** Draws into a copy of `background` through a context set up as the case says, `draw` getting
    the context; the layer, if any, is closed afterwards. */
inline juce::Image drawn (const juce::Image& background, const Case& c, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = background.createCopy();
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    g.setOrigin (c.origin);
    const auto clipToBoth = [&g] (juce::Rectangle<int> first, juce::Rectangle<int> second)
    {
        juce::RectangleList<int> list (first);
        list.add (second);
        g.reduceClipRegion (list);
    };
    switch (c.clip)
    {
        case Clip::whole:
            break;
        case Clip::twoRectangles:
            clipToBoth ({ 0, 0, 9, 12 }, { 14, 8, 20, 20 });
            break;
        case Clip::excludedRectangle:
            g.excludeClipRegion ({ 6, 6, 5, 30 });
            break;
        case Clip::furthestInFewRows:
            clipToBoth ({ 0, 0, 20, 30 }, { 10, 12, 14, 4 });
            break;
        case Clip::path:
        {
            juce::Path ellipse;
            ellipse.addEllipse (0.0f, 0.0f, 24.0f, 20.0f);
            g.reduceClipRegion (ellipse);
            break;
        }
        case Clip::layer:
            g.reduceClipRegion ({ 1, 1, 25, 25 });
            g.beginTransparencyLayer (0.6f);
            break;
    }
    draw (g);
    if (c.clip == Clip::layer)
        g.endTransparencyLayer();
    return image;
}
} // namespace RendererStates
