#include "look/glow/DropShadowSet.h"

#include "look/glow/Bloom.h"
#include "look/glow/ImagePart.h"
#include "look/glow/MaskBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{
constexpr juce::uint64 kStrokeTag = 0x5354524bull; // keeps a stroke's key apart from a fill's

float pixelScaleOf (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// The blurred shape's light reaches about three sigmas; one more pixel covers the rounding.
int marginFor (float sigma)
{
    return (int) std::ceil (3.0f * sigma) + 1;
}

// The device pixels a layer's mask covers: the shape's bounds at the scale and the blur's
// margin; empty where no mask of a usable size can be made.
juce::Rectangle<int> maskArea (juce::Rectangle<float> device, float sigma)
{
    // A blur wider than the largest mask (or not a number) gives no mask; checking it first also
    // keeps the margin's cast to int defined.
    if (! (sigma >= 0.0f && 3.0f * sigma < (float) DropShadowSet::kMaxSide))
        return {};
    // Bounds beyond what an int holds (or not numbers at all) cannot be a mask of any usable size.
    constexpr float kFarthest = 1.0e8f;
    if (! (std::abs (device.getX()) < kFarthest && std::abs (device.getY()) < kFarthest && device.getWidth() < kFarthest && device.getHeight() < kFarthest))
        return {};
    const auto area = device.getSmallestIntegerContainer().expanded (marginFor (sigma));
    if (area.getWidth() > DropShadowSet::kMaxSide || area.getHeight() > DropShadowSet::kMaxSide || area.isEmpty())
        return {};
    return area;
}

// An image of the size and format, the given one again when nothing else holds it: a glow that
// changes every frame then blurs into the same memory instead of fresh pages each time.
juce::Image reuseOrMake (const juce::Image& recycled, int width, int height, bool cleared)
{
    if (recycled.isValid() && recycled.getWidth() == width && recycled.getHeight() == height && recycled.getReferenceCount() == 1)
    {
        auto image = recycled;
        if (cleared)
            image.clear (image.getBounds());
        return image;
    }
    return juce::Image (juce::Image::SingleChannel, width, height, cleared);
}

// The shape filled once at the device scale over `area`: every layer's mask is cut from it.
juce::Image rasterOf (const juce::Path& shape, float scale, juce::Rectangle<int> area, const juce::Image& recycled)
{
    auto raster = reuseOrMake (recycled, area.getWidth(), area.getHeight(), true);
    juce::Graphics mg (raster);
    mg.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
    mg.setColour (juce::Colours::white);
    mg.fillPath (shape);
    return raster;
}

BlurMaskCache::Mask blurredMask (const juce::Image& raster, juce::Point<int> rasterOrigin, juce::Rectangle<int> area, float sigma, MaskBlur::Workspace& workspace, const juce::Image& recycled)
{
    auto mask = reuseOrMake (recycled, area.getWidth(), area.getHeight(), false);
    {
        const juce::Image::BitmapData in (raster, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (mask, juce::Image::BitmapData::writeOnly);
        const auto from = area.getPosition() - rasterOrigin;
        for (int y = 0; y < out.height; ++y)
        {
            const auto* source = in.getPixelPointer (from.x, from.y + y);
            auto* line = out.getLinePointer (y);
            if (in.pixelStride == 1 && out.pixelStride == 1)
                std::copy_n (source, out.width, line);
            else
                for (int x = 0; x < out.width; ++x)
                    line[x * out.pixelStride] = source[x * in.pixelStride];
        }
    }
    MaskBlur::gaussian (mask, sigma, workspace, MaskBlur::Detail::reduced);
    return { mask, area.getPosition() };
}

// A layer's colour at every mask level, premultiplied: worked out once per lay instead of once
// per pixel.
void colourLevels (std::array<juce::PixelARGB, 256>& coloured, juce::Colour colour)
{
    const juce::uint32 alpha = colour.getAlpha();
    const juce::uint32 red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();
    for (juce::uint32 m = 0; m < 256; ++m)
    {
        const juce::uint32 a = (m * alpha + 127) / 255;
        coloured[m] = juce::PixelARGB ((juce::uint8) a, (juce::uint8) ((red * a + 127) / 255), (juce::uint8) ((green * a + 127) / 255), (juce::uint8) ((blue * a + 127) / 255));
    }
}
} // namespace

DropShadowSet::DropShadowSet (BlurMaskCache& c)
    : cache (c)
{
}

juce::Rectangle<int> DropShadowSet::gatherMasks (const juce::Path& path, const juce::PathStrokeType* stroke, float scale, Keep keep, std::array<BlurMaskCache::Mask, 3>& masks, juce::uint64& key)
{
    auto shapeKey = Bloom::pathHash (path);
    if (stroke != nullptr)
    {
        shapeKey = Bloom::hashCombine (shapeKey, kStrokeTag);
        shapeKey = Bloom::hashCombine (shapeKey, Bloom::quantised (stroke->getStrokeThickness(), 64.0f));
        shapeKey = Bloom::hashCombine (shapeKey, (juce::uint64) stroke->getJointStyle());
        shapeKey = Bloom::hashCombine (shapeKey, (juce::uint64) stroke->getEndStyle());
    }

    // The stroke's outline is only needed when a mask has to be blurred.
    std::optional<juce::Path> outline;
    auto shape = [&]() -> const juce::Path&
    {
        if (stroke == nullptr)
            return path;
        if (! outline)
        {
            outline.emplace();
            stroke->createStrokedPath (*outline, path, {}, 1.0f);
        }
        return *outline;
    };

    // The shape is filled once, over the widest layer's area, and only when a mask has to be blurred.
    std::array<juce::Rectangle<int>, 3> areas;
    std::optional<juce::Rectangle<float>> device;
    juce::Rectangle<int> widest;
    auto deviceBounds = [&]
    {
        if (! device)
            device = shape().getBoundsTransformed (juce::AffineTransform::scale (scale));
        return *device;
    };

    juce::Rectangle<int> covered;
    bool hit = false, missed = false;
    key = 0x6c61796572736574ull;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        if (layer.colour.getAlpha() == 0)
            continue;
        const auto radius = juce::jmax (1, layer.radius);
        auto maskKey = Bloom::hashCombine (shapeKey, (juce::uint64) radius);
        maskKey = Bloom::hashCombine (maskKey, Bloom::quantised (scale, 1000.0f));
        auto make = [&]() -> BlurMaskCache::Mask
        {
            if (widest.isEmpty())
            {
                for (size_t j = 0; j < layers.size(); ++j)
                {
                    areas[j] = maskArea (deviceBounds(), Bloom::sigmaFor (juce::jmax (1, layers[j].radius), scale));
                    widest = widest.getUnion (areas[j]);
                }
                if (widest.isEmpty())
                    return {};
                raster = rasterOf (shape(), scale, widest, raster);
            }
            if (areas[i].isEmpty())
                return {};
            return blurredMask (raster, widest.getPosition(), areas[i], Bloom::sigmaFor (radius, scale), workspace, keep == Keep::own ? own[i].image : juce::Image());
        };
        if (keep == Keep::shared)
        {
            const auto missesBefore = cache.misses();
            masks[i] = cache.get (maskKey, make);
            (cache.misses() != missesBefore ? missed : hit) = true;
        }
        else if (ownKeys[i] == maskKey && own[i].image.isValid())
        {
            masks[i] = own[i];
        }
        else if (cache.contains (maskKey))
        {
            masks[i] = cache.get (maskKey, make);
            hit = true;
        }
        else
        {
            own[i] = make();
            ownKeys[i] = maskKey;
            masks[i] = own[i];
            missed = true;
        }
        if (! masks[i].image.isValid())
            continue;
        covered = covered.isEmpty() ? masks[i].image.getBounds() + masks[i].origin
                                    : covered.getUnion (masks[i].image.getBounds() + masks[i].origin);
        key = Bloom::hashCombine (key, i);
        key = Bloom::hashCombine (key, maskKey);
        key = Bloom::hashCombine (key, layer.colour.getARGB());
    }
    if (hit)
        missStreak = 0;
    else if (missed)
        ++missStreak;
    return covered;
}

