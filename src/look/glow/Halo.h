#pragma once

#include "look/glow/Bloom.h"
#include "look/glow/ColumnGlow.h"
#include "look/glow/DoubledImage.h"
#include "look/glow/DropShadowSet.h"
#include "look/glow/RectangleGlow.h"
#include "look/glow/SegmentGlow.h"

#include <array>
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

    /** The glow around filled rectangles that do not overlap, as `render` draws it around a path
        of them; in an area on whole device pixels it is worked out (`RectangleGlow`) rather than
        blurred, so bars that move every frame cost little. */
    void renderRectangles (juce::Graphics& g, const std::vector<juce::Rectangle<float>>& rects, juce::Colour colour, float size, float strength);

    /** The glow around straight strokes `width` wide with flat ends, as `render` draws it around
        the path of the segments stroked so; in an area on whole device pixels it is worked out
        (`SegmentGlow`) rather than blurred, so a polygon that changes with every chord costs
        little. */
    void renderSegments (juce::Graphics& g, const std::vector<juce::Line<float>>& segments, juce::Colour colour, float size, float width);

    /** The glow around a shape of one vertical span per column of the kept image (`columns` in
        pixels at `layScale (g)`), as `render` draws it around the stroked or filled shape, worked
        out (`ColumnGlow`) into the kept image of the area, so a trace that changes every frame
        costs little. Returns false, drawing nothing, where it is not worked out (no area, the
        device draws, a scale between whole device pixels): the caller renders the shape's path. */
    bool renderColumns (juce::Graphics& g, const std::vector<ColumnGlow::Column>& columns, juce::Colour colour, float size, float strength);

    /** A filled shape that lies across columns 0 .. `columns` - 1 (logical x) and moves left by
        whole columns from paint to paint, as a history that scrolls does. */
    struct ScrollingShape
    {
        int columns = 0;
        int scrolled = -1;    // columns it moved since the last paint; below 0 when not known
        juce::uint64 key = 0; // everything else that shapes it (heights, lanes): a change lays it anew
        /** Builds into the path (cleared) the shape between columns `from` and `to`, both included:
            the same outline as the whole shape there. */
        std::function<void (juce::Path& into, int from, int to)> pathOf;
    };

    /** The glow around the filled shape, as `render` draws it around `pathOf (0, columns - 1)`. In
        an area on whole device pixels the kept glow moves with the shape and only the columns
        that came in (and those the border cut) are blurred anew; feather and tint are laid on
        afterwards, every paint. */
    void renderScrolling (juce::Graphics& g, const ScrollingShape& shape, juce::Colour colour, float size, float strength);

    juce::Rectangle<int> area; // logical region the glow is rendered into; empty: draw directly
    int feather = 0;           // logical pixels of fade to transparent at the area's border

    /** How finely `renderColumns` and `renderScrolling` lay the kept image. */
    enum class Resolution
    {
        device,        // a kept pixel per device pixel
        halfAtScaleTwo // at pixel scale 2 a kept pixel per 2 × 2 device pixels, expanded bilinearly
                       // as it is drawn: a soft glow for a quarter of the pixels laid, feathered
                       // and tinted, within a few 8-bit steps of the device's
    };
    Resolution resolution = Resolution::device;

    /** The pixel scale the kept image of `renderColumns` and `renderScrolling` is laid at for g:
        the device's, or 1 at scale 2 at half resolution. */
    float layScale (juce::Graphics& g) const;

    Profile getProfile() const noexcept { return profile; }
    bool hasTint() const noexcept { return tint != nullptr; }

    /** Where a tint's colours change. */
    enum class TintVaries
    {
        anywhere,    // asked at a grid of points and blended between them
        byHeightOnly // asked once per device row (x is the area's left) and kept while its key holds
    };

    /** Colours the glow by position; `key` must change whenever the function's colours do, as
        the kept image is drawn again while it holds. A null function removes the tint. */
    void setTint (std::function<juce::Colour (juce::Point<float>)> function, juce::uint64 key, TintVaries varies = TintVaries::anywhere);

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
    /** The applied layers as worked-out glows take them: sigmas in pixels at `layAt` of a glow
        shown at `scale`; laid coarser than shown, narrower by what the expansion adds. */
    std::array<RectangleGlow::Layer, 3> workedLayers (float scale, float layAt) const;
    float layScaleAt (float scale) const noexcept;
    void draw (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType* stroke);
    /** Draws the kept image of the area, laid anew at `layAt` by `lay` (into the cleared image;
        returns the pixels it may have set) when the shape's key or anything else that shapes it
        changed. */
    template <typename Lay>
    void drawKept (juce::Graphics& g, juce::uint64 shapeKey, float scale, float layAt, Lay&& lay);
    bool renderGpu (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size, float strength, const juce::PathStrokeType* stroke);
    void compareDump (const juce::Path& path, juce::Colour colour, float size, const juce::PathStrokeType* stroke, juce::Rectangle<int> region, float scale, int pw, int ph);
    bool layScrolled (const ScrollingShape& shape, float scale);
    /** Feathers and tints the freshly laid kept image (at `layAt`), expands it where that is
        coarser than `scale`, keeps its key and draws it. */
    void finishScratch (juce::Graphics& g, float scale, float layAt, juce::uint64 key);
    void featherEdges (float scale);
    void tintScratch (float scale);
    void tintScratchByRow (float scale);
    /** The tint by height of each of the kept image's `H` device rows, as `tintRows` holds it. */
    const std::vector<std::array<juce::uint32, 2>>& rowTints (float scale, int H);
    /** Colours row `y` of the kept image by alpha: pixel x takes `colours[x]`. */
    void layTint (const juce::Image::BitmapData& data, int y, const std::array<juce::uint32, 2>* colours);
    void blitScratch (juce::Graphics& g, float scale);

    Profile profile;
    juce::Image scratch;
    juce::Rectangle<int> scratchUsed;               // the kept image is transparent outside this
    DoubledImage doubled;                           // the kept image expanded, when laid at half resolution
    juce::Rectangle<int> doubledUsed;               // the expansion is transparent outside this
    bool scratchHalved = false;                     // the kept image is drawn through its expansion
    bool doubledStale = false;                      // the expansion and its shown parts are not yet of the kept image
    std::vector<juce::Rectangle<int>> scratchParts; // the drawn image is transparent outside these (`ImagePart::findShown`)
    std::function<juce::Colour (juce::Point<float>)> tint;
    std::vector<juce::Colour> tintGrid; // the tint at a grid of device pixels, kept for its memory
    juce::uint64 tintKey = 0;
    TintVaries tintVaries = TintVaries::anywhere;
    std::vector<std::array<juce::uint32, 2>> tintRows; // per device row: red and blue as 0x00RR00BB, green as 0x000000GG
    juce::uint64 tintRowsKey = 0;
    bool tintLaid = false;                             // the image was laid in its tint's colours already
    std::vector<std::array<juce::uint32, 2>> tintLine; // a row of the grid's blend, laid out as `tintRows`
    juce::uint64 scratchKey = 0;
    float strength = 1.0f;
    juce::Colour appliedColour;
    float appliedSize = 0.0f;
    DropShadowSet shadow;
    RectangleGlow rectangleGlow;
    juce::Path rectanglePath;                        // the rectangles as a path, for the key and the other routes
    std::vector<juce::Rectangle<float>> deviceRects; // kept for its memory
    ColumnGlow columnGlow;
    SegmentGlow segmentGlow;
    juce::Path segmentPath;                        // the segments as a path, for the key and the other routes
    std::vector<juce::Line<float>> deviceSegments; // kept for its memory
    std::vector<ColumnGlow::Column> areaColumns;   // the columns from the area's corner, kept for its memory
    juce::Image unshaped;                          // a scrolling glow before feather and tint
    juce::uint64 unshapedKey = 0;
    juce::Rectangle<int> unshapedUsed; // transparent outside this
    juce::Image strip;                 // the columns of it laid anew
    juce::Path part;                   // the shape of those columns
    int scratchCount = 0;
    std::unique_ptr<GpuFx::GlowRenderer> glowRenderer;
    juce::Image gpuImage;
    juce::uint64 gpuKey = 0;
    int gpuCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Halo)
};
} // namespace Bloom
