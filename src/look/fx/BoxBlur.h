#pragma once

#include "look/fx/TwoPassBlur.h"

#include <array>
#include <vector>

/** A Gaussian blur made of three box blurs in each direction, whose cost per pixel does not grow
    with the sigma: the software device's blur for the wide glows of effects, where summing every
    tap of the Gaussian misses the frame. Pixels outside the source read as 0, as in the Gaussian.

    Three boxes of odd widths chosen so that their variances add up to the sigma's square stay
    within a few levels of the Gaussian (see the device's tests); below `kMinSigma` a box is too
    coarse and the device sums the Gaussian instead.
    [[ message_thread ]]
*/
class BoxBlur final : public TwoPassBlur
{
public:
    /** Sigmas below this are summed tap by tap: three narrow boxes stray too far from the
        Gaussian there, and its few taps are cheap. */
    static constexpr float kMinSigma = 4.0f;

    explicit BoxBlur (float sigma);

    float sigma() const override { return sig; }

    /** The three box radii for a sigma: widths 2r + 1 whose box variances add up nearest to
        sigma squared. */
    static std::array<int, 3> radiiFor (float sigma);

private:
    void blurRows (const juce::Image::BitmapData& in) override;
    void blurColumns (const juce::Image::BitmapData& out) override;

    float sig;
    std::array<int, 3> radii;
    int margin;  // how far the three boxes together carry light: the sum of the radii
    float scale; // 1 / the product of the three widths: the boxes sum, this makes them average, in each direction
    std::vector<float> plane, lineA, lineB, stripA, stripB;
    std::vector<juce::uint8> rowLit;
    int litFrom = 0, litTo = 0; // the pixel columns any row's light reaches
};