void DropShadowSet::layLayers (juce::Image& target, juce::Point<int> origin, juce::Rectangle<int> region, const std::array<BlurMaskCache::Mask, 3>& masks)
{
    std::array<std::optional<juce::Image::BitmapData>, 3> in;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        if (masks[i].image.isValid())
        {
            colourLevels (levels[i], layers[i].colour);
            in[i].emplace (masks[i].image, juce::Image::BitmapData::readOnly);
        }
        else
        {
            levels[i].fill (juce::PixelARGB());
        }
    }

    // Each layer's mask row is copied into a row of its own, 0 where the mask does not reach, so
    // one branch-free pass per pixel lays all three (a level of 0 is transparent, and laying it
    // changes nothing) and writes the target once without reading it.
    const int width = region.getWidth();
    if (strengths.size() < (size_t) (3 * width))
        strengths.resize ((size_t) (3 * width));
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        int from = region.getRight(), to = region.getX(); // the part of the row any layer reaches
        for (size_t i = 0; i < layers.size(); ++i)
        {
            auto* line = strengths.data() + i * (size_t) width;
            const auto at = masks[i].origin - origin; // the mask's top-left in the target
            const int my = y - at.y;
            const int x0 = juce::jmax (region.getX(), at.x), x1 = juce::jmin (region.getRight(), at.x + masks[i].image.getWidth());
            if (! in[i] || my < 0 || my >= masks[i].image.getHeight() || x0 >= x1)
            {
                std::fill_n (line, width, (juce::uint8) 0);
                continue;
            }
            std::fill_n (line, x0 - region.getX(), (juce::uint8) 0);
            std::fill (line + (x1 - region.getX()), line + width, (juce::uint8) 0);
            const auto* src = in[i]->getPixelPointer (x0 - at.x, my);
            if (in[i]->pixelStride == 1)
                std::copy_n (src, x1 - x0, line + (x0 - region.getX()));
            else
                for (int x = 0; x < x1 - x0; ++x)
                    line[x0 - region.getX() + x] = src[x * in[i]->pixelStride];
            from = juce::jmin (from, x0);
            to = juce::jmax (to, x1);
        }
        if (from >= to)
            continue;
        const auto* s0 = strengths.data() + (from - region.getX());
        const auto* s1 = s0 + width;
        const auto* s2 = s1 + width;
        auto* pixels = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (from, y));
        for (int x = 0; x < to - from; ++x)
        {
            auto laid = levels[0][s0[x]];
            laid.blend (levels[1][s1[x]]);
            laid.blend (levels[2][s2[x]]);
            pixels[x] = laid;
        }
    }
}

