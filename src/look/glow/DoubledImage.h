#pragma once

#include "look/fx/SoftwareTarget.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A kept ARGB image twice the width and height of a half-resolution one, each of its pixels
    blended bilinearly from the four nearest half-resolution pixels (9, 3, 3 and 1 sixteenths,
    premultiplied channels rounded to the nearest step): a soft picture worked out at a quarter
    of the pixels and drawn at the device's. Beyond the half image's border its edge pixels
    hold; outside the part of it that is used, nothing does. Onto the software renderer's pixels
    the expansion is blended row by row as it is worked out, without the kept image. Keeps its
    image and rows from call to call, so an expansion of an unchanged size allocates nothing.
    [[ any_thread ]] (touches only its own image and buffers, and a target it is given)
*/
class DoubledImage
{
public:
    /** Expands the pixels of `used` in `half` (an ARGB image, read as transparent outside
        `used`) into the kept image, sized twice `half` and transparent elsewhere. Returns the
        part of the kept image that may hold pixels now: `used` doubled and one pixel wider each
        way, cut to the image. */
    juce::Rectangle<int> expand (const juce::Image& half, juce::Rectangle<int> used);

    /** Blends the expansion of the pixels of `used` in `half` (read as `expand` reads them)
        over `target` with its top-left at the device pixel `origin`, to the bit as the renderer
        draws the kept image there; one pass, without the kept image, which it leaves as it is. */
    void blendOnto (const SoftwareTarget& target, juce::Point<int> origin, const juce::Image& half, juce::Rectangle<int> used);

    const juce::Image& image() const noexcept { return doubled; }

private:
    /** Half row y (limited to the image) of the used columns and one more each side into `into`,
        a pixel a word: transparent outside `used`, the edge pixel repeated beyond the image. */
    void padRow (const juce::Image::BitmapData& half, juce::Rectangle<int> used, int y, std::vector<juce::uint32>& into) const;
    /** The padded half row `row` blended down with `side` into `down`. */
    void blendDown (const std::vector<juce::uint32>& side);
    /** One row of the expansion from a half row blended down (`down`): its pixels from `from`
        to `to` into `out` (pixel `from` first), half column i - 1 + `usedX` at the blend's
        pixel i. */
    void layRow (juce::uint32* out, int from, int to, int usedX);
    /** Goes down the expansion's rows of `part` in order, calling `expandRow (y)` once row y is
        blended down, for a row of the expansion to be laid or blended. */
    template <typename Row>
    void layRows (const juce::Image& half, juce::Rectangle<int> used, juce::Rectangle<int> part, Row&& expandRow);

    juce::Image doubled;
    juce::Rectangle<int> written;                // where the kept image may hold pixels
    std::vector<juce::uint32> above, row, below; // padded half rows
    std::vector<juce::uint16> down;              // a half row × 3 plus the row above or below, by channel
    std::vector<juce::uint32> line;              // a row of the expansion on its way to a target
};
