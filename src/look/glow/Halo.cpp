#include "look/glow/Halo.h"

#include "look/WidgetPaint.h"
#include "look/fx/GlowRenderer.h"
#include "look/fx/SoftwareTarget.h"
#include "look/glow/ImagePart.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace Bloom
{
namespace
{
    constexpr auto alphaScaled = RectangleGlow::alphaScaled;

    constexpr juce::uint64 kUntintedSeed = 0x756e74696e746564ull;
    constexpr int kScrollReachSlack = 6;                        // device pixels a scrolled glow re-lays beyond four sigmas
    constexpr juce::uint64 kRectangleTag = 0x72656374616e67ull; // keeps worked-out rectangles apart from a path's fill
    constexpr juce::uint64 kColumnTag = 0x636f6c756d6e73ull;    // and worked-out columns from both
    constexpr juce::uint64 kSegmentTag = 0x7365676d656e74ull;   // and worked-out segments from a stroked path
    constexpr int kTintStep = 4;                                // the tint is evaluated every 4 device pixels and blended between
    // What laying a glow at half resolution and expanding it adds to its blur, in device pixels
    // squared: a box of two pixels across (1/3) and the bilinear expansion's tent (2/3).
    constexpr float kHalvedVariance = 1.0f;
    constexpr float kLeastHalvedShare = 0.25f; // a layer keeps at least half its sigma

    float pixelScaleOf (juce::Graphics& g)
    {
        return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    juce::uint64 packPair (int first, int second)
    {
        return ((juce::uint64) (juce::uint32) first << 32) + (juce::uint32) second;
    }

    constexpr int kMaxGpuSide = 8192;
    constexpr int kComparePairs = 2;

    /** The look's slot in the comparison counts; values outside the enumeration share the last. */
    size_t profileSlot (Profile profile)
    {
        const auto i = (int) profile;
        return (size_t) (i >= 0 && i <= (int) Profile::Bar ? i : (int) Profile::Bar + 1);
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, stream);
    }
} // namespace

Halo::Halo (Profile p)
    : gpu (&GpuFx::global())
    , profile (p)
{
}

Halo::~Halo() = default;

void Halo::setTint (std::function<juce::Colour (juce::Point<float>)> function, juce::uint64 key, TintVaries varies)
{
    // A kept image coloured by the old tint must not be drawn again; an untinted one may.
    if (function == nullptr && tint != nullptr)
        scratchKey = 0;
    tint = std::move (function);
    tintKey = tint != nullptr ? key : 0;
    tintVaries = varies;
}

void Halo::render (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float s)
{
    if (! (s > 0.0f))
        return;
    renderAny (g, path, colour, size, s, nullptr);
}

void Halo::render (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, const juce::PathStrokeType& stroke)
{
    renderAny (g, path, colour, size, 1.0f, &stroke);
}

void Halo::renderAny (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float s, const juce::PathStrokeType* stroke)
{
    if (! WidgetPaint::glowOn() || ! (size > 0.0f) || ! std::isfinite (size) || ! std::isfinite (s) || ! hasSegments (path))
        return;

    strength = s;
    if (gpu != nullptr && gpu->active() && WidgetPaint::gpuEffects() && renderGpu (g, path, colour, size, strength, stroke))
        return;
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);
    draw (g, path, stroke);
}