juce::Rectangle<int> DropShadowSet::layInto (juce::Image& target, juce::Point<int> origin, float scale, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    if (! Bloom::hasSegments (path) || ! target.isValid())
        return {};

    std::array<BlurMaskCache::Mask, 3> masks;
    juce::uint64 key = 0;
    const auto covered = (gatherMasks (path, stroke, juce::jmax (1.0f, scale), missStreak >= kChurnStreak ? Keep::own : Keep::shared, masks, key) - origin).getIntersection (target.getBounds());
    if (covered.isEmpty())
        return {};

    layLayers (target, origin, covered, masks);
    return covered;
}

void DropShadowSet::render (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    if (! Bloom::hasSegments (path))
        return;

    const float scale = pixelScaleOf (g);
    std::array<BlurMaskCache::Mask, 3> masks;
    juce::uint64 key = 0;
    const auto covered = gatherMasks (path, stroke, scale, Keep::shared, masks, key);
    if (covered.isEmpty())
        return;

    if (key != compositeKey || ! composite.isValid() || compositeOrigin != covered.getPosition())
    {
        if (composite.isValid() && composite.getWidth() == covered.getWidth() && composite.getHeight() == covered.getHeight())
            composite.clear (composite.getBounds());
        else
            composite = juce::Image (juce::Image::ARGB, covered.getWidth(), covered.getHeight(), true);

        layLayers (composite, covered.getPosition(), composite.getBounds(), masks);
        compositeOrigin = covered.getPosition();
        compositeKey = key;
        ++compositeCount;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    ImagePart::draw (g, composite, compositeOrigin, scale);
}
