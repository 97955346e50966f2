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
    antialias it. Over a bar's straight middle that distance depends on the row alone, so only
    the columns beside it pay for a square root. Groups are laid over each other in the roll's
    order into kept channel planes, one byte a pixel each, so laying runs in vector code; the
    planes are interleaved into the kept image once at the end. Image and planes are made anew
    only when the roll's size changes. [[ message_thread ]]
*/
class RollGlow
{
public:
    RollGlow() = default;

    /** Draws the glow of `drawn` (bars at or below `kMinAlpha` cast none) at radius `radius`
        into g, over a roll of `size` logical pixels. Given `under` (a picture of `deviceSize`
        at the context's whole-number scale), the glow is laid over it and both are drawn as
        one image, also when nothing glows. */
    void render (juce::Graphics& g, const std::vector<PianoRollWidget::Drawn>& drawn, float radius, juce::Point<int> size, const juce::Image* under = nullptr);

    /** The kept image's size for a roll of `size` logical pixels at `scale`. */
    static juce::Point<int> deviceSize (juce::Point<int> size, float scale);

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

    void interleaveUsed (bool overUnder);
    void copyUnder (const juce::Image& under);

    juce::Image image;
    juce::Rectangle<int> used;                       // what the groups laid this paint; the planes are 0 outside it
    int stride = 0;                                  // pixels a row of the buffers below holds
    std::vector<std::uint8_t> level;                 // the group's glow strength per device pixel, 0 between groups
    std::vector<std::uint8_t> ramp;                  // glow strength by distance from a bar, in kStepsPerPixel steps
    float rampStart = 0.0f;                          // the distance (device px) of ramp[0]
    std::vector<float> across;                       // a bar's squared distance beyond its straight sides, by column
    std::vector<int> steps;                          // one row's ramp indices
    std::vector<std::uint8_t> beside;                // a bar's strengths on the rows beside its straight sides
    std::array<std::vector<std::uint8_t>, 4> planes; // the laid glow, premultiplied: alpha, red, green, blue

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollGlow)
};
