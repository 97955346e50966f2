#pragma once

#include "widgets/timeline/PianoRollWidget.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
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
    only when the roll's size changes.

    The live trail moves every bar that keeps its shape by the same distance, so over a kept
    backdrop the glow and the picture are kept from paint to paint: moved by whole rows, with
    only the rows where a bar came, went or changed laid anew, and composited again only there
    and where the backdrop's rows differ (its corners and edge line). [[ message_thread ]]
*/
class RollGlow
{
public:
    RollGlow() = default;

    /** The live trail's motion, for a glow kept from paint to paint: the trail's clock in
        device rows (at each step every bar that keeps its shape moves one row away from the
        edge), the rows that clock counts a second, which way the bars move, and the
        generation of the picture under the glow. */
    struct Scroll
    {
        juce::int64 row = 0;
        double rowsPerSecond = 0.0;
        bool down = true;
        int underGeneration = 0;
    };

    /** Draws the glow of `drawn` (bars at or below `kMinAlpha` cast none) at radius `radius`
        into g, over a roll of `size` logical pixels. Given `under` (a picture of `deviceSize`
        at the context's whole-number scale), the glow is laid over it and both are drawn as
        one image, also when nothing glows. Given also the trail's `scroll`, the glow and the
        picture are kept: the next paint moves them by the rows the clock moved and lays anew
        only the rows where a bar came, went or changed: the pixels a whole lay gives, but for
        a step or a few where a bar's edge falls on the edge of a pixel within a float's last
        bits, which may round either way. */
    void render (juce::Graphics& g, const std::vector<PianoRollWidget::Drawn>& drawn, float radius, juce::Point<int> size, const juce::Image* under = nullptr, std::optional<Scroll> scroll = std::nullopt);

    /** The kept image's size for a roll of `size` logical pixels at `scale`. */
    static juce::Point<int> deviceSize (juce::Point<int> size, float scale);

    /** The device rows the last render laid: all of them, or those a kept glow laid anew. */
    int rowsLaid() const noexcept { return laidRows; }

    /** Bars faded this far (alpha / 255) cast no glow. */
    static constexpr float kMinAlpha = 0.08f;

    /** Long bars keep at most this many insides unglowed per colour group. */
    static constexpr int kMaxExclusions = 24;

    /** Largest side of the kept image in device pixels. */
    static constexpr int kMaxSide = 8192;

private:
    using Drawn = PianoRollWidget::Drawn;

    /** A bar's place, size and colour, to 1/64 px, and where it stands in its list. */
    struct Print
    {
        std::array<juce::int64, 6> fields;
        size_t index = 0;
        bool operator<(const Print& other) const { return fields < other.fields; }
    };

    void layRows (juce::Range<int> rows, PianoRollWidget::GlowLayers layers, float scale, float radius);
    void fillGroup (const std::vector<const Drawn*>& group, float scale, float radius, juce::Range<int> rows);
    void clearExclusions (const std::vector<const Drawn*>& group, float scale, float radius, juce::Range<int> rows);
    void layGroup (const std::vector<const Drawn*>& group, juce::Colour colour, float scale, float radius, juce::Range<int> rows);
    juce::Rectangle<int> box (const Drawn& d, float scale, float radius, juce::Range<int> rows) const;
    juce::Rectangle<int> rowsOf (juce::Range<int> rows) const;
    void clearRows (std::vector<std::uint8_t>& plane, juce::Rectangle<int> area) const;

    juce::uint64 keyOf (const Scroll& scroll, float scale, float radius) const;
    bool groupsAsKept (float radius) const;
    void scrollKept (int rows, bool down);
    /** Marks the rows whose glow changed beyond the move by `movedBy` logical px: those of
        every bar not drawn alike in the last paint, there and here, and the rows that came in. */
    void markChangedRows (const std::vector<Drawn>& drawn, float movedBy, float scale, float radius);
    static juce::Range<int> uniformRowsOf (const juce::Image& under);
    void compositeRow (const juce::Image& under, int y);
    void blendOver (juce::uint32* pixels, size_t at, int n) const;

    void interleaveUsed (bool overUnder);
    void copyUnder (const juce::Image& under);

    juce::Image image;
    juce::Rectangle<int> used;                       // what the groups laid; the planes are 0 outside it
    int stride = 0;                                  // pixels a row of the buffers below holds
    std::vector<std::uint8_t> level;                 // the group's glow strength per device pixel, 0 between groups
    std::vector<std::uint8_t> ramp;                  // glow strength by distance from a bar, in kStepsPerPixel steps
    float rampStart = 0.0f;                          // the distance (device px) of ramp[0]
    std::vector<float> across;                       // a bar's squared distance beyond its straight sides, by column
    std::vector<int> steps;                          // one row's ramp indices
    std::vector<std::uint8_t> beside;                // a bar's strengths on the rows beside its straight sides
    std::array<std::vector<std::uint8_t>, 4> planes; // the laid glow, premultiplied: alpha, red, green, blue

    std::map<juce::uint32, std::vector<const Drawn*>> groups; // this paint's bars by colour, in laying order
    std::vector<const Drawn*> inRows;                         // a group's bars that reach the rows being laid

    // The kept glow: the image holds the picture with it, the planes the glow alone.
    bool kept = false;
    juce::uint64 keptKey = 0; // everything but the bars that shapes it
    juce::int64 keptRow = 0;  // the trail's clock when it was laid
    std::vector<Drawn> keptDrawn;
    std::vector<std::pair<juce::uint32, juce::uint32>> keptColours; // per group: its key and first colour
    juce::Range<int> uniformRows;                                   // rows of the picture under it that are all alike
    std::vector<std::uint8_t> dirtyRows;                            // per row: laid anew this paint
    std::vector<Print> before, after;                               // kept for their memory
    int laidRows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollGlow)
};
