#include "look/fx/BoxBlur.h"

#include "look/fx/SoftwareDevice.h"

#include "BlurredBy.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** How far the three boxes may stray from the Gaussian, in levels of a channel: 6 of 255 at the
    steepest edge of a bright shape, about one on average. */
constexpr int kMaxLevels = 6;
constexpr double kMeanLevels = 1.25;

struct Difference
{
    int worst = 0;
    double mean = 0.0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    Difference d;
    double total = 0.0;
    for (int row = 0; row < x.height; ++row)
        for (int i = 0; i < x.width * x.pixelStride; ++i)
        {
            const auto e = std::abs ((int) x.getLinePointer (row)[i] - (int) y.getLinePointer (row)[i]);
            d.worst = std::max (d.worst, e);
            total += e;
        }
    d.mean = total / ((double) x.width * x.pixelStride * x.height);
    return d;
}
} // namespace

TEST (BoxBlur, StaysWithinAFewLevelsOfTheGaussian)
{
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        std::function<void (juce::Graphics&)> draw;
    };
    const Case cases[] {
        { "a dot", juce::Image::ARGB, [] (juce::Graphics& g)
          { g.setColour (juce::Colours::white); g.fillEllipse (95.0f, 55.0f, 10.0f, 10.0f); } },
        { "bars against the edges", juce::Image::ARGB, [] (juce::Graphics& g)
          {
              g.setColour (juce::Colours::orange);
              g.fillRect (0, 30, 200, 20);
              g.setColour (juce::Colours::cyan.withAlpha (0.6f));
              g.fillRect (150, 0, 12, 120);
          } },
        { "scattered sparks", juce::Image::ARGB, [] (juce::Graphics& g)
          {
              juce::Random random (3);
              for (int i = 0; i < 60; ++i)
              {
                  g.setColour (juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
                  g.fillEllipse (random.nextFloat() * 200.0f, random.nextFloat() * 120.0f, 3.0f, 3.0f);
              }
          } },
        { "a single-channel ring", juce::Image::SingleChannel, [] (juce::Graphics& g)
          { g.setColour (juce::Colours::white); g.drawEllipse (60.0f, 20.0f, 80.0f, 80.0f, 4.0f); } },
    };

    SoftwareDevice exact (SoftwareDevice::Blur::exact);
    for (const auto sigma : { BoxBlur::kMinSigma, 4.5f, 9.6f, 22.0f, 40.0f })
    {
        BoxBlur boxes (sigma);
        auto gaussian = exact.makeBlur (sigma);
        ASSERT_NE (gaussian, nullptr);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at sigma " + juce::String (sigma));
            juce::Image source (c.format, 200, 120, true);
            {
                juce::Graphics g (source);
                c.draw (g);
            }
            const auto d = compare (blurredBy (boxes, source), blurredBy (*gaussian, source));
            EXPECT_LE (d.worst, kMaxLevels);
            EXPECT_LE (d.mean, kMeanLevels);
        }
    }
}

TEST (BoxBlur, BlursInPlaceAndLeavesDarknessDark)
{
    BoxBlur boxes (6.0f);
    juce::Image dark (juce::Image::ARGB, 64, 40, true);
    ASSERT_TRUE (boxes.encode (dark, dark));
    EXPECT_EQ (compare (dark, juce::Image (juce::Image::ARGB, 64, 40, true)).worst, 0);

    // In place equals into another image: every row is read before the first is written.
    juce::Image lit (juce::Image::ARGB, 64, 40, true);
    lit.clear ({ 2, 18, 4, 4 }, juce::Colours::white);
    lit.setPixelAt (60, 2, juce::Colours::red);
    const auto apart = blurredBy (boxes, lit);
    ASSERT_TRUE (boxes.encode (lit, lit));
    EXPECT_EQ (compare (apart, lit).worst, 0);
    EXPECT_GT (lit.getPixelAt (3, 20).getAlpha(), 0);
    EXPECT_GT (lit.getPixelAt (3, 30).getAlpha(), 0); // light spreads down the column too

    juce::Image rgb (juce::Image::RGB, 64, 40, true);
    EXPECT_FALSE (boxes.encode (rgb, rgb));
    EXPECT_FALSE (boxes.encode (dark, rgb));
}

TEST (BoxBlur, BoxVariancesAddUpToTheSigmasSquare)
{
    for (const auto sigma : { 4.0f, 4.5f, 9.6f, 22.0f, 60.0f })
    {
        SCOPED_TRACE (sigma);
        auto variance = 0.0f;
        for (const auto r : BoxBlur::radiiFor (sigma))
        {
            EXPECT_GE (r, 0);
            variance += (float) ((2 * r + 1) * (2 * r + 1) - 1) / 12.0f;
        }
        // Widths come in odd steps of two, so the sum lands within one step of the target.
        EXPECT_NEAR (std::sqrt (variance), sigma, 0.35f);
    }
}

TEST (BoxBlur, TheDeviceBlursWideSigmasWithBoxesUnlessAskedForTheGaussian)
{
    SoftwareDevice fast, exact (SoftwareDevice::Blur::exact);
    juce::Image source (juce::Image::SingleChannel, 80, 40, true);
    source.clear ({ 30, 10, 20, 20 }, juce::Colours::white);
    for (const auto sigma : { 3.0f, 5.0f })
    {
        SCOPED_TRACE (sigma);
        auto a = fast.makeBlur (sigma), b = exact.makeBlur (sigma);
        const auto d = compare (blurredBy (*a, source), blurredBy (*b, source));
        // Below the threshold both sum the Gaussian's taps; above it the pictures differ a little.
        if (sigma < BoxBlur::kMinSigma)
            EXPECT_EQ (d.worst, 0);
        else
            EXPECT_GT (d.worst + d.mean, 0.0);
    }
}
