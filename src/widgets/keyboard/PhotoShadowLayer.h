#pragma once

#include "look/glow/MaskBlur.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A shadow layer of the grand drawn on the processor: the blurred union of a set of rectangles,
    in black at one alpha, in physical pixels.

    The image, its mask and the rectangles it shows are kept between updates. When rectangles come
    or go (a key pressed or released), only the columns their blur reaches are drawn again;
    everything else of the image stays as it is, and a new layer blurs only around its shapes. The pixels are the same as
    those of drawing the whole layer anew: each column is blurred from a mask that reaches as far
    around it as the blur looks. [[ message_thread ]] everything here.
*/
class PhotoShadowLayer
{
public:
    /** What the whole image depends on besides the rectangles. */
    struct Look
    {
        int width = 0, height = 0; // image size, physical pixels
        float scale = 1.0f;        // physical pixels per component pixel
        int radius = 1;            // blur radius, component pixels
        int offsetY = 0;           // how far the shadow falls below its shape, component pixels
        juce::uint8 alpha = 0;     // the shadow's opacity where the shape is solid

        bool operator== (const Look&) const = default;
    };

    /** Brings the image up to `shapes` (component pixels) in `look` and returns it. */
    const juce::Image& update (const std::vector<juce::Rectangle<float>>& shapes, const Look& look);

    /** Frees the image and mask; the next update draws the whole layer. */
    void reset();

    const juce::Image& image() const noexcept { return layer; }

    /** The part of the image that can hold shadow, in physical pixels: beyond it the image is
        clear, so a painter may leave it out. */
    juce::Rectangle<int> content() const noexcept { return contentArea; }

    /** Columns of the image the last update blurred again (0 when nothing changed). */
    int columnsDrawn() const noexcept { return drawnColumns; }

private:
    void drawColumns (int from, int to);

    Look current;
    std::vector<juce::Rectangle<float>> shown;
    juce::Image layer;   // ARGB, premultiplied black
    juce::Image scratch; // single channel, the image grown by the blur's reach on every side
    MaskBlur::Workspace blur;
    int reach = 0;
    float sigma = 0.0f;
    int drawnColumns = 0;
    juce::Rectangle<int> contentArea;
};
