/*
 * Checks the blur that works on a copy shrunk by 2 or 4 against two references: the exact Gaussian
 * and the full-size box blur. Each picture is drawn once, blurred by all three and compared
 * channel by channel. Further tests cover tiny images, blurring in place, refused images and the
 * sigmas at which the shrink factor changes. The last one confirms that the software device itself
 * picks the shrunken blur for a wide sigma.
 */
#include "look/fx/DownsampledBlur.h"

#include "look/fx/SoftwareDevice.h"
#include "support/PixelDifference.h"

#include "BlurredBy.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** How far the small-size blur may stray, in levels of a premultiplied channel, from the
    Gaussian (the full-size boxes alone stray 5) and from the full-size boxes the device drew
    before: 8 levels at most on the steepest slope of a bright shape, and at most a quarter of
    the pixels of a wide bright meter more than one level off the boxes. */
constexpr int kMaxLevelsFromGaussian = 8;
constexpr int kMaxLevelsFromBoxes = 8;
constexpr double kMaxShareOverOneStepFromBoxes = 0.25;

// One picture to blur: draw paints it onto a cleared image of this format and size, and the name
// only labels a failure.
struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    int width, height;
    std::function<void (juce::Graphics&)> draw;
};

// Sizes such as 641 x 97 and 203 x 121 divide by neither 2 nor 4, so part blocks at the right and
// bottom edges are covered too.
const Case kWideCases[] {
    { "a hit line's thin band across the width", juce::Image::ARGB, 641, 97, [] (juce::Graphics& g)
      {
          g.setColour (juce::Colour (0xFF5BC8FF));
          g.fillRect (0, 60, 641, 6);
          g.setColour (juce::Colour (0xFFFFC85B).withAlpha (0.8f));
          g.fillRect (300, 40, 30, 26);
      } },
    { "meter bars against the edges", juce::Image::ARGB, 300, 150, [] (juce::Graphics& g)
      {
          for (int i = 0; i < 12; ++i)
          {
              g.setColour (juce::Colour::fromHSV ((float) i / 12.0f, 0.8f, 1.0f, 1.0f));
              // Each bar stands on the bottom edge: the first is 30 high from y = 120, the last
              // 140 high from y = 10. Their light is cut off there, which tests how the border is
              // handled.
              g.fillRect (i * 25, 150 - 10 * (i + 3), 18, 10 * (i + 3));
          }
      } },
    { "a dot", juce::Image::ARGB, 203, 121, [] (juce::Graphics& g)
      { g.setColour (juce::Colours::white); g.fillEllipse (95.0f, 55.0f, 10.0f, 10.0f); } },
    { "a single-channel ring", juce::Image::SingleChannel, 200, 120, [] (juce::Graphics& g)
      { g.setColour (juce::Colours::white); g.drawEllipse (60.0f, 20.0f, 80.0f, 80.0f, 4.0f); } },
};
} // namespace

TEST (DownsampledBlur, StaysWithinAFewLevelsOfTheGaussianAndOfTheFullSizeBoxes)
{
    SoftwareDevice exact (SoftwareDevice::Blur::exact);
    // Both thresholds are included because the smallest sigma of a factor is its hardest case: the
    // blocks are then widest compared with the blur that has to hide them.
    for (const auto sigma : { DownsampledBlur::kHalfResolutionSigma, 11.5f, 16.0f, DownsampledBlur::kQuarterResolutionSigma, 36.0f, 60.0f })
    {
        DownsampledBlur small (sigma, DownsampledBlur::factorFor (sigma));
        BoxBlur boxes (sigma);
        auto gaussian = exact.makeBlur (sigma);
        ASSERT_NE (gaussian, nullptr);
        for (const auto& c : kWideCases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at sigma " + juce::String (sigma));
            juce::Image source (c.format, c.width, c.height, true);
            {
                juce::Graphics g (source);
                c.draw (g);
            }
            const auto picture = blurredBy (small, source);
            const auto fromGaussian = channelDifference (picture, blurredBy (*gaussian, source));
            EXPECT_LE (fromGaussian.largest, kMaxLevelsFromGaussian);
            const auto fromBoxes = channelDifference (picture, blurredBy (boxes, source));
            EXPECT_LE (fromBoxes.largest, kMaxLevelsFromBoxes);
            // The largest difference alone would accept a small error spread over the whole
            // picture, so the share of pixels more than one level off is limited as well.
            EXPECT_LE (fromBoxes.shareOverOneStep(), kMaxShareOverOneStepFromBoxes);
        }
    }
}

