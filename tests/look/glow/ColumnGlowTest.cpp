#include "look/glow/ColumnGlow.h"

#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour kColumnColour (0xFF40C0FF);
const std::array<RectangleGlow::Layer, 3> kColumnLayers { { { 3.96f, 0.22f }, { 2.2f, 0.42f }, { 1.32f, 0.8f } } };
} // namespace

TEST (ColumnGlow, IsTheWorkedOutGlowOfTheColumnsAsRectangles)
{
    // Both are exact: the columns' blur read from a table against the rectangles' from the
    // error function, within a step of 8 bits.
    struct Case
    {
        const char* what;
        std::vector<ColumnGlow::Column> columns;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    std::vector<ColumnGlow::Column> trace;
    for (int x = 0; x < 120; ++x)
    {
        const auto y = 40.0f + 25.0f * std::sin ((float) x * 0.11f);
        const auto next = 40.0f + 25.0f * std::sin ((float) (x + 1) * 0.11f);
        trace.push_back ({ x, juce::jmin (y, next) - 0.75f, juce::jmax (y, next) + 0.75f, 1.0f });
    }
    const Case cases[] {
        { "one column, whole pixels", { { 20, 10.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "one column, fractional ends", { { 20, 10.3f, 11.9f, 1.0f } }, kColumnLayers },
        { "a trace cut by the image's edges", trace, kColumnLayers },
        { "wide layers at pixel scale 2", trace, { { { 7.48f, 0.22f }, { 3.96f, 0.42f }, { 2.2f, 0.8f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::Rectangle<float>> rects;
        for (const auto& column : c.columns)
            rects.push_back ({ (float) column.x, column.top, 1.0f, column.bottom - column.top });
        juce::Image fromRects (juce::Image::ARGB, 100, 80, true), fromColumns (juce::Image::ARGB, 100, 80, true);
        RectangleGlow rectangles;
        ColumnGlow columns;
        const auto rectArea = rectangles.layInto (fromRects, rects, c.layers, kColumnColour);
        const auto columnArea = columns.layInto (fromColumns, c.columns, c.layers, kColumnColour);
        EXPECT_EQ (columnArea, rectArea);
        EXPECT_LE (largestChannelDifference (fromColumns, fromRects), 1);
        const auto& first = c.columns.front();
        EXPECT_GT (fromColumns.getPixelAt (first.x, (int) first.bottom + 2).getAlpha(), 0); // there is a glow to compare
    }
}

TEST (ColumnGlow, AColumnCoveredInPartGivesThatShareOfItsLight)
{
    // One faint layer, so the light stays below full: a column at half share lights every pixel
    // half as much (within the rounding to 8 bits).
    const std::array<RectangleGlow::Layer, 3> faint { { { 3.0f, 0.5f }, {}, {} } };
    juce::Image whole (juce::Image::ARGB, 60, 60, true), half (juce::Image::ARGB, 60, 60, true);
    ColumnGlow glow;
    std::vector<ColumnGlow::Column> band, halfBand;
    for (int x = 28; x < 33; ++x)
    {
        band.push_back ({ x, 20.0f, 40.0f, 1.0f });
        halfBand.push_back ({ x, 20.0f, 40.0f, 0.5f });
    }
    glow.layInto (whole, band, faint, juce::Colours::white);
    glow.layInto (half, halfBand, faint, juce::Colours::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NEAR (half.getPixelAt (x, y).getAlpha(), whole.getPixelAt (x, y).getAlpha() / 2.0, 1.0) << x << ", " << y;
    EXPECT_GT (whole.getPixelAt (30, 30).getAlpha(), 50);
}

TEST (ColumnGlow, LaysNothingWithoutAColumnOrALayerToShow)
{
    const auto nan = std::nanf ("");
    struct Case
    {
        const char* what;
        std::vector<ColumnGlow::Column> columns;
        std::array<RectangleGlow::Layer, 3> layers;
    };
    const Case cases[] {
        { "no columns", {}, kColumnLayers },
        { "an empty column", { { 10, 20.0f, 20.0f, 1.0f } }, kColumnLayers },
        { "a column upside down", { { 10, 30.0f, 20.0f, 1.0f } }, kColumnLayers },
        { "no share", { { 10, 20.0f, 30.0f, 0.0f } }, kColumnLayers },
        { "a share not a number", { { 10, 20.0f, 30.0f, nan } }, kColumnLayers },
        { "a column beyond the image", { { 500, 20.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "an end not a number", { { 10, nan, 30.0f, 1.0f } }, kColumnLayers },
        { "ends too far for an int", { { 10, -3.0e9f, 3.0e9f, 1.0f } }, kColumnLayers },
        { "a column too far for an int", { { std::numeric_limits<int>::max(), 20.0f, 30.0f, 1.0f } }, kColumnLayers },
        { "no opacity", { { 10, 20.0f, 30.0f, 1.0f } }, { { { 4.0f, 0.0f }, { 2.0f, 0.0f }, { 1.0f, 0.0f } } } },
        { "sigmas zero, not a number or too wide", { { 10, 20.0f, 30.0f, 1.0f } }, { { { 0.0f, 0.5f }, { nan, 0.5f }, { 1.0e9f, 0.5f } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 60, 50, true);
        ColumnGlow glow;
        EXPECT_TRUE (glow.layInto (image, c.columns, c.layers, kColumnColour).isEmpty());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
    }
}
