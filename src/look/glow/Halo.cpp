#include "look/glow/Halo.h"

#include "look/WidgetPaint.h"

#include <cmath>
#include <vector>

namespace Bloom
{
namespace
{
    constexpr juce::uint64 kUntintedSeed = 0x756e74696e746564ull;
    constexpr int kTintStep = 4; // the tint is evaluated every 4 device pixels and blended between

    float pixelScaleOf (juce::Graphics& g)
    {
        return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    juce::uint64 packPair (int first, int second)
    {
        return ((juce::uint64) (juce::uint32) first << 32) + (juce::uint32) second;
    }
} // namespace

Halo::Halo (Profile p)
    : profile (p)
{
}

Halo::~Halo() = default;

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
    apply (tint != nullptr ? juce::Colours::white : colour, size, strength);
    draw (g, path, stroke);
}

void Halo::apply (juce::Colour colour, float size, float s)
{
    appliedColour = colour;
    appliedSize = size;
    const auto layers = layersFor (profile, size, WidgetPaint::glowAmount(), s);
    for (size_t i = 0; i < layers.size(); ++i)
        shadow.layers[i] = { colour.withAlpha (opacityToAlpha (layers[i].opacity)), layers[i].radius };
}

void Halo::draw (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke)
{
    if (area.getWidth() < 1 || area.getHeight() < 1 || (feather < 1 && tint == nullptr))
    {
        shadow.render (g, path, stroke);
        return;
    }

    const float scale = pixelScaleOf (g);
    const int w = juce::roundToInt ((float) area.getWidth() * scale);
    const int h = juce::roundToInt ((float) area.getHeight() * scale);
    if (w < 1 || h < 1 || w > kMaxScratchSide || h > kMaxScratchSide)
        return;

    // Every input that shapes the image is in the key, the colour too: a steady glow, tinted or
    // not, is drawn from the kept image without rendering.
    auto key = tint != nullptr ? tintKey : hashCombine (kUntintedSeed, appliedColour.getARGB());
    key = hashCombine (key, pathHash (path));
    if (stroke != nullptr)
    {
        key = hashCombine (key, quantised (stroke->getStrokeThickness(), 64.0f));
        key = hashCombine (key, packPair ((int) stroke->getJointStyle(), (int) stroke->getEndStyle()));
    }
    key = hashCombine (key, packPair (w, h));
    key = hashCombine (key, packPair (area.getX(), area.getY()));
    key = hashCombine (key, quantised (scale, 1000.0f));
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
        scratch.clear (scratch.getBounds());
    else
        scratch = juce::Image (juce::Image::ARGB, w, h, true);

    {
        juce::Graphics sg (scratch);
        sg.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        shadow.render (sg, path, stroke);
    }
    featherEdges (scale);
    if (tint != nullptr)
        tintScratch (scale);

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

    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < H; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        const int dy = juce::jmin (y, H - 1 - y);
        for (int x = 0; x < W; ++x)
        {
            const int d = juce::jmin (dy, x, W - 1 - x);
            if (d >= f)
            {
                // Skip the untouched middle of the row in one step.
                if (dy >= f && x < W - f)
                    x = W - f - 1;
                continue;
            }
            const float t = (float) d / (float) f;
            const auto k = (juce::uint32) ((3.0f - 2.0f * t) * t * t * 255.0f) + 1;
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
    std::vector<juce::Colour> grid ((size_t) (cols * rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            grid[(size_t) (j * cols + i)] = tint ({ (float) area.getX() + (float) (kTintStep * i) / scale,
                                                    (float) area.getY() + (float) (kTintStep * j) / scale });

    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < H; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        const int gy = y / kTintStep;
        const float fy = (float) (y % kTintStep) / (float) kTintStep;
        for (int x = 0; x < W; ++x)
        {
            auto& px = row[x];
            const auto alpha = px.getAlpha();
            if (alpha == 0)
                continue;
            const int gx = x / kTintStep;
            const float fx = (float) (x % kTintStep) / (float) kTintStep;
            const auto& c00 = grid[(size_t) (gy * cols + gx)];
            const auto& c10 = grid[(size_t) (gy * cols + gx + 1)];
            const auto& c01 = grid[(size_t) ((gy + 1) * cols + gx)];
            const auto& c11 = grid[(size_t) ((gy + 1) * cols + gx + 1)];
            auto blend = [&] (juce::uint8 (juce::Colour::*channel)() const noexcept)
            {
                const float top = (float) (c00.*channel)() * (1.0f - fx) + (float) (c10.*channel)() * fx;
                const float bottom = (float) (c01.*channel)() * (1.0f - fx) + (float) (c11.*channel)() * fx;
                const float v = top * (1.0f - fy) + bottom * fy;
                return (juce::uint8) juce::roundToInt (v * (float) alpha / 255.0f);
            };
            px.setARGB (alpha, blend (&juce::Colour::getRed), blend (&juce::Colour::getGreen), blend (&juce::Colour::getBlue));
        }
    }
}

void Halo::blitScratch (juce::Graphics& g, float scale)
{
    if (! scratch.isValid() || g.getClipBounds().isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (scratch, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}
} // namespace Bloom
