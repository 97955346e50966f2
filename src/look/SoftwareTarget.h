#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The pixels JUCE's software renderer draws into for a graphics context, for painting that
    blends whole rows itself: the renderer blends a translucent fill or an image one pixel at a
    time through a stride it learns at run time, several times slower than a loop that knows its
    pixels are four bytes apart.

    A target exists only where the result is sure to be the renderer's own: the context is the
    software renderer, its clip is a list of rectangles (not a path's or an image's edge table)
    and its transform is a whole-pixel offset with one positive scale for both axes. Anything
    else (another renderer, a rotation, a clip to a path) gives none, and the caller draws
    through the context as before. A target holds until the context's state changes (a clip, a
    transform, a save or a restore); it refers to the renderer's clip and does not keep it.
    [[ message_thread ]]
*/
class SoftwareTarget
{
public:
    /** The target `g` draws into now, or nothing where drawing must go through `g`. */
    static std::optional<SoftwareTarget> of (juce::Graphics& g);

    /** The device pixels of a rectangle in `g`'s coordinates, when all its edges fall on whole
        device pixels; nothing otherwise. */
    std::optional<juce::Rectangle<int>> deviceArea (juce::Rectangle<int> logical) const;

    /** Blends `colour` over the device pixels of `area` inside the clip, to the bit as the
        renderer fills a shape whose edges lie on those of `area`. That includes the renderer's
        one quirk there: an edge at or beyond the right of the clip's bounds is moved in by 1/256
        of a pixel, so the last column is blended at 254/256 of the colour. */
    void fillArea (juce::Rectangle<int> area, juce::Colour colour) const;

    /** The clip's bounds reach as far right with `area` cut out of it: a shape around `area`,
        drawn by the renderer with `area` excluded from the clip, is rasterised as it would be
        without the exclusion (see `fillArea`). */
    bool reachKeptWithout (juce::Rectangle<int> area) const;

    /** Blends `count` premultiplied ARGB pixels over device row `y` from `x` on, where the clip
        lets them show, to the bit as the renderer draws an ARGB image at full opacity on whole
        pixels. */
    void blendRow (int x, int y, const juce::uint32* pixels, int count) const;

    /** The image drawn into: ARGB or RGB (a transparency layer's own image, inside one). */
    const juce::Image& image() const noexcept { return target; }

    /** The clip in device pixels. */
    const juce::RectangleList<int>& clip() const noexcept { return *clipList; }

    /** Where `g`'s origin lies in device pixels, and device pixels per unit of `g`. */
    juce::Point<int> offset() const noexcept { return origin; }
    float scale() const noexcept { return pixelScale; }

private:
    SoftwareTarget (const juce::Image& image, const juce::RectangleList<int>& clip, juce::Point<int> origin, float scale);

    juce::Image target;
    const juce::RectangleList<int>* clipList;
    juce::Point<int> origin;
    float pixelScale;
};