bool Halo::renderGpu (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float s, const juce::PathStrokeType* stroke)
{
    if (glowRenderer == nullptr)
        glowRenderer = std::make_unique<GpuFx::GlowRenderer> (*gpu);

    const auto scale = pixelScaleOf (g);
    const auto layers = layersFor (profile, size, WidgetPaint::glowAmount(), s);
    std::array<float, 3> sigmas {};
    for (size_t i = 0; i < 3; ++i)
        sigmas[i] = sigmaFor (layers[i].radius, scale);

    const auto fromArea = area.getWidth() >= 1 && area.getHeight() >= 1;
    auto region = area;
    if (! fromArea)
    {
        auto bounds = path.getBounds();
        if (stroke != nullptr)
            bounds = bounds.expanded (stroke->getStrokeThickness() * 0.5f + 1.0f);
        bounds = bounds.expanded (3.0f * sigmas[0] / scale);
        region = bounds.getSmallestIntegerContainer();
    }

    auto pw = (int) std::ceil ((float) region.getWidth() * scale);
    auto ph = (int) std::ceil ((float) region.getHeight() * scale);
    if (pw < 1 || ph < 1)
        return true;
    pw = juce::jmin (pw, kMaxGpuSide);
    ph = juce::jmin (ph, kMaxGpuSide);

    const auto tinted = tint != nullptr;
    auto key = pathHash (path);
    if (stroke != nullptr)
        key = hashCombine (key, quantised (stroke->getStrokeThickness(), 64.0f));
    key = hashCombine (key, tinted ? 0xFFFFFFFFull : (juce::uint64) colour.getARGB());
    key = hashCombine (key, tinted ? tintKey : 0);
    for (size_t i = 0; i < 3; ++i)
        key = hashCombine (key, ((quantised (sigmas[i], 64.0f) & 0xFFFFFFFFull) << 32) + (quantised (layers[i].opacity, 4096.0f) & 0xFFFFFFFFull));
    key = hashCombine (key, packPair (pw, ph));
    key = hashCombine (key, packPoint ((float) region.getX(), (float) region.getY()));
    key = hashCombine (key, packPair ((int) quantised (scale, 1000.0f), feather));
    if (key == 0)
        key = 1;

    if (key != gpuKey || gpuImage.isNull())
    {
        GpuFx::GlowSpec request;
        request.width = pw;
        request.height = ph;
        request.colour = tinted ? juce::Colours::white : colour;
        request.sigma0 = sigmas[0];
        request.alpha0 = layers[0].opacity;
        request.sigma1 = sigmas[1];
        request.alpha1 = layers[1].opacity;
        request.sigma2 = sigmas[2];
        request.alpha2 = layers[2].opacity;
        request.feather = fromArea ? (float) feather * scale : 0.0f;
        request.tintCell = 1.0f;

        juce::Image field;
        if (tinted)
        {
            constexpr int kCell = 4;
            field = juce::Image (juce::Image::ARGB, (pw + kCell - 1) / kCell + 1, (ph + kCell - 1) / kCell + 1, false);
            for (int j = 0; j < field.getHeight(); ++j)
                for (int i = 0; i < field.getWidth(); ++i)
                    field.setPixelAt (i, j, tint ({ (float) region.getX() + ((float) i + 0.5f) * (float) kCell / scale, (float) region.getY() + ((float) j + 0.5f) * (float) kCell / scale }).withAlpha ((juce::uint8) 255));
            request.tintCell = (float) kCell;
        }

        juce::Path outline;
        if (stroke != nullptr)
            stroke->createStrokedPath (outline, path, {}, 1.0f);
        const auto transform = juce::AffineTransform::translation ((float) -region.getX(), (float) -region.getY()).scaled (scale);
        auto image = glowRenderer->render (request, stroke != nullptr ? outline : path, transform, field);
        if (image.isNull())
        {
            gpu->reportFailure ("Bloom::Halo");
            gpuImage = {};
            gpuKey = 0;
            return false;
        }
        gpuImage = image;
        gpuKey = key;
        ++gpuCount;
    }

    compareDump (path, colour, size, stroke, region, scale, pw, ph);

    if (gpuImage.isValid() && ! g.getClipBounds().isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImageTransformed (gpuImage, juce::AffineTransform::scale (1.0f / scale).translated ((float) region.getX(), (float) region.getY()));
    }
    return true;
}

void Halo::compareDump (const juce::Path& path, juce::Colour colour, float size, const juce::PathStrokeType* stroke, juce::Rectangle<int> region, float scale, int pw, int ph)
{
    auto& context = gpu->shared();
    if (context.compareDir.isEmpty())
        return;

    const auto slot = profileSlot (profile);
    if (context.compareSkipped[slot] < context.compareSkip)
    {
        ++context.compareSkipped[slot];
        return;
    }
    if (context.compareWritten[slot] >= kComparePairs)
        return;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (context.compareDir);
    const auto name = juce::String (labelOf (profile)).fromLastOccurrenceOf (".", false, false) + juce::String (++context.compareWritten[slot]);

    writePng (gpuImage.createCopy().convertedToFormat (juce::Image::ARGB), folder.getChildFile (name + "_gpu.png"));

    juce::Image cpu (juce::Image::ARGB, pw, ph, true);
    {
        juce::Graphics cg (cpu);
        cg.addTransform (juce::AffineTransform::translation ((float) -region.getX(), (float) -region.getY()).scaled (scale));
        apply (tint != nullptr ? juce::Colours::white : colour, size, strength);
        draw (cg, path, stroke);
    }
    writePng (cpu, folder.getChildFile (name + "_cpu.png"));
}

