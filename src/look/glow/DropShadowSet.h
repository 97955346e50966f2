#pragma once

#include "look/glow/BlurMaskCache.h"
#include "look/glow/MaskBlur.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** Three blurred copies of a shape, each in its own colour, laid over each other (layer 0 first,
    source over): the CPU renderer of a glow.

    The shape is filled once for all three layers; wide layers blur on a shrunk mask
    (`MaskBlur::Detail::reduced`). `render` takes its masks from a `BlurMaskCache` keyed by the
    shape's hash, the layer radius and the pixel scale, so a colour change alone never blurs
    again. `layInto` does the same until its shapes have missed the cache `kChurnStreak` times in
    a row (a trace or a level that changes every frame); from then on it keeps only its last
    masks and reuses their memory, so such a glow neither churns memory nor pushes steady glows
    out of the cache, and it takes from the cache again once a shape is found there. The three layers
    are laid in one pass into one image that is kept while the masks and colours stay the same:
    a steady glow costs a single image draw. Offsets and spreads are always 0.
    [[ message_thread ]]
*/
class DropShadowSet
{
public:
    struct Layer
    {
        juce::Colour colour { juce::Colours::transparentBlack };
        int radius = 1; // logical pixels; the blur sigma is (radius × scale + 1) × 0.44 device px
    };

    explicit DropShadowSet (BlurMaskCache& cache = BlurMaskCache::shared());

    std::array<Layer, 3> layers;

    /** Draws the glow of the filled path, or of the path stroked with `stroke`, into g. Paths
        without segments and layers that are fully transparent draw nothing. */
    void render (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke = nullptr);

    /** Writes the layers straight into `target`, whose pixel (0, 0) is the device pixel `origin`
        (the path's coordinates times `scale`), clipped to it and without the kept image: for a
        caller that keeps its own image of the result. The pixels the glow reaches are replaced,
        not blended, so `target` must be transparent there (a cleared image); it then holds the
        pixels that render() gives at that offset. Returns the pixels of `target` it may have
        changed; empty when none. */
    juce::Rectangle<int> layInto (juce::Image& target, juce::Point<int> origin, float scale, const juce::Path& path, const juce::PathStrokeType* stroke = nullptr);

    /** How often the coloured image had to be built (a miss of the kept image). */
    int compositesBuilt() const noexcept { return compositeCount; }

    /** Calls of `layInto` in a row that blurred a shape the cache did not hold, after which its
        masks are no longer put in the cache: more than a beat bar's or a keyboard's shapes that
        come round again, far fewer than a second of frames. */
    static constexpr int kChurnStreak = 32;

    /** Largest mask side in device pixels; larger shapes are limited to what the clip shows. */
    static constexpr int kMaxSide = 8192;

private:
    /** Where blurred masks are kept between paints. */
    enum class Keep
    {
        shared, // in the cache: steady glows of many shapes blur once
        own     // the last masks only, their memory reused: for shapes that change every paint
    };

    /** The layers' masks and the key of their colours; returns the device pixels they cover. */
    juce::Rectangle<int> gatherMasks (const juce::Path& path, const juce::PathStrokeType* stroke, float scale, Keep keep, std::array<BlurMaskCache::Mask, 3>& masks, juce::uint64& key);

    /** Writes the masks' layers, laid over each other (layer 0 first, source over), into
        `region` of `target`, whose pixel (0, 0) is the device pixel `origin`: every pixel a layer
        reaches is replaced. */
    void layLayers (juce::Image& target, juce::Point<int> origin, juce::Rectangle<int> region, const std::array<BlurMaskCache::Mask, 3>& masks);

    BlurMaskCache& cache;
    std::array<BlurMaskCache::Mask, 3> own; // the last masks laid into a caller's image
    std::array<juce::uint64, 3> ownKeys {};
    int missStreak = 0;                                     // calls in a row that blurred an uncached shape
    juce::Image raster;                                     // the shape filled, kept for its memory
    MaskBlur::Workspace workspace;                          // kept, so blurring allocates only when masks grow
    std::vector<juce::uint8> strengths;                     // one row of each layer's mask, 0 beyond it
    std::array<std::array<juce::PixelARGB, 256>, 3> levels; // each layer's colour at every mask level
    juce::Image composite;
    juce::Point<int> compositeOrigin;
    juce::uint64 compositeKey = 0;
    int compositeCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropShadowSet)
};
