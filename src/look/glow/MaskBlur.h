#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** A Gaussian blur of a single-channel mask, in place, with pixels outside the mask reading as 0.

    Small sigmas (below `kBoxFromSigma`) use an exact separable kernel; larger ones three box
    passes of matched widths, whose cost does not grow with the sigma. Both run in 16-bit fixed
    point so the rounding of the passes stays below one step of the 8-bit result. Within
    `kExactTolerance` or `kBoxTolerance` of a straightforward Gaussian of the same sigma (see MaskBlurTest).
    [[ any_thread ]] (touches only the image it is given)
*/
namespace MaskBlur
{
/** Box passes per direction: each more brings the result closer to a Gaussian. */
constexpr int kBoxPasses = 4;

/** From this sigma on the box passes take over from the exact kernel. */
constexpr float kBoxFromSigma = 3.0f;

/** The largest difference, in 8-bit steps, from a straightforward Gaussian blur of the same
    mask: the exact kernel by its rounding and its end at three sigmas, the box passes by their shape (about 3 %
    of full scale at the corners of filled shapes). */
constexpr int kExactTolerance = 2;
constexpr int kBoxTolerance = 8;

/** The same bound for a `Detail::reduced` blur: the shrinking and the bilinear scaling back add
    their own small error to the box passes'. */
constexpr int kReducedTolerance = 10;

/** How finely a blur samples the mask. */
enum class Detail
{
    full,   // every pixel: a crop blurs as the whole mask does wherever the reach allows
    reduced // a wide blur on the mask shrunk 2 or 4 times and scaled back up: for glows
};

/** From this sigma on, in pixels of the shrunk mask, a reduced blur shrinks the mask further.
    A Gaussian that wide keeps nothing finer than the shrink's pixels. */
constexpr float kReduceFromSigma = 1.75f;

/** The shrink factor (1, 2 or 4) a `Detail::reduced` blur of this sigma works at. */
int reductionFor (float sigma);

/** Blurs a `juce::Image::SingleChannel` image in place; other formats and sigma ≤ 0 are left as
    they are. */
void gaussian (juce::Image& mask, float sigma);

/** The buffers a blur works in. A caller that blurs often keeps one, so that blurring allocates
    only when its masks grow. */
struct Workspace
{
    std::vector<juce::uint16> plane, turned, band, spare;
    std::vector<juce::uint32> sums; // the exact kernel's row of sums
    std::vector<int> from;          // a reduced blur's upscaling: the shrunk column left of each pixel
    std::vector<juce::uint16> to;   // and the weight of the one right of it, in 1/256
};

/** The same blur in the caller's buffers. */
void gaussian (juce::Image& mask, float sigma, Workspace& workspace, Detail detail = Detail::full);

/** How far a pixel's value spreads in each direction, in pixels (0 for sigma ≤ 0): outside
    that distance of a change the blurred mask stays as it was. */
int reach (float sigma);

/** The widths (odd) of the box passes whose combined variance is closest to sigma². */
std::array<int, kBoxPasses> boxWidths (float sigma);
} // namespace MaskBlur