void Halo::apply (juce::Colour colour, float size, float s)
{
    appliedColour = colour;
    appliedSize = size;
    const auto layers = layersFor (profile, size, WidgetPaint::glowAmount(), s);
    for (size_t i = 0; i < layers.size(); ++i)
        shadow.layers[i] = { colour.withAlpha (opacityToAlpha (layers[i].opacity)), layers[i].radius };
}

std::array<RectangleGlow::Layer, 3> Halo::workedLayers (float scale, float layAt) const
{
    const auto layers = layersFor (profile, appliedSize, WidgetPaint::glowAmount(), strength);
    std::array<RectangleGlow::Layer, 3> worked;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto sigma = sigmaFor (layers[i].radius, scale);
        if (layAt < scale)
        {
            // The shape's pixels taken two by two and the bilinear expansion blur it a little
            // more: that much comes off, so the tightest layer keeps its edge.
            const auto narrowed = sigma * sigma - kHalvedVariance;
            sigma = std::sqrt (juce::jmax (narrowed, kLeastHalvedShare * sigma * sigma)) * layAt / scale;
        }
        worked[i] = { sigma, layers[i].opacity };
    }
    return worked;
}

float Halo::layScaleAt (float scale) const noexcept
{
    return resolution == Resolution::halfAtScaleTwo && scale == 2.0f ? 1.0f : scale;
}

float Halo::layScale (juce::Graphics& g) const
{
    return layScaleAt (pixelScaleOf (g));
}

void Halo::renderRectangles (juce::Graphics& g, const std::vector<juce::Rectangle<float>>& rects, juce::Colour colour, float size, float s)
{
    rectanglePath.clear();
    for (const auto& r : rects)
        if (! r.isEmpty())
            rectanglePath.addRectangle (r);
    if (! (s > 0.0f) || ! WidgetPaint::glowOn() || ! (size > 0.0f) || ! std::isfinite (size) || ! std::isfinite (s) || ! hasSegments (rectanglePath))
        return;

    strength = s;
    if (gpu != nullptr && gpu->active() && WidgetPaint::gpuEffects() && renderGpu (g, rectanglePath, colour, size, strength, nullptr))
        return;
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);

    // Worked out only where the kept image lies on whole device pixels; elsewhere as any path.
    const float scale = pixelScaleOf (g);
    if (area.getWidth() < 1 || area.getHeight() < 1 || ! (scale == 1.0f || scale == 2.0f))
    {
        draw (g, rectanglePath, nullptr);
        return;
    }

    const auto worked = workedLayers (scale, scale);
    const auto origin = area.getPosition().toFloat() * scale;
    drawKept (g, hashCombine (pathHash (rectanglePath), kRectangleTag), scale, scale, [&] (juce::Image& target)
              {
                  deviceRects.clear();
                  for (const auto& r : rects)
                      if (! r.isEmpty())
                          deviceRects.push_back ((r * scale).translated (-origin.x, -origin.y));
                  // A tint by height goes on as the glow is laid, unless a feather must come first.
                  const auto* rows = tint != nullptr && tintVaries == TintVaries::byHeightOnly && juce::roundToInt ((float) feather * scale) < 1
                                         ? rowTints (scale, target.getHeight()).data()
                                         : nullptr;
                  tintLaid = rows != nullptr;
                  return rectangleGlow.layInto (target, deviceRects, worked, appliedColour, rows); });
}

void Halo::renderSegments (juce::Graphics& g, const std::vector<juce::Line<float>>& segments, juce::Colour colour, float size, float width)
{
    segmentPath.clear();
    for (const auto& s : segments)
    {
        segmentPath.startNewSubPath (s.getStart());
        segmentPath.lineTo (s.getEnd());
    }
    const juce::PathStrokeType stroke (width);
    if (! WidgetPaint::glowOn() || ! (size > 0.0f) || ! std::isfinite (size) || ! (width > 0.0f) || ! hasSegments (segmentPath))
        return;

    strength = 1.0f;
    if (gpu != nullptr && gpu->active() && WidgetPaint::gpuEffects() && renderGpu (g, segmentPath, colour, size, strength, &stroke))
        return;
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);

    // Worked out only where the kept image lies on whole device pixels; elsewhere as any path.
    const float scale = pixelScaleOf (g);
    if (area.getWidth() < 1 || area.getHeight() < 1 || ! (scale == 1.0f || scale == 2.0f))
    {
        draw (g, segmentPath, &stroke);
        return;
    }

    const auto worked = workedLayers (scale, scale);
    const auto origin = area.getPosition().toFloat() * scale;
    const auto shapeKey = hashCombine (hashCombine (pathHash (segmentPath), kSegmentTag), quantised (width, 64.0f));
    drawKept (g, shapeKey, scale, scale, [&] (juce::Image& target)
              {
                  deviceSegments.clear();
                  for (const auto& s : segments)
                      deviceSegments.emplace_back (s.getStart() * scale - origin, s.getEnd() * scale - origin);
                  return segmentGlow.layInto (target, deviceSegments, width * scale, worked, appliedColour); });
}

