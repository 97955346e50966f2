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

namespace
{
/** One box as running sums over values laid out `step` apart, zero beyond the ends: the first
    `radius` + 1 summed, then each position takes in the value `radius` ahead and drops the one
    `radius` + 1 behind, in that order. */
void runningBox (std::vector<float>& values, int step, int count, int radius)
{
    std::vector<float> out (values.size());
    for (int lane = 0; lane < step; ++lane)
    {
        auto sum = 0.0f;
        for (int j = 0; j <= std::min (radius, count - 1); ++j)
            sum += values[(size_t) (j * step + lane)];
        for (int i = 0; i < count; ++i)
        {
            if (i > 0 && i + radius < count)
                sum += values[(size_t) ((i + radius) * step + lane)];
            if (i - radius - 1 >= 0)
                sum -= values[(size_t) ((i - radius - 1) * step + lane)];
            out[(size_t) (i * step + lane)] = sum;
        }
    }
    values = out;
}

/** The three boxes as the blur has always summed them: across each row padded by the margin,
    scaled, then down each column padded alike, scaled again and rounded half up. */
juce::Image runningBoxes (const juce::Image& source, float sigma)
{
    const auto radii = BoxBlur::radiiFor (sigma);
    const auto margin = radii[0] + radii[1] + radii[2];
    const auto scale = 1.0f / (float) ((2 * radii[0] + 1) * (2 * radii[1] + 1) * (2 * radii[2] + 1));
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const auto w = in.width, h = in.height, channels = in.pixelStride;
    std::vector<float> plane ((size_t) (w * h * channels));
    for (int y = 0; y < h; ++y)
    {
        std::vector<float> line ((size_t) ((w + 2 * margin) * channels));
        for (int i = 0; i < w * channels; ++i)
            line[(size_t) (margin * channels + i)] = (float) in.getLinePointer (y)[i];
        for (auto r : radii)
            runningBox (line, channels, w + 2 * margin, r);
        for (int i = 0; i < w * channels; ++i)
            plane[(size_t) (y * w * channels + i)] = line[(size_t) (margin * channels + i)] * scale;
    }

    juce::Image out (source.getFormat(), w, h, true);
    juce::Image::BitmapData bits (out, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < w * channels; ++i)
    {
        std::vector<float> column ((size_t) (h + 2 * margin));
        for (int y = 0; y < h; ++y)
            column[(size_t) (margin + y)] = plane[(size_t) (y * w * channels + i)];
        for (auto r : radii)
            runningBox (column, 1, h + 2 * margin, r);
        for (int y = 0; y < h; ++y)
            bits.getLinePointer (y)[i] = (juce::uint8) (std::min (255.0f, std::max (0.0f, column[(size_t) (margin + y)] * scale)) + 0.5f);
    }
    return out;
}
} // namespace

TEST (BoxBlur, SumsAsTheRunningBoxesAlwaysDid)
{
    // Images narrower and shorter than the boxes' reach, and wider than a strip of columns, with
    // dark rows between lit ones and rows that repeat the one above (as below meter bars' tops):
    // the passes must land on the very same bytes.
    juce::Random random (23);
    // Sigmas down to boxes of radius 1, as the shrunken blurs use them, whose passes start and
    // stop taking in and dropping light at every point of a short line.
    for (const auto sigma : { 1.2f, 2.0f, 4.0f, 6.5f })
        for (const auto format : { juce::Image::ARGB, juce::Image::SingleChannel })
            for (const auto& [width, height] : { std::pair { 1, 2 }, std::pair { 5, 4 }, std::pair { 37, 29 } })
            {
                SCOPED_TRACE (juce::String (sigma) + (format == juce::Image::ARGB ? ", ARGB, " : ", single channel, ") + juce::String (width) + " x " + juce::String (height));
                juce::Image source (format, width, height, true);
                {
                    juce::Image::BitmapData bits (source, juce::Image::BitmapData::writeOnly);
                    for (int y = 0; y < height; y += 1 + y % 3)
                        for (int i = 0; i < width * bits.pixelStride; ++i)
                            bits.getLinePointer (y)[i] = (juce::uint8) random.nextInt (256);
                    for (int y = 2; y < height; y += 5)
                        std::copy_n (bits.getLinePointer (y - 1), width * bits.pixelStride, bits.getLinePointer (y));
                }
                BoxBlur boxes (sigma);
                EXPECT_EQ (compare (blurredBy (boxes, source), runningBoxes (source, sigma)).worst, 0);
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
