#pragma once

#include "look/glow/Bloom.h"
#include "look/glow/DropShadowSet.h"

#include <functional>
#include <memory>
#include <vector>

namespace GpuFx
{
class GlowRenderer;
class Switchboard;
} // namespace GpuFx

namespace Bloom
{
/** The glow of one element of a widget (a lit key, a cell, a bar or a curve): three blurred
    layers of its path, filled or stroked, in a colour, size and strength, drawn into the
    caller's graphics; the caller draws the shape itself over it.

    Nothing is drawn while the effective glow switch (`WidgetPaint::glowOn`) is off. With an
    `area`, the glow is rendered into a kept image of that area, faded over `feather` pixels at
    its border and coloured by an installed `EmitterTint`; that image is drawn again, without
    rendering, while nothing that shapes it changed, so a steady glow costs one image draw.
    Without an area (or with an area but neither feather nor tint at a fractional pixel scale)
    the drop-shadow set draws straight into the caller (its own kept image makes that one draw as
    well). [[ message_thread ]]
*/
class Halo
{
public:
    explicit Halo (Profile profile);
    ~Halo();

    /** The glow around the filled path. */
    void render (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float strength);

    /** The glow around the path stroked with `stroke`, at strength 1. */
    void render (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, const juce::PathStrokeType& stroke);

    juce::Rectangle<int> area; // logical region the glow is rendered into; empty: draw directly
    int feather = 0;           // logical pixels of fade to transparent at the area's border

    Profile getProfile() const noexcept { return profile; }
    bool hasTint() const noexcept { return tint != nullptr; }

    /** Colours the glow by position; `key` must change whenever the function's colours do, as
        the kept image is drawn again while it holds. A null function removes the tint. */
    void setTint (std::function<juce::Colour (juce::Point<float>)> function, juce::uint64 key);

    /** How often the kept image was rendered anew (a cache miss). */
    int scratchRenders() const noexcept { return scratchCount; }

    const DropShadowSet& shadowSet() const noexcept { return shadow; }

    /** How often the device rendered a new glow image (a cache miss on the device path). */
    int gpuRenders() const noexcept { return gpuCount; }

    /** The GPU-effects switchboard it asks and renders through; tests give their own. */
    GpuFx::Switchboard* gpu;

    /** Largest side of the kept image in device pixels. */
    static constexpr int kMaxScratchSide = 8192;

private:
    void renderAny (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float strength, const juce::PathStrokeType* stroke);
    void apply (juce::Colour colour, float size, float strength);
    void draw (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke);
    bool renderGpu (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float strength, const juce::PathStrokeType* stroke);
    void compareDump (const juce::Path& path, juce::Colour colour, float size, const juce::PathStrokeType* stroke, juce::Rectangle<int> region, float scale, int pw, int ph);
    void featherEdges (float scale);
    void tintScratch (float scale);
    void blitScratch (juce::Graphics& g, float scale);

    Profile profile;
    juce::Image scratch;
    juce::Rectangle<int> scratchUsed; // the kept image is transparent outside this
    std::function<juce::Colour (juce::Point<float>)> tint;
    std::vector<juce::Colour> tintGrid; // the tint at a grid of device pixels, kept for its memory
    juce::uint64 tintKey = 0;
    juce::uint64 scratchKey = 0;
    float strength = 1.0f;
    juce::Colour appliedColour;
    float appliedSize = 0.0f;
    DropShadowSet shadow;
    int scratchCount = 0;
    std::unique_ptr<GpuFx::GlowRenderer> glowRenderer;
    juce::Image gpuImage;
    juce::uint64 gpuKey = 0;
    int gpuCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Halo)
};
} // namespace Bloom