bool Halo::renderColumns (juce::Graphics& g, const std::vector<ColumnGlow::Column>& columns, juce::Colour colour, float size, float s)
{
    const float scale = pixelScaleOf (g);
    const auto onDevice = gpu != nullptr && gpu->active() && WidgetPaint::gpuEffects();
    if (onDevice || area.getWidth() < 1 || area.getHeight() < 1 || ! (scale == 1.0f || scale == 2.0f))
        return false;
    if (! (s > 0.0f) || ! WidgetPaint::glowOn() || ! (size > 0.0f) || ! std::isfinite (size) || ! std::isfinite (s) || columns.empty())
        return true;

    strength = s;
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);
    const auto layAt = layScaleAt (scale);
    const auto worked = workedLayers (scale, layAt);

    auto shapeKey = kColumnTag;
    for (const auto& c : columns)
    {
        shapeKey = hashCombine (shapeKey, packPair (c.x, (int) quantised (c.share, 1024.0f)));
        shapeKey = hashCombine (shapeKey, packPoint (c.top, c.bottom));
    }
    const auto origin = (area.getPosition().toFloat() * layAt).roundToInt();
    drawKept (g, shapeKey, scale, layAt, [&] (juce::Image& target)
              {
                  areaColumns.clear();
                  for (const auto& c : columns)
                      areaColumns.push_back ({ c.x - origin.x, c.top - (float) origin.y, c.bottom - (float) origin.y, c.share });
                  return columnGlow.layInto (target, areaColumns, worked, appliedColour); });
    return true;
}

void Halo::renderScrolling (juce::Graphics& g, const ScrollingShape& shape, juce::Colour colour, float size, float s)
{
    if (shape.pathOf == nullptr || shape.columns < 1)
        return;

    // Moved only where the kept image lies on whole device pixels and the CPU draws; elsewhere
    // as any path.
    const float scale = pixelScaleOf (g);
    const auto onDevice = gpu != nullptr && gpu->active() && WidgetPaint::gpuEffects();
    if (onDevice || area.getWidth() < 1 || area.getHeight() < 1 || ! (scale == 1.0f || scale == 2.0f))
    {
        unshapedKey = 0;
        shape.pathOf (part, 0, shape.columns - 1);
        renderAny (g, part, colour, size, s, nullptr);
        return;
    }
    if (! (s > 0.0f) || ! WidgetPaint::glowOn() || ! (size > 0.0f) || ! std::isfinite (size) || ! std::isfinite (s))
        return;

    const auto layAt = layScaleAt (scale);
    const int w = juce::roundToInt ((float) area.getWidth() * layAt);
    const int h = juce::roundToInt ((float) area.getHeight() * layAt);
    if (w < 1 || h < 1 || w > kMaxScratchSide || h > kMaxScratchSide)
        return;

    strength = s;
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);
    const auto laid = layScrolled (shape, layAt);

    // Feather and tint go on a copy, as they stay where the area is while the glow moves.
    auto key = hashCombine (unshapedKey, tint != nullptr ? tintKey : 0);
    key = hashCombine (key, (juce::uint64) feather);
    key = hashCombine (key, quantised (scale, 1000.0f));
    if (key == 0)
        key = 1;
    if (! laid && key == scratchKey && scratch.isValid())
    {
        blitScratch (g, scale);
        return;
    }

    if (! scratch.isValid() || scratch.getWidth() != w || scratch.getHeight() != h)
        scratch = juce::Image (juce::Image::ARGB, w, h, false);
    scratchUsed = unshapedUsed;
    if (! scratchUsed.isEmpty())
    {
        const juce::Image::BitmapData from (unshaped, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (scratch, juce::Image::BitmapData::writeOnly);
        for (int y = scratchUsed.getY(); y < scratchUsed.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (scratchUsed.getX(), y), from.getPixelPointer (scratchUsed.getX(), y), (size_t) scratchUsed.getWidth() * sizeof (juce::PixelARGB));
    }
    finishScratch (g, scale, layAt, key);
}

