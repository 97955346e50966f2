#include "look/fx/SoftwareTarget.h"

#include "support/PixelDifference.h"
#include "support/RendererStates.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kSide = 64; // device pixels of the target image

/** The logical rectangles the cases fill: across the clips' edges, inside the image; and on
    beyond the clip's right, where the renderer's last column is fainter. */
const juce::Rectangle<int> kArea (2, 4, 22, 18);
const juce::Rectangle<int> kAreaPastTheRight (2, 4, 60, 18);

/** In every renderer state on whole pixels, for both areas and each colour: the target's fill of
    the device area gives the very bits the renderer's own drawing (in that colour) gives, and
    changes the background. */
template <size_t numColours, typename RendererFill>
void expectFillsAsTheRenderer (const juce::Colour (&colours)[numColours], int noiseSeed, RendererFill rendererFill, void (SoftwareTarget::*targetFill) (juce::Rectangle<int>, juce::Colour) const)
{
    for (const auto& c : RendererStates::kCases)
        for (const auto& logical : { kArea, kAreaPastTheRight })
            for (const auto colour : colours)
            {
                if (! c.onWholePixels)
                    continue;
                SCOPED_TRACE (juce::String (c.name) + ", area " + logical.toString() + ", colour " + colour.toString());
                const auto background = RendererStates::noiseImage (c.format, kSide, kSide, noiseSeed);
                const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                               {
                g.setColour (colour);
                rendererFill (g, logical); });
                const auto direct = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                const auto target = SoftwareTarget::of (g);
                ASSERT_TRUE (target.has_value());
                const auto area = target->deviceArea (logical);
                ASSERT_TRUE (area.has_value());
                ((*target).*targetFill) (*area, colour); });
                EXPECT_EQ (largestChannelDifference (direct, byRenderer), 0);
                EXPECT_GT (largestChannelDifference (direct, background), 0);
            }
}
} // namespace

TEST (SoftwareTarget, IsFoundOnlyWhereTheRendererClipsToRectanglesAndScalesEvenly)
{
    const auto background = RendererStates::noiseImage (juce::Image::ARGB, kSide, kSide, 1);
    for (const auto& c : RendererStates::kCases)
    {
        SCOPED_TRACE (c.name);
        RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                               { EXPECT_EQ (SoftwareTarget::of (g).has_value(), c.onWholePixels); });
    }

    // A rotation, and a scale that differs across and down, give none either.
    auto image = background.createCopy();
    juce::Graphics g (image);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (0.5f));
        EXPECT_FALSE (SoftwareTarget::of (g).has_value());
    }
    g.addTransform (juce::AffineTransform::scale (2.0f, 1.0f));
    EXPECT_FALSE (SoftwareTarget::of (g).has_value());
}

TEST (SoftwareTarget, GivesTheDeviceAreaOfALogicalOneOnlyOnWholePixels)
{
    auto image = RendererStates::noiseImage (juce::Image::ARGB, kSide, kSide, 2);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (1.5f));
    g.setOrigin ({ 2, 4 });
    const auto target = SoftwareTarget::of (g);
    ASSERT_TRUE (target.has_value());
    EXPECT_EQ (target->offset(), juce::Point<int> (3, 6));
    EXPECT_EQ (target->scale(), 1.5f);
    EXPECT_EQ (target->deviceArea ({ 2, 4, 10, 6 }), juce::Rectangle<int> (6, 12, 15, 9));
    EXPECT_FALSE (target->deviceArea ({ 1, 4, 10, 6 }).has_value()); // left edge at 4.5
    EXPECT_FALSE (target->deviceArea ({ 2, 4, 10, 5 }).has_value()); // bottom edge at 19.5
}

TEST (SoftwareTarget, FillsAnAreaAsTheRendererFillsAShapeOnItsEdges)
{
    // The analysers' translucent panel, in a blue, and a colour bright enough to tell the
    // fainter last column's 254/256 from 255/256.
    const juce::Colour colours[] { juce::Colour (0x59'4a'7b'c3), juce::Colour (0xe0'f0'c8'96) };
    expectFillsAsTheRenderer (
        colours, 3, [] (juce::Graphics& g, juce::Rectangle<int> logical)
        {
        juce::Path shape;
        shape.addRectangle (logical);
        g.fillPath (shape); },
        &SoftwareTarget::fillArea);
}

TEST (SoftwareTarget, FillsOpaqueAsTheRendererFillsARectangleOfWholePixels)
{
    // The window's canvas colour under the widgets: unlike a shape's, the renderer's rectangle
    // keeps the last column before the clip's right at the full colour.
    const juce::Colour colours[] { juce::Colour (0xff'1d'21'2b), juce::Colour (0xff'e0'f0'c8) };
    expectFillsAsTheRenderer (
        colours, 4, [] (juce::Graphics& g, juce::Rectangle<int> logical)
        { g.fillRect (logical); },
        &SoftwareTarget::fillOpaque);
}

