/*
 * Works out how wide and how strong a glow's three layers are, and folds shapes into 64-bit keys.
 * For the meters, `layerGlow` asks `layersFor` for radii and opacities, which scales the row from
 * `factorsOf` and rounds through `evenRadius`; `sigmaFor` then turns each radius into device
 * pixels. Separately, `pathHash` feeds each path element through `packPoint` and `hashCombine`.
 * Nothing here keeps state between calls.
 */
#include "look/glow/Bloom.h"

#include "look/WidgetPaint.h"

#include <cmath>

namespace Bloom
{
namespace
{
    // An empty path hashes to exactly this value, as `pathHash` then mixes nothing in.
    constexpr juce::uint64 kHashSeed = 0x14650fb0739d0383ull;
    constexpr float kSigmaFactor = 0.44f; // blur sigma per device pixel of radius (plus one)
} // namespace

ProfileFactors factorsOf (Profile profile)
{
    switch (profile)
    {
        case Profile::Key:
            return { { 1.25f, 0.75f, 0.35f }, { 0.24f, 0.48f, 0.90f } };
        case Profile::Node:
            return { { 0.65f, 0.42f, 0.20f }, { 0.20f, 0.44f, 0.90f } };
        case Profile::Pill:
            return { { 0.55f, 0.35f, 0.15f }, { 0.18f, 0.40f, 0.85f } };
        case Profile::Cell:
            return { { 0.62f, 0.40f, 0.18f }, { 0.20f, 0.42f, 0.88f } };
        case Profile::Beat:
            return { { 0.70f, 0.45f, 0.20f }, { 0.22f, 0.44f, 0.90f } };
        case Profile::Bar:
            return { { 0.30f, 0.18f, 0.08f }, { 0.22f, 0.42f, 0.80f } };
    }
    // Reached only by a value cast from outside the enumeration, as each named look returns above.
    return { { 0.60f, 0.40f, 0.18f }, { 0.20f, 0.42f, 0.88f } };
}

const char* labelOf (Profile profile)
{
    switch (profile)
    {
        case Profile::Key:
            return "Bloom.render.Key";
        case Profile::Node:
            return "Bloom.render.Node";
        case Profile::Pill:
            return "Bloom.render.Pill";
        case Profile::Cell:
            return "Bloom.render.Cell";
        case Profile::Beat:
            return "Bloom.render.Beat";
        case Profile::Bar:
            return "Bloom.render.Bar";
    }
    return "Bloom.render.?";
}

int evenRadius (float value)
{
    int n = juce::roundToInt (value);
    // Compared with 0, not 1, because an odd negative leaves -1: -3 becomes -4, and then 1 below.
    if (n % 2 != 0)
        n -= 1;
    return n < 2 ? 1 : n;
}

std::array<LayerParams, 3> layersFor (Profile profile, float size, float glowAmount, float strength)
{
    const auto f = factorsOf (profile);
    std::array<LayerParams, 3> layers;
    for (size_t i = 0; i < 3; ++i)
    {
        // The Bar row at size 20 and glow amount 1 gives 6, 3.6 and 1.6, so radii 6, 4 and 2. Size
        // moves only the radii, while the glow amount moves the opacities too.
        layers[i].radius = evenRadius (f.radius[i] * size * glowAmount);
        layers[i].opacity = juce::jlimit (0.0f, 1.0f, f.opacity[i] * glowAmount * strength);
    }
    return layers;
}

float sigmaFor (int radius, float scale)
{
    // The one is added after scaling, so it stays one device pixel at any scale: radius 6 at scale
    // 2 gives 13 × 0.44 = 5.72.
    return ((float) radius * scale + 1.0f) * kSigmaFactor;
}

juce::uint64 hashCombine (juce::uint64 h, juce::uint64 v) noexcept
{
    // The shifts of the earlier hash make order count, and unsigned sums wrap harmlessly.
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

juce::uint64 quantised (float value, float steps) noexcept
{
    // Rounded as a signed number first, since converting a negative float straight to unsigned is
    // undefined.
    return (juce::uint64) (juce::int64) std::llround ((double) value * (double) steps);
}

juce::uint64 packPoint (float x, float y) noexcept
{
    const auto qx = (juce::uint64) (juce::int64) std::llround ((double) x * 8.0);
    // Cut to 32 bits so that a negative y cannot borrow from x: y = -0.5 gives 0xFFFFFFFC, where a
    // full-width -4 would lower the upper half by one.
    const auto qy = (juce::uint64) (juce::uint32) (juce::int64) std::llround ((double) y * 8.0);
    return (qx << 32) + qy;
}

juce::uint64 pathHash (const juce::Path& path)
{
    juce::uint64 h = kHashSeed;
    juce::Point<float> p1, p2, p3; // points an element does not set keep earlier values
    for (juce::Path::Iterator it (path); it.next();)
    {
        juce::uint64 kind = 0;
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                kind = 0;
                p1 = { it.x1, it.y1 };
                break;
            case juce::Path::Iterator::lineTo:
                kind = 1;
                p1 = { it.x1, it.y1 };
                break;
            case juce::Path::Iterator::quadraticTo:
                kind = 2;
                p1 = { it.x1, it.y1 };
                p2 = { it.x2, it.y2 };
                break;
            case juce::Path::Iterator::cubicTo:
                kind = 3;
                p1 = { it.x1, it.y1 };
                p2 = { it.x2, it.y2 };
                p3 = { it.x3, it.y3 };
                break;
            case juce::Path::Iterator::closePath:
                kind = 4;
                break;
        }
        // The kind tells apart elements with the same points, such as a move and a line to one
        // place.
        h = hashCombine (h, kind);
        h = hashCombine (h, packPoint (p1.x, p1.y));
        h = hashCombine (h, packPoint (p2.x, p2.y));
        h = hashCombine (h, packPoint (p3.x, p3.y));
    }
    return h;
}

GpuFx::LayerGlow layerGlow (Profile, float size, float scale, float strength, int feather)
{
    GpuFx::LayerGlow glow;
    // Size does not affect opacity and `evenRadius` never goes below 1, so without this return a
    // size of 0 would still glow.
    if (strength <= 0.0f || size <= 0.0f || ! WidgetPaint::glowOn())
        return glow;

    // The meter look is fixed: every caller gets the Bar layers.
    const auto layers = layersFor (Profile::Bar, size, WidgetPaint::glowAmount(), strength);
    glow.sigma0 = sigmaFor (layers[0].radius, scale);
    glow.alpha0 = layers[0].opacity;
    glow.sigma1 = sigmaFor (layers[1].radius, scale);
    glow.alpha1 = layers[1].opacity;
    glow.sigma2 = sigmaFor (layers[2].radius, scale);
    glow.alpha2 = layers[2].opacity;
    glow.feather = (float) feather * scale;
    return glow;
}
} // namespace Bloom
