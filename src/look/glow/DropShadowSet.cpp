#include "look/glow/DropShadowSet.h"

#include "look/glow/Bloom.h"
#include "look/glow/ImagePart.h"
#include "look/glow/MaskBlur.h"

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

BlurMaskCache::Mask blurredMask (const juce::Path& shape, float scale, float sigma)
{
    // A blur wider than the largest mask (or not a number) gives no mask; checking it first also
    // keeps the margin's cast to int defined.
    if (! (sigma >= 0.0f && 3.0f * sigma < (float) DropShadowSet::kMaxSide))
        return {};
    const auto margin = marginFor (sigma);
    const auto device = shape.getBoundsTransformed (juce::AffineTransform::scale (scale));
    // Bounds beyond what an int holds (or not numbers at all) cannot be a mask of any usable size.
    constexpr float kLimit = 1.0e8f;
    if (! (std::abs (device.getX()) < kLimit && std::abs (device.getY()) < kLimit && device.getWidth() < kLimit && device.getHeight() < kLimit))
        return {};
    const auto area = device.getSmallestIntegerContainer().expanded (margin);
    if (area.getWidth() > DropShadowSet::kMaxSide || area.getHeight() > DropShadowSet::kMaxSide || area.isEmpty())
        return {};

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics mg (mask);
        mg.addTransform (juce::AffineTransform::scale (scale).translated ((float) -area.getX(), (float) -area.getY()));
        mg.setColour (juce::Colours::white);
        mg.fillPath (shape);
    }
    MaskBlur::gaussian (mask, sigma);
    return { mask, area.getPosition() };
}

// Lays one coloured mask over the image (source over, premultiplied).
void layOver (juce::Image::BitmapData& out, juce::Point<int> outOrigin, const BlurMaskCache::Mask& mask, juce::Colour colour)
{
    const juce::Image::BitmapData in (mask.image, juce::Image::BitmapData::readOnly);
    const int dx = mask.origin.x - outOrigin.x, dy = mask.origin.y - outOrigin.y;
    // Only the part of the mask that lands on the image.
    const int x0 = juce::jmax (0, -dx), x1 = juce::jmin (in.width, out.width - dx);
    const int y0 = juce::jmax (0, -dy), y1 = juce::jmin (in.height, out.height - dy);
    if (x0 >= x1 || y0 >= y1)
        return;
    const juce::uint32 alpha = colour.getAlpha();
    const juce::uint32 red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();

    // The coloured pixel of every mask level, worked out once instead of once per pixel.
    std::array<juce::PixelARGB, 256> coloured;
    for (juce::uint32 m = 0; m < 256; ++m)
    {
        const juce::uint32 a = (m * alpha + 127) / 255;
        coloured[m] = juce::PixelARGB ((juce::uint8) a, (juce::uint8) ((red * a + 127) / 255), (juce::uint8) ((green * a + 127) / 255), (juce::uint8) ((blue * a + 127) / 255));
    }

    for (int y = y0; y < y1; ++y)
    {
        const auto* src = in.getLinePointer (y);
        auto* dst = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (dx + x0, dy + y));
        for (int x = x0; x < x1; ++x)
            if (const juce::uint32 m = src[x * in.pixelStride]; m != 0)
                dst[x - x0].blend (coloured[m]);
    }
}
} // namespace

DropShadowSet::DropShadowSet (BlurMaskCache& c)
    : cache (c)
{
}

juce::Rectangle<int> DropShadowSet::gatherMasks (const juce::Path& path, const juce::PathStrokeType* stroke, float scale, std::array<BlurMaskCache::Mask, 3>& masks, juce::uint64& key)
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

    juce::Rectangle<int> covered;
    key = 0x6c61796572736574ull;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto& layer = layers[i];
        if (layer.colour.getAlpha() == 0)
            continue;
        const auto radius = juce::jmax (1, layer.radius);
        auto maskKey = Bloom::hashCombine (shapeKey, (juce::uint64) radius);
        maskKey = Bloom::hashCombine (maskKey, Bloom::quantised (scale, 1000.0f));
        masks[i] = cache.get (maskKey, [&]
                              { return blurredMask (shape(), scale, Bloom::sigmaFor (radius, scale)); });
        if (! masks[i].image.isValid())
            continue;
        covered = covered.isEmpty() ? masks[i].image.getBounds() + masks[i].origin
                                    : covered.getUnion (masks[i].image.getBounds() + masks[i].origin);
        key = Bloom::hashCombine (key, i);
        key = Bloom::hashCombine (key, maskKey);
        key = Bloom::hashCombine (key, layer.colour.getARGB());
    }
    return covered;
}

juce::Rectangle<int> DropShadowSet::layInto (juce::Image& target, juce::Point<int> origin, float scale, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    if (! Bloom::hasSegments (path) || ! target.isValid())
        return {};

    std::array<BlurMaskCache::Mask, 3> masks;
    juce::uint64 key = 0;
    const auto covered = (gatherMasks (path, stroke, juce::jmax (1.0f, scale), masks, key) - origin).getIntersection (target.getBounds());
    if (covered.isEmpty())
        return {};

    juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    for (size_t i = 0; i < layers.size(); ++i)
        if (masks[i].image.isValid())
            layOver (out, origin, masks[i], layers[i].colour);
    return covered;
}

void DropShadowSet::render (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    if (! Bloom::hasSegments (path))
        return;

    const float scale = pixelScaleOf (g);
    std::array<BlurMaskCache::Mask, 3> masks;
    juce::uint64 key = 0;
    const auto covered = gatherMasks (path, stroke, scale, masks, key);
    if (covered.isEmpty())
        return;

    if (key != compositeKey || ! composite.isValid() || compositeOrigin != covered.getPosition())
    {
        if (composite.isValid() && composite.getWidth() == covered.getWidth() && composite.getHeight() == covered.getHeight())
            composite.clear (composite.getBounds());
        else
            composite = juce::Image (juce::Image::ARGB, covered.getWidth(), covered.getHeight(), true);

        juce::Image::BitmapData out (composite, juce::Image::BitmapData::readWrite);
        for (size_t i = 0; i < layers.size(); ++i)
            if (masks[i].image.isValid())
                layOver (out, covered.getPosition(), masks[i], layers[i].colour);
        compositeOrigin = covered.getPosition();
        compositeKey = key;
        ++compositeCount;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    ImagePart::draw (g, composite, compositeOrigin, scale);
}