TEST (SoftwareTarget, BlendsARowOfPixelsAsTheRendererDrawsAnImageOnWholePixels)
{
    // Rows of premultiplied noise of every alpha, and their odd lengths, leave a tail beyond any
    // step of four pixels.
    const auto rows = RendererStates::noiseImage (juce::Image::ARGB, 37, 23, 4);
    for (const auto& c : RendererStates::kCases)
    {
        if (! c.onWholePixels)
            continue;
        SCOPED_TRACE (c.name);
        const auto background = RendererStates::noiseImage (c.format, kSide, kSide, 5);
        const juce::Point<int> at (3, 5); // device pixels from the origin's
        const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                       {
            const auto target = SoftwareTarget::of (g);
            ASSERT_TRUE (target.has_value());
            const auto logical = (at.toFloat() / c.scale);
            g.setOpacity (1.0f);
            g.drawImageTransformed (rows, juce::AffineTransform::scale (1.0f / c.scale).translated (logical)); });
        const auto direct = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                   {
            const auto target = SoftwareTarget::of (g);
            ASSERT_TRUE (target.has_value());
            const juce::Image::BitmapData data (rows, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < rows.getHeight(); ++y)
                target->blendRow (target->offset().x + at.x, target->offset().y + at.y + y, reinterpret_cast<const juce::uint32*> (data.getLinePointer (y)), rows.getWidth()); });
        EXPECT_EQ (largestChannelDifference (direct, byRenderer), 0);
        EXPECT_GT (largestChannelDifference (direct, background), 0);
    }
}

TEST (SoftwareTarget, BlendsAnImageAsTheRendererDrawsItOnWholePixels)
{
    // Premultiplied noise of every alpha, of an odd width, laid inside the target and hanging
    // over its top left and bottom right corners, through each state's clip; an RGB target is
    // left to the renderer.
    const auto picture = RendererStates::noiseImage (juce::Image::ARGB, 37, 23, 6);
    const juce::Point<int> places[] { { 3, 5 }, { -9, -4 }, { kSide - 20, kSide - 11 } }; // device pixels from the origin's
    for (const auto& c : RendererStates::kCases)
        for (const auto at : places)
        {
            if (! c.onWholePixels)
                continue;
            SCOPED_TRACE (juce::String (c.name) + ", at " + at.toString());
            const auto background = RendererStates::noiseImage (c.format, kSide, kSide, 7);
            const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                g.setOpacity (1.0f);
                g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / c.scale).translated (at.toFloat() / c.scale)); });
            auto laid = false;
            const auto direct = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                       {
                const auto target = SoftwareTarget::of (g);
                ASSERT_TRUE (target.has_value());
                laid = target->blendImageAt (target->offset() + at, picture); });
            EXPECT_EQ (laid, c.format == juce::Image::ARGB);
            if (! laid)
                continue;
            EXPECT_EQ (largestChannelDifference (direct, byRenderer), 0);
            if (at == places[0]) // some clips leave none of the corners showing
                EXPECT_GT (largestChannelDifference (direct, background), 0);
        }
}

TEST (SoftwareTarget, DrawsAnImageOnDevicePixelsAsTheContextDrawsIt)
{
    // Straight onto the pixels or through the context, the bits are the context's own: at full
    // opacity and at half, where the context's blend takes the opacity in, in every state.
    const auto picture = RendererStates::noiseImage (juce::Image::ARGB, 37, 23, 8);
    const juce::Point<int> at (6, 4); // device pixels from the origin's, whole logical ones at every scale here
    for (const auto& c : RendererStates::kCases)
        for (const auto opacity : { 1.0f, 0.5f })
        {
            SCOPED_TRACE (juce::String (c.name) + ", opacity " + juce::String (opacity));
            const auto background = RendererStates::noiseImage (c.format, kSide, kSide, 9);
            const auto byRenderer = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                           {
                g.setOpacity (opacity);
                g.drawImageTransformed (picture, juce::AffineTransform::translation (at.toFloat()).scaled (1.0f / c.scale)); });
            const auto drawn = RendererStates::drawn (background, c, [&] (juce::Graphics& g)
                                                      {
                g.setOpacity (opacity);
                SoftwareTarget::drawOnDevicePixels (g, picture, at, c.scale); });
            EXPECT_EQ (largestChannelDifference (drawn, byRenderer), 0);
            EXPECT_GT (largestChannelDifference (drawn, background), 0);
        }
}
