/*
 * Turns coloured rectangles and segments into a function that gives a halo its colour at each
 * point. Adding an emitter stores it, checks whether its RGB differs from the first one seen and
 * folds it into a running key. Once the emitters are added, applyTo hands the halo that function
 * with the key, by which the halo tells whether its kept image still fits. Emitters added later
 * reach the halo only through another applyTo.
 */
#include "look/glow/EmitterTint.h"

#include "look/glow/Bloom.h"
#include "look/glow/Halo.h"

#include <cmath>

namespace Bloom
{
namespace
{
    constexpr juce::uint64 kFnvPrime = 0x100000001b3ull;
    constexpr float kFalloff = 0.15f; // weights fall by e every 0.15 × reach beyond the nearest emitter

    juce::uint32 rgbOf (juce::Colour c)
    {
        // Alpha is dropped, so colours that differ only in alpha count as one colour and give the
        // same key.
        return c.getARGB() & 0x00FFFFFFu;
    }

} // namespace

EmitterTint::EmitterTint (float r)
    : reach (juce::jmax (r, 1.0f))
{
}

void EmitterTint::mix (juce::uint64 value)
{
    key = (key ^ value) * kFnvPrime;
}

void EmitterTint::note (juce::Colour c)
{
    if (! hasColour)
    {
        hasColour = true;
        firstColour = rgbOf (c);
    }
    else if (rgbOf (c) != firstColour)
    {
        mixed = true;
    }
}

void EmitterTint::addRect (juce::Rectangle<float> r, juce::Colour c)
{
    // A rectangle without area is measured in colourAt as a segment of no length, which makes it a
    // point at this centre.
    emitters.push_back ({ r, r.getCentre(), r.getCentre(), c, c, 0.0f });
    note (c);
    mix (rgbOf (c));
    mix (packPoint (r.getX(), r.getY()));
    mix (packPoint (r.getRight(), r.getBottom()));
}

void EmitterTint::addSegment (juce::Point<float> a, juce::Point<float> b, juce::Colour colourA, juce::Colour colourB, float width)
{
    emitters.push_back ({ {}, a, b, colourA, colourB, width });
    note (colourA);
    note (colourB);
    mix (rgbOf (colourA));
    mix (rgbOf (colourB));
    mix (packPoint (a.x, a.y));
    mix (packPoint (b.x, b.y));
    // Widths count in eighths: 1.5 and 1.55 both add 12 to the key.
    mix ((juce::uint64) (juce::int64) std::llround ((double) width * 8.0));
}

void EmitterTint::applyTo (Halo& halo) const
{
    if (! mixed)
    {
        halo.setTint (nullptr, 0);
        return;
    }

    // The function owns its copy of the emitters, so it stays valid after this object changes or
    // goes.
    std::vector<Emitter> used (emitters.begin(), emitters.begin() + (std::ptrdiff_t) juce::jmin (emitters.size(), kMaxEmitters));
    halo.setTint ([used = std::move (used), r = reach] (juce::Point<float> p)
                  { return colourAt (used, r, p); },
                  key);
}

juce::Colour EmitterTint::colourAt (const std::vector<Emitter>& list, float reach, juce::Point<float> p)
{
    const size_t count = juce::jmin (list.size(), kMaxEmitters);
    if (count == 0)
        return juce::Colours::black;

    float distances[kMaxEmitters];
    juce::Colour colours[kMaxEmitters];
    float dmin = std::numeric_limits<float>::max();
    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = list[i];
        float d = 0.0f;
        if (e.rect.getWidth() > 0.0f && e.rect.getHeight() > 0.0f)
        {
            const float dx = juce::jmax (e.rect.getX() - p.x, 0.0f, p.x - e.rect.getRight());
            const float dy = juce::jmax (e.rect.getY() - p.y, 0.0f, p.y - e.rect.getBottom());
            d = std::sqrt (dx * dx + dy * dy);
            colours[i] = e.colourA;
        }
        else
        {
            const auto ab = e.b - e.a;
            const float len2 = ab.x * ab.x + ab.y * ab.y;
            // The nearest point's place along the segment, 0 at a and 1 at b, also blends the two
            // end colours.
            const float t = len2 > 0.0f ? juce::jlimit (0.0f, 1.0f, ((p - e.a).x * ab.x + (p - e.a).y * ab.y) / len2) : 0.0f;
            d = juce::jmax (0.0f, p.getDistanceFrom (e.a + ab * t) - e.width);
            colours[i] = e.colourA.interpolatedWith (e.colourB, t);
        }
        distances[i] = d;
        dmin = juce::jmin (dmin, d);
    }

    float red = 0.0f, green = 0.0f, blue = 0.0f, total = 0.0f;
    const float falloff = kFalloff * juce::jmax (reach, 1.0f);
    for (size_t i = 0; i < count; ++i)
    {
        // Taking off dmin gives the nearest emitter weight 1, so total cannot reach 0 however far
        // the point is. With reach 20 the falloff is 3: distances 5 and 8 weigh 1 and 0.37, about
        // 73% and 27% of the colour.
        const float w = std::exp (-(distances[i] - dmin) / falloff);
        red += w * colours[i].getFloatRed();
        green += w * colours[i].getFloatGreen();
        blue += w * colours[i].getFloatBlue();
        total += w;
    }
    return juce::Colour (opacityToAlpha (red / total), opacityToAlpha (green / total), opacityToAlpha (blue / total));
}
} // namespace Bloom
