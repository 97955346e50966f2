#include "look/glow/Halo.h"

#include "look/WidgetPaint.h"
#include "look/fx/GlowRenderer.h"

#include <array>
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

void Halo::setTint (std::function<juce::Colour (juce::Point<float>)> function, juce::uint64 key)
{
    // A kept image coloured by the old tint must not be drawn again; an untinted one may.
    if (function == nullptr && tint != nullptr)
        scratchKey = 0;
    tint = std::move (function);
    tintKey = tint != nullptr ? key : 0;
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
        scratch.clear (scratchUsed);
    else
        scratch = juce::Image (juce::Image::ARGB, w, h, true);

    // The glow rarely fills its area: feathering, tinting, clearing and drawing only what the
    // shadow drew saves most of the pixels.
    if (wholePixels)
    {
        // Device pixels of the shadow fall on whole pixels of the image: its layers go straight
        // in, as a drawing of its kept image would copy them.
        scratchUsed = shadow.layInto (scratch, (area.getPosition().toFloat() * scale).roundToInt(), scale, path, stroke);
    }
    else
    {
        // Between device pixels the kept image is drawn whole, resampled as before.
        juce::Graphics sg (scratch);
        sg.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        shadow.render (sg, path, stroke);
        scratchUsed = scratch.getBounds();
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
    for (int j = scratchUsed.getY() / kTintStep; j <= (scratchUsed.getBottom() - 1) / kTintStep + 1; ++j)
        for (int i = scratchUsed.getX() / kTintStep; i <= (scratchUsed.getRight() - 1) / kTintStep + 1; ++i)
            grid[(size_t) (j * cols + i)] = tint ({ (float) area.getX() + (float) (kTintStep * i) / scale,
                                                    (float) area.getY() + (float) (kTintStep * j) / scale });

    // Bilinear between the grid points in whole numbers: the weights are sixteenths, so a colour
    // between them is a whole number of sixteenths of a step, as the same blend in floats gives.
    constexpr juce::uint32 kWhole = (juce::uint32) (kTintStep * kTintStep);
    const juce::Image::BitmapData data (scratch, juce::Image::BitmapData::readWrite);
    for (int y = scratchUsed.getY(); y < scratchUsed.getBottom(); ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        const int gy = y / kTintStep;
        const auto fy = (juce::uint32) (y % kTintStep);
        const auto* above = grid.data() + gy * cols;
        const auto* below = above + cols;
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
                auto& px = row[x];
                const juce::uint32 alpha = px.getAlpha();
                if (alpha == 0)
                    continue;
                const auto fx = (juce::uint32) (x % kTintStep);
                auto blend = [&] (size_t c)
                {
                    const auto v = left[c] * ((juce::uint32) kTintStep - fx) + right[c] * fx; // sixteenths of a step
                    return (juce::uint8) ((v * alpha + kWhole * 255 / 2) / (kWhole * 255));
                };
                px.setARGB ((juce::uint8) alpha, blend (0), blend (1), blend (2));
            }
        }
    }
}

void Halo::blitScratch (juce::Graphics& g, float scale)
{
    if (! scratch.isValid() || scratchUsed.isEmpty() || g.getClipBounds().isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (scratch.getClippedImage (scratchUsed),
                            juce::AffineTransform::translation ((float) scratchUsed.getX(), (float) scratchUsed.getY())
                                .scaled (1.0f / scale)
                                .translated ((float) area.getX(), (float) area.getY()));
}
} // namespace Bloom
