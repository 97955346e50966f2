#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace Fx
{
/** Filled anti-aliased circles drawn by stamping cached alpha masks instead of filling a path
    each time: much cheaper in the software renderer when hundreds of circles are drawn a frame.

    A mask is kept per quantised radius and quantised sub-pixel phase of the centre, and drawn
    with the current colour at a whole-pixel offset (a scaled or fractional draw would resample,
    which costs more than the path fill). Its coverage is kept once per channel, so a stamp
    blends each row as one run of bytes the compiler turns into vector code. The cache is
    bounded: it is emptied when it would pass kMaxMasks masks or kMaxBytes bytes.
    [[ message_thread ]]
*/
class CircleStamps
{
public:
    /** Steps per pixel of the radius and of the centre's sub-pixel phase. */
    static constexpr int kStepsPerPixel = 4;
    static constexpr int kMaxMasks = 4096;
    static constexpr std::size_t kMaxBytes = 16u << 20;
    /** Larger circles are few and cheap to fill directly; their masks would be costly to keep. */
    static constexpr float kMaxRadius = 96.0f;

    /** Blends the circle of centre (x, y) and `radius` in `colour` over an ARGB image whose
        top-left pixel is at `origin`; pixels outside the image are skipped. */
    void fill (juce::Image::BitmapData& dest, juce::Point<int> origin, float x, float y, float radius, juce::Colour colour);

    int maskCount() const { return (int) masks.size(); }
    std::size_t maskBytes() const { return bytes; }

    /** The quantised radius whose mask draws a circle of this radius. */
    static float quantisedRadius (float radius);

private:
    /** A circle's coverage, each pixel's byte repeated for its four channels, `side` pixels
        square, and per row the pixels it covers at all: the rest of the square is left alone. */
    struct Mask
    {
        int side = 0;
        std::vector<juce::uint8> coverage;
        std::vector<juce::Range<int>> rows;
    };

    const Mask& maskFor (int radiusKey, int phaseX, int phaseY);

    std::map<int, Mask> masks;
    std::size_t bytes = 0;
    std::vector<juce::uint8> colourRow; // the stamp's colour repeated along a mask row, in pixel byte order
};
} // namespace Fx
