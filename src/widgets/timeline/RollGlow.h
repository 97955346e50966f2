#pragma once

#include "widgets/timeline/PianoRollWidget.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

/** The piano roll's glow: per colour group, `count` layers of the group's rounded bars grown by
    i × R / count, each filled at the layer opacity over the last, drawn with one image draw.

    Filling that many paths costs far more than the frame has, so the layers are worked out per
    device pixel instead: a pixel is inside layer i when its distance to the nearest bar of the
    group is at most i × R / count, with a one-pixel ramp for the edge as a path fill would
    antialias it. Groups are laid over each other in the roll's order into a kept image, so
    painting allocates only when the roll grows. [[ message_thread ]]
*/
class RollGlow
{
public:
    RollGlow() = default;

    /** Draws the glow of `drawn` (bars at or below `kMinAlpha` cast none) at radius `radius`
        into g, over a roll of `size` logical pixels. */
    void render (juce::Graphics& g, const std::vector<PianoRollWidget::Drawn>& drawn, float radius, juce::Point<int> size);

    /** Bars faded this far (alpha / 255) cast no glow. */
    static constexpr float kMinAlpha = 0.08f;

    /** Long bars keep at most this many insides unglowed per colour group. */
    static constexpr int kMaxExclusions = 24;

    /** Largest side of the kept image in device pixels. */
    static constexpr int kMaxSide = 8192;

private:
    using Drawn = PianoRollWidget::Drawn;

    void fillGroup (const std::vector<const Drawn*>& group, float scale, float radius);
    void clearExclusions (const std::vector<const Drawn*>& group, float scale, float radius);
    void layGroup (const std::vector<const Drawn*>& group, juce::Colour colour, float scale, float radius);
    juce::Rectangle<int> box (const Drawn& d, float scale, float radius) const;

    juce::Image image;
    juce::Rectangle<int> used;                      // the kept image is transparent outside this
    std::vector<std::uint8_t> level;                // the group's glow strength per device pixel, 0 between groups
    std::vector<std::uint8_t> ramp;                 // glow strength by distance from a bar, in kStepsPerPixel steps
    float rampStart = 0.0f;                         // the distance (device px) of ramp[0]
    std::vector<float> across;                      // a bar's squared distance beyond its straight sides, by column
    std::vector<int> steps;                         // one row's ramp indices
    std::vector<std::uint8_t> beside;               // a bar's strengths on the rows beside its straight sides
    std::vector<std::uint8_t> endRow;               // its strengths on a row past its straight sides
    std::array<juce::uint32, 256> premultiplied {}; // the group's colour at each strength

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollGlow)
};
