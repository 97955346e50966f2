#pragma once

#include "look/fx/BloomBasics.h"
#include "look/fx/LayerGlow.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The soft light that lit shapes throw: glow looks, their layer parameters and the path hash
    the glow caches key on. `Bloom::Halo` (Halo.h) renders a glow; `Bloom::EmitterTint`
    (EmitterTint.h) colours one by position. [[ message_thread ]] everything here.
*/
namespace Bloom
{
/** The six glow looks. Layer 0 is the widest and faintest, layer 2 the tightest and brightest. */
enum class Profile : int
{
    Key = 0,
    Node = 1,
    Pill = 2,
    Cell = 3,
    Beat = 4,
    Bar = 5
};

/** A profile's radius and opacity factors for its three layers. */
struct ProfileFactors
{
    std::array<float, 3> radius;
    std::array<float, 3> opacity;
};

/** The factors of a profile; a value outside the enumeration gets a neutral look. */
ProfileFactors factorsOf (Profile profile);

/** The profile's name in comparison dumps: "Bloom.render.Key" … "Bloom.render.?". */
const char* labelOf (Profile profile);

/** Rounds to the nearest integer, drops an odd result to the even number below it and turns
    anything below 2 into 1, so blur radii step in even pixels (7.4 → 6, 1.6 → 2, 1.4 → 1). */
int evenRadius (float value);

/** One layer of a glow in logical pixels: its blur radius and its opacity 0..1. */
struct LayerParams
{
    int radius = 1;
    float opacity = 0.0f;
};

/** The three layers of a profile for a glow of `size` at glow amount `glowAmount` and
    `strength`: radius_i = evenRadius (rf_i × size × glowAmount), opacity_i = of_i × glowAmount ×
    strength clamped to 0..1. */
std::array<LayerParams, 3> layersFor (Profile profile, float size, float glowAmount, float strength);

/** The blur sigma in device pixels of a layer radius at a pixel scale: (radius × scale + 1) × 0.44. */
float sigmaFor (int radius, float scale);

/** Combines a value into a hash: h ^ (v + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2)). */
juce::uint64 hashCombine (juce::uint64 h, juce::uint64 v) noexcept;

/** A value quantised to 1/steps, as the integer nearest to value × steps. */
juce::uint64 quantised (float value, float steps) noexcept;

/** A point quantised to 1/8 px and packed as (x × 8) << 32 plus the low 32 bits of (y × 8). */
juce::uint64 packPoint (float x, float y) noexcept;

/** A hash of a path's elements and their points; equal paths give equal hashes. */
juce::uint64 pathHash (const juce::Path& path);

/** The layers of the fixed meter look (the `Bar` row whatever profile is passed) for the GPU
    meter and dot renderers, in device pixels at `scale`; all zero when strength or size is 0 or
    less or the effective glow switch is off. */
GpuFx::LayerGlow layerGlow (Profile profile, float size, float scale, float strength, int feather);
} // namespace Bloom
