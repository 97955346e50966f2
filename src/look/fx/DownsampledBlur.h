#pragma once

#include "look/fx/BoxBlur.h"

#include <vector>

/** A wide Gaussian worked out at a half or a quarter of the resolution: the source averaged over
    blocks of `factor` by `factor` pixels, blurred there by three boxes, and drawn back up with
    linear interpolation. A wide glow holds no detail finer than a few pixels, so the picture
    stays within a level or two of the full-resolution blur (see the device's tests) for about a
    quarter or a sixteenth of the work. Rows of the destination no light reaches are cleared
    without being worked out, so a thin lit band costs what the band costs.
    [[ message_thread ]]
*/
class DownsampledBlur final : public GpuFx::BlurKernel
{
public:
    /** From this sigma up the blur runs at half resolution: the boxes there still see about
        `BoxBlur::kMinSigma`. */
    static constexpr float kHalfResolutionSigma = 8.0f;
    /** From this sigma up it runs at a quarter. */
    static constexpr float kQuarterResolutionSigma = 20.0f;

    /** How much smaller a blur of this sigma runs: 1 (full resolution), 2 or 4. */
    static int factorFor (float sigma);

    /** A blur of `sigma` full-resolution pixels run `factor` times smaller (2 or 4). */
    DownsampledBlur (float sigma, int factor);

    float sigma() const override { return sig; }
    bool encode (const juce::Image& source, juce::Image& destination) override;

private:
    void shrink (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int channels);
    void enlarge (const juce::Image::BitmapData& in, juce::Image::BitmapData& out, int channels);
    /** One small ARGB row across to full width through the column taps, in 256ths. */
    void widenPixels (const juce::uint8* row, juce::uint16* wide, int width) const;

    /** One destination coordinate's two neighbours in the small image and the weight of the
        second, in 256ths. */
    struct Tap
    {
        int first = 0, second = 0, weight = 0;
    };
    static void taps (std::vector<Tap>& into, int fullSize, int smallSize, int factor);

    float sig;
    int factor;
    BoxBlur boxes;                                  // of the sigma left to do at the small size
    std::vector<juce::uint16> columnSums, wideRows; // wide rows in 256ths of a level
    std::vector<juce::uint8> smallRowLit;
    std::vector<Tap> columnTaps, rowTaps;
};