TEST (DownsampledBlur, HandlesImagesSmallerThanABlockInPlaceAndLeavesDarknessDark)
{
    SoftwareDevice exact (SoftwareDevice::Blur::exact);
    for (const auto factor : { 2, 4 })
        for (const auto& [width, height] : { std::pair { 1, 1 }, { 3, 2 }, { 5, 17 }, { 66, 9 } })
        {
            SCOPED_TRACE (juce::String (factor) + ": " + juce::String (width) + " x " + juce::String (height));
            // The factor is passed to the constructor directly, so each one gets a sigma from its
            // own range instead of going through factorFor.
            const auto sigma = factor == 2 ? 10.0f : 20.0f;
            DownsampledBlur small (sigma, factor);
            const juce::Image dark (juce::Image::ARGB, width, height, true);
            // blurredBy fills its target with grey first, so a dark result also proves that every
            // pixel was written.
            EXPECT_EQ (largestChannelDifference (blurredBy (small, dark), dark), 0);

            juce::Image lit (juce::Image::ARGB, width, height, false);
            // White up to the borders puts the steepest step at the image's edge, since outside
            // counts as dark.
            lit.clear (lit.getBounds(), juce::Colours::white);
            const auto apart = blurredBy (small, lit);
            EXPECT_LE (largestChannelDifference (apart, blurredBy (*exact.makeBlur (sigma), lit)), kMaxLevelsFromGaussian);
            // In place equals into another image: the small copy is made before anything is written.
            ASSERT_TRUE (small.encode (lit, lit));
            EXPECT_EQ (largestChannelDifference (apart, lit), 0);
        }

    DownsampledBlur small (12.0f, 2);
    juce::Image rgb (juce::Image::RGB, 64, 40, true), argb (juce::Image::ARGB, 64, 40, true), other (juce::Image::ARGB, 64, 41, true);
    // Three refusals: a format the blur does not take, a target of another format, and a target
    // one row taller than the source.
    EXPECT_FALSE (small.encode (rgb, rgb));
    EXPECT_FALSE (small.encode (argb, rgb));
    EXPECT_FALSE (small.encode (argb, other));
}

TEST (DownsampledBlur, TheDeviceShrinksOnlyWideBlurs)
{
    struct Expect
    {
        float sigma;
        int factor;
    };
    // 7.9 and 19.9 lie just below the two thresholds, and the thresholds themselves already belong
    // to the larger factor.
    const Expect cases[] { { 4.0f, 1 }, { 7.9f, 1 }, { DownsampledBlur::kHalfResolutionSigma, 2 }, { 19.9f, 2 }, { DownsampledBlur::kQuarterResolutionSigma, 4 }, { 80.0f, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sigma);
        EXPECT_EQ (DownsampledBlur::factorFor (c.sigma), c.factor);
    }

    // The device's wide kernel blurs as the small one does, not as the full-size boxes.
    juce::Image source (juce::Image::ARGB, 120, 60, true);
    source.clear ({ 50, 20, 20, 20 }, juce::Colours::white);
    SoftwareDevice device;
    auto kernel = device.makeBlur (24.0f);
    ASSERT_NE (kernel, nullptr);
    DownsampledBlur small (24.0f, 4);
    BoxBlur boxes (24.0f);
    const auto picture = blurredBy (*kernel, source);
    EXPECT_EQ (largestChannelDifference (picture, blurredBy (small, source)), 0);
    // Without this the equality above would prove little: it shows that the two kinds of blur can
    // be told apart on this picture.
    EXPECT_GT (largestChannelDifference (picture, blurredBy (boxes, source)), 0);
}
