/*
 * Paints a picture behind the canvas from two cached stages: the decoded `source`, kept per path,
 * and `rendered`, the picture already fitted, dimmed and scaled to physical pixels. A repaint with
 * unchanged settings only draws the second. `placement` holds the fitting arithmetic, and `render`
 * uses it to build the bitmap.
 */
#include "window/chrome/CanvasPicture.h"

#include "look/PictureFile.h"

#include <cmath>

bool CanvasPicture::Keys::matches (const Keys& other) const
{
    // Dims come from a slider and scales from the display: far coarser than this.
    constexpr float tolerance = 1.0e-4f;
    return canvas == other.canvas && fit == other.fit && std::abs (dim - other.dim) < tolerance
           && std::abs (scale - other.scale) < tolerance;
}

void CanvasPicture::clear()
{
    cachedPath = {};
    source = {};
    rendered = {};
    renderedFor = {};
}

void CanvasPicture::paint (juce::Graphics& g, juce::Rectangle<int> canvas, const juce::String& path, CanvasFit fit, float dim)
{
    if (path.isEmpty() || canvas.getWidth() <= 0 || canvas.getHeight() <= 0)
    {
        clear();
        return;
    }

    // The path is not part of Keys, so a new one has to drop `rendered` itself. It is remembered
    // even when loading fails, which keeps a bad file from being read again at each repaint.
    if (path != cachedPath)
    {
        cachedPath = path;
        // Only an absolute path names a file; anything else in a layout is no picture.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        source = file == juce::File() ? juce::Image() : (loader != nullptr ? loader (file) : PictureFile::load (file));
        rendered = {};
    }

    if (! source.isValid())
    {
        rendered = {};
        return;
    }

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const Keys wanted { canvas, fit, dim, scale };

    if (! rendered.isValid() || ! renderedFor.matches (wanted))
    {
        rendered = render (source, { canvas.getWidth(), canvas.getHeight() }, fit, dim, scale);
        renderedFor = wanted;
        ++renders;
    }

    if (! rendered.isValid())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // The bitmap is in physical pixels, so it is shrunk back: an 800 x 600 canvas at scale 2 has a
    // 1600 x 1200 bitmap, drawn at 0.5.
    g.drawImageTransformed (rendered, juce::AffineTransform::scale (1.0f / scale).translated ((float) canvas.getX(), (float) canvas.getY()));
}

juce::Rectangle<float> CanvasPicture::placement (juce::Point<int> pictureSize, juce::Point<int> canvasSize, CanvasFit fit)
{
    const auto w = (float) pictureSize.x;
    const auto h = (float) pictureSize.y;
    const auto cw = (float) canvasSize.x;
    const auto ch = (float) canvasSize.y;

    if (fit == CanvasFit::tile)
        return { 0.0f, 0.0f, cw, ch };
    if (pictureSize.x <= 0 || pictureSize.y <= 0)
        return { 0.0f, 0.0f, w, h };
    if (fit == CanvasFit::stretch)
        return { 0.0f, 0.0f, cw, ch };

    const auto sx = cw / w;
    const auto sy = ch / h;
    // A 400 x 200 picture on an 800 x 800 canvas has sx = 2 and sy = 4. `fit` takes 2, giving 800
    // x 400 at y = 200; the remaining mode takes 4, giving 1600 x 800 at x = -400, cropped at the
    // sides.
    const auto s = fit == CanvasFit::fit ? juce::jmin (sx, sy) : juce::jmax (sx, sy);
    return { (cw - w * s) * 0.5f, (ch - h * s) * 0.5f, w * s, h * s };
}

juce::Image CanvasPicture::render (const juce::Image& source, juce::Point<int> canvasSize, CanvasFit fit, float dim, float scale)
{
    const int width = juce::jmax (1, juce::roundToInt ((float) canvasSize.x * scale));
    const int height = juce::jmax (1, juce::roundToInt ((float) canvasSize.y * scale));

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto area = placement ({ source.getWidth(), source.getHeight() }, canvasSize, fit);

    if (fit == CanvasFit::tile)
    {
        g.setTiledImageFill (source, 0, 0, 1.0f);
        g.fillRect (area);
    }
    else
    {
        g.drawImage (source, area, juce::RectanglePlacement::stretchToFit);
    }

    if (dim > 0.0f)
    {
        const auto alpha = dim >= 1.0f ? 255 : juce::roundToInt (dim * 255.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));
        // The shade covers only the picture's visible part, so the bars that `fit` leaves stay
        // transparent. A dim of 0.4 gives an alpha of 102.
        g.fillRect (area.getIntersection ({ 0.0f, 0.0f, (float) canvasSize.x, (float) canvasSize.y }));
    }

    return image;
}