bool Halo::layScrolled (const ScrollingShape& shape, float scale)
{
    const int w = juce::roundToInt ((float) area.getWidth() * scale);
    const int h = juce::roundToInt ((float) area.getHeight() * scale);

    // How far a column's glow reaches, in columns: beyond the blur's mask margin, with room for
    // the shrunk blur's coarser grid.
    int reachPixels = 0;
    for (const auto& layer : shadow.layers)
        reachPixels = juce::jmax (reachPixels, (int) std::ceil (4.0f * sigmaFor (juce::jmax (1, layer.radius), scale)) + kScrollReachSlack);
    const int reach = (int) std::ceil ((float) reachPixels / scale);

    auto key = hashCombine (shape.key, packPair (w, h));
    key = hashCombine (key, packPair (area.getX(), area.getY()));
    key = hashCombine (key, quantised (scale, 1000.0f));
    key = hashCombine (key, quantised (WidgetPaint::glowAmount(), 1000.0f));
    key = hashCombine (key, quantised (strength, 1000.0f));
    key = hashCombine (key, quantised (appliedSize, 64.0f));
    key = hashCombine (key, appliedColour.getARGB());
    key = hashCombine (key, (juce::uint64) shape.columns);
    if (key == 0)
        key = 1;

    const auto origin = (area.getPosition().toFloat() * scale).roundToInt();
    const auto kept = key == unshapedKey && unshaped.isValid() && unshaped.getWidth() == w && unshaped.getHeight() == h;
    if (kept && shape.scrolled == 0)
        return false;

    // The glow right of the first column joined to a new one changed, and left of `leftEnd` the
    // columns that left the area are missing; between them it only moved.
    const auto pixelOf = [&] (int column)
    { return juce::roundToInt ((float) column * scale) - origin.x; };
    const int firstNew = shape.columns - shape.scrolled - 1;
    const int rightStart = firstNew - reach, leftEnd = reach;
    if (! kept || shape.scrolled < 0 || shape.scrolled >= shape.columns || rightStart - reach <= leftEnd + reach)
    {
        if (unshaped.isValid() && unshaped.getWidth() == w && unshaped.getHeight() == h)
            unshaped.clear (unshapedUsed);
        else
            unshaped = juce::Image (juce::Image::ARGB, w, h, true);
        shape.pathOf (part, 0, shape.columns - 1);
        unshapedUsed = shadow.layInto (unshaped, origin, scale, part);
        unshapedKey = key;
        return true;
    }

    const int shift = juce::roundToInt ((float) shape.scrolled * scale);
    {
        const juce::Image::BitmapData data (unshaped, juce::Image::BitmapData::readWrite);
        for (int y = unshapedUsed.getY(); y < unshapedUsed.getBottom(); ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            std::memmove (row, row + shift, (size_t) (w - shift) * sizeof (juce::PixelARGB));
            std::fill (row + (w - shift), row + w, juce::PixelARGB());
        }
    }
    unshapedUsed = (unshapedUsed - juce::Point<int> (shift, 0)).getIntersection (unshaped.getBounds());

    // Image columns [from, to) laid anew from the shape's columns within reach of them.
    const auto relay = [&] (int pixelFrom, int pixelTo, int columnFrom, int columnTo)
    {
        pixelFrom = juce::jlimit (0, w, pixelFrom);
        pixelTo = juce::jlimit (0, w, pixelTo);
        if (pixelFrom >= pixelTo)
            return;
        const int width = pixelTo - pixelFrom;
        if (strip.isValid() && strip.getWidth() == width && strip.getHeight() == h)
            strip.clear (strip.getBounds());
        else
            strip = juce::Image (juce::Image::ARGB, width, h, true);
        shape.pathOf (part, juce::jmax (0, columnFrom), juce::jmin (shape.columns - 1, columnTo));
        const auto fresh = shadow.layInto (strip, origin + juce::Point<int> (pixelFrom, 0), scale, part) + juce::Point<int> (pixelFrom, 0);
        const auto rows = unshapedUsed.getUnion (fresh);
        const juce::Image::BitmapData from (strip, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (unshaped, juce::Image::BitmapData::readWrite);
        for (int y = rows.getY(); y < rows.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (pixelFrom, y), from.getLinePointer (y), (size_t) width * sizeof (juce::PixelARGB));
        if (! fresh.isEmpty())
            unshapedUsed = unshapedUsed.isEmpty() ? fresh : unshapedUsed.getUnion (fresh);
    };
    relay (pixelOf (rightStart), w, rightStart - reach, shape.columns - 1);
    relay (0, pixelOf (leftEnd), 0, leftEnd + reach);
    return true;
}

void Halo::draw (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    // On whole device pixels a plain glow goes through the kept image too: only the pixels of
    // the area are laid, where the drop-shadow set's own image holds the blur's whole reach.
    const float scale = pixelScaleOf (g);
    const bool wholePixels = scale == 1.0f || scale == 2.0f;
    if (area.getWidth() < 1 || area.getHeight() < 1 || (feather < 1 && tint == nullptr && ! wholePixels))
    {
        shadow.render (g, path, stroke);
        return;
    }

    auto shapeKey = pathHash (path);
    if (stroke != nullptr)
    {
        shapeKey = hashCombine (shapeKey, quantised (stroke->getStrokeThickness(), 64.0f));
        shapeKey = hashCombine (shapeKey, packPair ((int) stroke->getJointStyle(), (int) stroke->getEndStyle()));
    }

    if (wholePixels)
    {
        // Device pixels of the shadow fall on whole pixels of the image: its layers go straight
        // in, as a drawing of its kept image would copy them.
        drawKept (g, shapeKey, scale, scale, [&] (juce::Image& target)
                  { return shadow.layInto (target, (area.getPosition().toFloat() * scale).roundToInt(), scale, path, stroke); });
        return;
    }

    // Between device pixels the kept image is drawn whole, resampled as before.
    drawKept (g, shapeKey, scale, scale, [&] (juce::Image& target)
              {
                  juce::Graphics sg (target);
                  sg.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
                  shadow.render (sg, path, stroke);
                  return target.getBounds(); });
}

template <typename Lay>
void Halo::drawKept (juce::Graphics& g, juce::uint64 shapeKey, float scale, float layAt, Lay&& lay)
{
    const int w = juce::roundToInt ((float) area.getWidth() * layAt);
    const int h = juce::roundToInt ((float) area.getHeight() * layAt);
    if (w < 1 || h < 1 || w > kMaxScratchSide || h > kMaxScratchSide)
        return;

    // Every input that shapes the image is in the key, the colour too: a steady glow, tinted or
    // not, is drawn from the kept image without rendering.
    auto key = tint != nullptr ? tintKey : hashCombine (kUntintedSeed, appliedColour.getARGB());
    key = hashCombine (key, shapeKey);
    key = hashCombine (key, packPair (w, h));
    key = hashCombine (key, packPair (area.getX(), area.getY()));
    key = hashCombine (key, packPair ((int) quantised (scale, 1000.0f), (int) quantised (layAt, 1000.0f)));
    key = hashCombine (key, quantised (WidgetPaint::glowAmount(), 1000.0f));
    key = hashCombine (key, (juce::uint64) feather);
    key = hashCombine (key, quantised (strength, 1000.0f));
    key = hashCombine (key, quantised (appliedSize, 64.0f));
    if (key == 0)
        key = 1;

    if (key == scratchKey && scratch.isValid())
    {
        blitScratch (g, scale);
        return;
    }

    if (scratch.isValid() && scratch.getWidth() == w && scratch.getHeight() == h)
        ImagePart::clearPixels (scratch, scratchUsed);
    else
        scratch = juce::Image (juce::Image::ARGB, w, h, true);

    // The glow rarely fills its area: feathering, tinting, clearing and drawing only what was
    // laid saves most of the pixels.
    scratchUsed = lay (scratch);
    finishScratch (g, scale, layAt, key);
}

void Halo::finishScratch (juce::Graphics& g, float scale, float layAt, juce::uint64 key)
{
    featherEdges (layAt);
    if (tintLaid)
        tintLaid = false;
    else if (tint != nullptr && tintVaries == TintVaries::byHeightOnly)
        tintScratchByRow (layAt);
    else if (tint != nullptr)
        tintScratch (layAt);

    // A halved image is expanded when it is drawn: straight onto a software target, or into
    // the kept expansion the first time another context draws it.
    scratchHalved = layAt < scale;
    doubledStale = scratchHalved;
    if (! scratchHalved)
        ImagePart::findShown (scratch, scratchUsed, scratchParts);
    ++scratchCount;
    scratchKey = key;
    blitScratch (g, scale);
}

void Halo::featherEdges (float scale)
{
    const int W = scratch.getWidth(), H = scratch.getHeight();
    const int f = juce::jmin (juce::roundToInt ((float) feather * scale), W / 2, H / 2);
    if (f <= 0)
        return;

    // The fade by distance from the border, worked out once per distance.
    std::vector<juce::uint32> fade ((size_t) f);
    for (int d = 0; d < f; ++d)
    {
        const float t = (float) d / (float) f;
        fade[(size_t) d] = (juce::uint32) ((3.0f - 2.0f * t) * t * t * 255.0f) + 1;
    }

    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    for (int y = scratchUsed.getY(); y < scratchUsed.getBottom(); ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        const int dy = juce::jmin (y, H - 1 - y);
        for (int x = scratchUsed.getX(); x < scratchUsed.getRight(); ++x)
        {
            const int d = juce::jmin (dy, x, W - 1 - x);
            if (d >= f)
            {
                // Skip the untouched middle of the row in one step.
                if (dy >= f && x < W - f)
                    x = W - f - 1;
                continue;
            }
            const auto k = fade[(size_t) d];
            auto& px = row[x];
            px.setARGB ((juce::uint8) ((px.getAlpha() * k) >> 8),
                        (juce::uint8) ((px.getRed() * k) >> 8),
                        (juce::uint8) ((px.getGreen() * k) >> 8),
                        (juce::uint8) ((px.getBlue() * k) >> 8));
        }
    }
}

void Halo::tintScratch (float scale)
{
    const int W = scratch.getWidth(), H = scratch.getHeight();
    const int cols = W / kTintStep + 2, rows = H / kTintStep + 2;
    // Only the grid points around the pixels that can have glow are asked for (and read).
    if (scratchUsed.isEmpty())
        return;
    auto& grid = tintGrid;
    grid.resize ((size_t) (cols * rows));
    const int firstCell = scratchUsed.getX() / kTintStep, lastCell = (scratchUsed.getRight() - 1) / kTintStep + 1;
    for (int j = scratchUsed.getY() / kTintStep; j <= (scratchUsed.getBottom() - 1) / kTintStep + 1; ++j)
        for (int i = firstCell; i <= lastCell; ++i)
            grid[(size_t) (j * cols + i)] = tint ({ (float) area.getX() + (float) (kTintStep * i) / scale,
                                                    (float) area.getY() + (float) (kTintStep * j) / scale });

    const auto sameRow = [&] (const juce::Colour* a, const juce::Colour* b)
    {
        for (int i = firstCell; i <= lastCell; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    };

    // Bilinear between the grid points in whole numbers, blended across a pixel row once into a
    // line of 8-bit colours and then laid on by alpha as a tint by height is. Rows between two
    // equal grid rows share one line, and so do the next ones while the grid rows repeat (two
    // equal pairs in a row are three equal grid rows): a tint in lanes, colour by x alone
    // within each, is blended a few times, not on every row.
    constexpr juce::uint32 kWhole = (juce::uint32) (kTintStep * kTintStep);
    tintLine.resize ((size_t) W);
    auto lineFlat = false; // the line was blended between equal grid rows
    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    for (int y = scratchUsed.getY(); y < scratchUsed.getBottom(); ++y)
    {
        const int gy = y / kTintStep;
        const auto fy = (juce::uint32) (y % kTintStep);
        const auto* above = grid.data() + gy * cols;
        const auto* below = above + cols;
        const auto flat = sameRow (above, below);
        if (! (flat && lineFlat))
        {
            // A grid column's colour at this row, in quarters of a step.
            auto down = [fy] (juce::Colour top, juce::Colour bottom, juce::uint8 (juce::Colour::*channel)() const noexcept)
            {
                return (juce::uint32) (top.*channel)() * ((juce::uint32) kTintStep - fy) + (juce::uint32) (bottom.*channel)() * fy;
            };
            for (int x = scratchUsed.getX(); x < scratchUsed.getRight();)
            {
                const int gx = x / kTintStep;
                const std::array<juce::uint32, 3> left { down (above[gx], below[gx], &juce::Colour::getRed), down (above[gx], below[gx], &juce::Colour::getGreen), down (above[gx], below[gx], &juce::Colour::getBlue) };
                const std::array<juce::uint32, 3> right { down (above[gx + 1], below[gx + 1], &juce::Colour::getRed), down (above[gx + 1], below[gx + 1], &juce::Colour::getGreen), down (above[gx + 1], below[gx + 1], &juce::Colour::getBlue) };
                const int cellEnd = juce::jmin (scratchUsed.getRight(), (gx + 1) * kTintStep);
                for (; x < cellEnd; ++x)
                {
                    const auto fx = (juce::uint32) (x % kTintStep);
                    auto blend = [&] (size_t c) // sixteenths of a step, rounded to a step
                    { return (left[c] * ((juce::uint32) kTintStep - fx) + right[c] * fx + kWhole / 2) / kWhole; };
                    tintLine[(size_t) x] = { (blend (0) << 16) | blend (2), blend (1) };
                }
            }
        }
        lineFlat = flat;
        layTint (data, y, tintLine.data());
    }
}

const std::vector<std::array<juce::uint32, 2>>& Halo::rowTints (float scale, int H)
{
    // The rows' colours stay while the tint and the rows' places do: a glow that changes every
    // frame asks the tint nothing.
    auto key = hashCombine (tintKey, packPair (H, area.getY()));
    key = hashCombine (key, packPair (area.getX(), (int) quantised (scale, 1000.0f)));
    if (key != tintRowsKey || tintRows.size() != (size_t) H)
    {
        tintRows.resize ((size_t) H);
        for (int y = 0; y < H; ++y)
        {
            const auto c = tint ({ (float) area.getX(), (float) area.getY() + (float) y / scale });
            tintRows[(size_t) y] = { ((juce::uint32) c.getRed() << 16) | c.getBlue(), c.getGreen() };
        }
        tintRowsKey = key;
    }
    return tintRows;
}

void Halo::tintScratchByRow (float scale)
{
    if (scratchUsed.isEmpty())
        return;
    rowTints (scale, scratch.getHeight());

    // One colour a row: each pixel is its alpha times that colour, which is 0 where the alpha
    // is, so the row runs without a branch and in vector code.
    // The bounds as locals: the pixel stores might alias members, which would be read again
    // every pixel and keep the loop scalar.
    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    const int x0 = scratchUsed.getX(), x1 = scratchUsed.getRight();
    for (int y = scratchUsed.getY(); y < scratchUsed.getBottom(); ++y)
    {
        const auto [redBlue, green] = tintRows[(size_t) y];
        auto* const row = reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
        for (int x = x0; x < x1; ++x)
        {
            const juce::uint32 alpha = row[x] >> 24;
            row[x] = (alpha << 24) | alphaScaled (redBlue, alpha) | (alphaScaled (green, alpha) << 8);
        }
    }
}

void Halo::layTint (const juce::Image::BitmapData& data, int y, const std::array<juce::uint32, 2>* colours)
{
    // Branchless, as the tint by row is: a pixel of no alpha has no colour either and stays all
    // zeros. The bounds as locals, so the stores cannot be taken to change them.
    auto* const row = reinterpret_cast<juce::uint32*> (data.getLinePointer (y));
    const int x0 = scratchUsed.getX(), x1 = scratchUsed.getRight();
    for (int x = x0; x < x1; ++x)
    {
        const juce::uint32 alpha = row[x] >> 24;
        const auto [redBlue, green] = colours[x];
        row[x] = (alpha << 24) | alphaScaled (redBlue, alpha) | (alphaScaled (green, alpha) << 8);
    }
}

void Halo::blitScratch (juce::Graphics& g, float scale)
{
    if (scratchHalved)
    {
        // Expanding and blending in one pass costs about what the expansion alone did, and
        // leaves out the renderer's blend of the whole expanded image.
        const auto target = SoftwareTarget::of (g);
        const auto device = target ? target->deviceArea (area) : std::nullopt;
        if (device && device->getWidth() == 2 * scratch.getWidth() && device->getHeight() == 2 * scratch.getHeight())
        {
            doubled.blendOnto (*target, device->getPosition(), scratch, scratchUsed);
            return;
        }
        if (doubledStale)
        {
            doubledUsed = doubled.expand (scratch, scratchUsed);
            ImagePart::findShown (doubled.image(), doubledUsed, scratchParts);
            doubledStale = false;
        }
    }
    const auto& image = scratchHalved ? doubled.image() : scratch;
    const auto used = scratchHalved ? doubledUsed : scratchUsed;
    if (! image.isValid() || used.isEmpty() || g.getClipBounds().isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    const auto drawPart = [&] (juce::Rectangle<int> shown)
    {
        g.drawImageTransformed (image.getClippedImage (shown),
                                juce::AffineTransform::translation ((float) shown.getX(), (float) shown.getY())
                                    .scaled (1.0f / scale)
                                    .translated ((float) area.getX(), (float) area.getY()));
    };
    // Only on whole device pixels are the transparent parts left out: between them the drawing
    // resamples, and a part's edge would read past it.
    if (scale != std::floor (scale))
    {
        drawPart (used);
        return;
    }
    const auto clip = g.getClipBounds();
    const auto whole = (int) scale;
    for (const auto& shown : scratchParts)
        if (clip.intersects (((shown.toFloat() / scale) + area.getPosition().toFloat()).getSmallestIntegerContainer()))
            SoftwareTarget::drawOnDevicePixels (g, image.getClippedImage (shown), shown.getPosition() + area.getPosition() * whole, scale);
}
} // namespace Bloom
