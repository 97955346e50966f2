#pragma once

#include "music/MusicState.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The effects' developer switches and the pure rules of the per-frame driver: stress bursts,
    the demo cycle and headroom. The switches change nothing the user sees unless set.
    [[ message_thread ]] */
struct FxDeveloperSwitches
{
    int stress = 0;      // TONARIUM_FX_STRESS: target particle count; on above 0
    bool bottom = false; // TONARIUM_FX_STRESS_AREA "bottom": stress only in the bottom third
    bool demo = false;   // TONARIUM_FX_DEMO "1": the demo cycle
    int forced = -1;     // TONARIUM_FX_STYLE: forced particle style while the demo runs; -1 none

    /** Reads the variables; the area only once stress is on, the style only once the demo is on. */
    static FxDeveloperSwitches read (const std::function<juce::String (const char*)>& environment);

    /** Particles this frame requests: max(20, stress / 20) while the layer holds fewer than the
        target, else 0. They come in bursts of 20. */
    static int stressRequest (int stress, int particleCount);

    /** The stress area: the layer's bounds, or their bottom third. */
    static juce::Rectangle<int> stressArea (juce::Rectangle<int> layerBounds, bool bottomThird);

    /** The demo's notes at t seconds into its 9.6 s loop, ascending. */
    static std::vector<int> demoNotes (double seconds);

    /** A state made straight from notes: no chord reading, root from the lowest note. */
    static MusicState demoState (const std::vector<int>& notes);

    /** Free pixels above r up to the nearest frame above that covers at least a fifth of its
        width; 0 when such a frame touches or overlaps it. */
    static float headroom (juce::Rectangle<int> r, const std::vector<juce::Rectangle<int>>& others);
};
