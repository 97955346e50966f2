#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Bloom
{
class Halo;

/** Colours a halo's glow by position from coloured rectangles and segments, so one glow can
    carry several colours (the lit cells of a chord, each in its own colour).

    A tint whose emitters all share one RGB colour is no tint: `applyTo` removes any tint from the
    halo, and the caller renders with 0xFF000000 | `firstColour` instead. [[ message_thread ]]
*/
class EmitterTint
{
public:
    /** Only the first this many emitters colour the glow. */
    static constexpr size_t kMaxEmitters = 64;

    struct Emitter
    {
        juce::Rectangle<float> rect; // non-empty for a rectangle emitter
        juce::Point<float> a, b;     // a segment's ends; a rectangle's centre twice
        juce::Colour colourA, colourB;
        float width = 0.0f; // a segment's half-thickness
    };

    /** `reach` is the falloff length (at least 1); callers pass the size they render with. */
    explicit EmitterTint (float reach);

    void addRect (juce::Rectangle<float> r, juce::Colour c);
    void addSegment (juce::Point<float> a, juce::Point<float> b, juce::Colour colourA, juce::Colour colourB, float width);

    /** Installs the tint in the halo when its colours are mixed; otherwise removes any tint the
        halo had. */
    void applyTo (Halo& halo) const;

    /** The tint's opaque colour at a point, over the first `kMaxEmitters` emitters: each
        weighs exp (−(d − dmin) / (0.15 × reach)) with d its distance to the point. */
    static juce::Colour colourAt (const std::vector<Emitter>& emitters, float reach, juce::Point<float> p);

    float reach;
    std::vector<Emitter> emitters;
    juce::uint64 key = 0x14650fb0739d0383ull; // identifies the emitters and colours added
    bool mixed = false;                       // at least two different RGB colours were added
    bool hasColour = false;                   // at least one colour was added
    juce::uint32 firstColour = 0;             // RGB of the first colour added

private:
    void note (juce::Colour c);
    void mix (juce::uint64 value);
};
} // namespace Bloom
