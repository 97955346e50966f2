/*
 * Tests the geometry that MeterSpans produces, in two halves. The first half passes a vector of
 * spans to column and strokeColumn and compares the result with tables of tops, bottoms, edge
 * kinds and alpha, or adds up the ink when a slope makes exact spans impractical. The second half
 * has sampleSmoothCurve turn a list of points into one height per whole step of x, and checks the
 * count, the held ends, the curve's shape and its bounds. The tests share no state: each builds
 * its own vectors, so they can run in any order.
 */
#include "look/fx/MeterSpans.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// One span as the tables write it. Edge 1 is the soft edge at the smaller y, 2 the one at the
// larger y, and 0 the solid part between them. Order matters, because spans are compared by index
// from top to bottom.
struct Expected
{
    float top, bottom;
    int edge;
};

void expectSpans (const std::vector<GpuFx::Span>& spans, const std::vector<Expected>& expected, float x0, float x1, juce::Colour colour)
{
    // A fatal check, since the loop indexes both vectors by i and would read past the shorter one.
    // It only leaves this helper, so the calling test goes on to its next case.
    ASSERT_EQ (spans.size(), expected.size());
    for (size_t i = 0; i < spans.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (spans[i].y0, expected[i].top);
        EXPECT_FLOAT_EQ (spans[i].y1, expected[i].bottom);
        EXPECT_EQ ((int) spans[i].edge, expected[i].edge);
        EXPECT_FLOAT_EQ (spans[i].x0, x0);
        EXPECT_FLOAT_EQ (spans[i].x1, x1);
        // The packed value holds alpha as well as red, green and blue, so this one comparison also
        // covers the fading of thin shapes.
        EXPECT_EQ (spans[i].colour.getARGB(), colour.getARGB());
    }
}

const juce::Colour kSpanRed (0xFFFF0000);
} // namespace

TEST (MeterSpans, ColumnsGetSoftEdgesCentredOnTheirEnds)
{
    struct Case
    {
        float y0, y1;
        juce::Colour colour;
        std::vector<Expected> spans;
        // Kept as a byte so that withAlpha picks its 0 to 255 overload; a float would be read as 0
        // to 1.
        juce::uint8 alpha;
    };
    // The spans run from half a pixel above y0 to half a pixel below y1, and their ink equals the
    // column's height when an edge counts half. For 10 to 10.25 the edges are 0.25 high and the
    // middle 0.75, so 0.125 + 0.75 + 0.125 = 1, times an alpha of 0.25 (63.75, rounded to 64)
    // gives 0.25.
    const Case cases[] {
        // Half a pixel high: the colour fades to half (127.5 rounds to 128), the edges overlap.
        { 10.0f, 10.5f, kSpanRed, { { 9.5f, 10.0f, 1 }, { 10.0f, 10.5f, 0 }, { 10.5f, 11.0f, 2 } }, 128 },
        { 10.0f, 10.25f, kSpanRed, { { 9.5f, 9.75f, 1 }, { 9.75f, 10.5f, 0 }, { 10.5f, 10.75f, 2 } }, 64 },
        // A translucent colour keeps its own alpha in the product: 200 × 0.5 = 100.
        { 10.0f, 10.5f, kSpanRed.withAlpha ((juce::uint8) 200), { { 9.5f, 10.0f, 1 }, { 10.0f, 10.5f, 0 }, { 10.5f, 11.0f, 2 } }, 100 },
        // Exactly one pixel: no solid middle.
        { 10.0f, 11.0f, kSpanRed, { { 9.5f, 10.5f, 1 }, { 10.5f, 11.5f, 2 } }, 255 },
        { 10.0f, 20.0f, kSpanRed, { { 9.5f, 10.5f, 1 }, { 10.5f, 19.5f, 0 }, { 19.5f, 20.5f, 2 } }, 255 },
        { 3.25f, 7.75f, kSpanRed, { { 2.75f, 3.75f, 1 }, { 3.75f, 7.25f, 0 }, { 7.25f, 8.25f, 2 } }, 255 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.y0) + " to " + juce::String (c.y1));
        std::vector<GpuFx::Span> spans;
        MeterSpans::column (spans, 4.0f, 6.0f, c.y0, c.y1, c.colour);
        // The table's alpha replaces the colour's own instead of multiplying it, so the
        // translucent case lists the finished product, 100.
        expectSpans (spans, c.spans, 4.0f, 6.0f, c.colour.withAlpha (c.alpha));
    }
}

TEST (MeterSpans, EmptyColumnsAppendNothingAndKeepWhatIsThere)
{
    struct Case
    {
        float x0, x1, y0, y1;
    };
    // Zero and reversed extents on each axis, then NaN. Every ordered comparison with NaN is
    // false, so a guard that only asks whether y1 <= y0 would let it through.
    const Case cases[] { { 5, 5, 0, 10 }, { 6, 5, 0, 10 }, { 0, 5, 10, 10 }, { 0, 5, 10, 9 }, { 0, 5, NAN, 10 }, { NAN, 5, 0, 10 } };
    for (const auto& c : cases)
    {
        // Starts with two spans so that a call which cleared the vector would fail as surely as
        // one which added to it.
        std::vector<GpuFx::Span> spans (2);
        MeterSpans::column (spans, c.x0, c.x1, c.y0, c.y1, kSpanRed);
        EXPECT_EQ (spans.size(), 2u) << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1;
    }
    // A stroke across a column of no width has no defined slope: here it would be a rise of 10
    // over a run of 0.
    std::vector<GpuFx::Span> spans (1);
    MeterSpans::strokeColumn (spans, 5.0f, 5.0f, 0.0f, 10.0f, 2.0f, kSpanRed);
    EXPECT_EQ (spans.size(), 1u);
}

TEST (MeterSpans, AFlatStrokeIsASolidBandWithSoftEdges)
{
    struct Case
    {
        float y, width;
        std::vector<Expected> spans;
        juce::uint8 alpha;
    };
    // The band is centred on y, so width 2 at 50 covers 49 to 51 and the soft edges widen that to
    // 48.5 to 51.5. At width 0.5 the reach is 49.25 to 50.75, split at 50 with no solid part, and
    // alpha is 0.5 × 255 = 127.5, rounded to 128.
    const Case cases[] {
        { 50.0f, 2.0f, { { 48.5f, 49.5f, 1 }, { 49.5f, 50.5f, 0 }, { 50.5f, 51.5f, 2 } }, 255 },
        { 20.0f, 4.0f, { { 17.5f, 18.5f, 1 }, { 18.5f, 21.5f, 0 }, { 21.5f, 22.5f, 2 } }, 255 },
        // Thinner than a pixel: the edges meet in the middle and the line fades by its width.
        { 50.0f, 0.5f, { { 49.25f, 50.0f, 1 }, { 50.0f, 50.75f, 2 } }, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        std::vector<GpuFx::Span> spans;
        MeterSpans::strokeColumn (spans, 0.0f, 1.0f, c.y, c.y, c.width, kSpanRed);
        expectSpans (spans, c.spans, 0.0f, 1.0f, kSpanRed.withAlpha (c.alpha));
    }
}

TEST (MeterSpans, ASlopedStrokeCarriesTheInkOfItsThickness)
{
    // Integrating a stroke's coverage down its column gives (about) the area of the line inside
    // the column: its thickness measured vertically, t = width × √(1 + slope²), times the
    // column's width, however the edges share it.
    struct Case
    {
        float ya, yb, width, tolerance;
    };
    // Tolerance is a fraction of the expected thickness. For 10 to 13 at width 1.5 that thickness
    // is 1.5 × √10 ≈ 4.743, so the ink may be off by about 0.142 + 0.005. The case from 40 to 10
    // runs the other way, so the ends may come in either order.
    const Case cases[] { { 10, 10, 2, 0.001f }, { 10, 11, 2, 0.03f }, { 10, 13, 1.5f, 0.03f }, { 40, 10, 1, 0.04f }, { 10, 30, 3, 0.04f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ya) + " to " + juce::String (c.yb) + " width " + juce::String (c.width));
        std::vector<GpuFx::Span> spans;
        MeterSpans::strokeColumn (spans, 0.0f, 1.0f, c.ya, c.yb, c.width, kSpanRed);
        // Stops here if nothing was appended, because spans[0] is read just below.
        ASSERT_FALSE (spans.empty());
        double ink = 0.0;
        auto top = spans[0].y0, bottom = spans[0].y1;
        for (const auto& s : spans)
        {
            const auto height = (double) (s.y1 - s.y0);
            // A soft edge counts for half its height, the average of a ramp from nothing to full
            // cover. For the flat case of width 2 this gives 0.5 + 1 + 0.5 = 2.
            ink += (s.edge == 0 ? height : height / 2.0) * s.colour.getFloatAlpha();
            top = juce::jmin (top, s.y0);
            bottom = juce::jmax (bottom, s.y1);
        }
        // The spans reach past both ends of the line by half its thickness and the soft edge.
        EXPECT_LE (top, juce::jmin (c.ya, c.yb) - c.width / 2.0f);
        EXPECT_GE (bottom, juce::jmax (c.ya, c.yb) + c.width / 2.0f);
        // The column is one pixel wide, so the difference in y is already the slope; a wider
        // column would need a division by its width.
        const auto slope = (double) (c.yb - c.ya);
        const auto thickness = c.width * std::sqrt (slope * slope + 1.0);
        EXPECT_NEAR (ink, thickness, thickness * c.tolerance + 0.005);
    }
}

TEST (MeterSpans, ASmoothCurveIsSampledPerPixelWithItsEndsHeld)
{
    const std::vector<juce::Point<float>> line { { 0.0f, 0.0f }, { 10.0f, 10.0f } };
    struct Case
    {
        std::vector<juce::Point<float>> points;
        float x0;
        int count;
        std::vector<float> heights;
    };
    // A count of n asks for n + 1 heights, at x0, x0 + 1 and so on to x0 + n, so 0 gives one
    // height and -1 gives none. From -5 with count 10, the samples before x = 0 hold the first
    // point's height and the rest climb to 5. No points give zeros, and a single point gives its
    // own height everywhere.
    const Case cases[] {
        { line, 0.0f, 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { line, -5.0f, 10, { 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5 } },
        { line, 7.0f, 6, { 7, 8, 9, 10, 10, 10, 10 } },
        { line, 2.5f, 1, { 2.5f, 3.5f } },
        { line, 0.0f, 0, { 0 } },
        { line, 0.0f, -1, {} },
        { {}, 0.0f, 3, { 0, 0, 0, 0 } },
        { { { 4.0f, 7.0f } }, 0.0f, 8, { 7, 7, 7, 7, 7, 7, 7, 7, 7 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x0) + " count " + juce::String (c.count) + " points " + juce::String ((int) c.points.size()));
        // Filled with 40 values of -1 so that a leftover size or an unwritten element shows up in
        // the checks.
        std::vector<float> heights (40, -1.0f);
        MeterSpans::sampleSmoothCurve (c.points, c.x0, c.count, heights);
        ASSERT_EQ (heights.size(), c.heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR (heights[i], c.heights[i], 1.0e-5f) << i;
    }
}

TEST (MeterSpans, ThreePointsOrMoreFollowQuadraticPiecesThroughTheMidpoints)
{
    // From (0, 0) with control (10, 10) to the midpoint (15, 5): x(h) = 20h − 5h², y(h) = 20h −
    // 15h²; then straight to the last point (20, 0).
    const std::vector<juce::Point<float>> peak { { 0, 0 }, { 10, 10 }, { 20, 0 } };
    std::vector<float> heights;
    // Sampling starts at x = -3, so index i stands for x = i - 3: indices 0 to 2 lie before the
    // first point and 24 to 26 are x = 21 to 23, past the last.
    MeterSpans::sampleSmoothCurve (peak, -3.0f, 26, heights);
    ASSERT_EQ (heights.size(), 27u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (heights[(size_t) i], 0.0f) << "before the first point";
    for (int i = 24; i < 27; ++i)
        EXPECT_FLOAT_EQ (heights[(size_t) i], 0.0f) << "beyond the last point";

    // Points on the quadratic piece (x(h) solved for whole x), then on the straight last piece.
    struct Sample
    {
        int x;
        float y;
    };
    // For x = 4, 20h − 5h² = 4 gives h ≈ 0.211, and then y ≈ 4.223 − 0.669 = 3.554. At x = 15 the
    // two pieces meet with h = 1, and from there y is 20 − x.
    for (auto [x, y] : { Sample { 4, 3.554f }, Sample { 10, 6.569f }, Sample { 14, 5.818f }, Sample { 15, 5.0f }, Sample { 17, 3.0f }, Sample { 19, 1.0f } })
        EXPECT_NEAR (heights[(size_t) (x + 3)], y, 0.05f) << "at x = " << x;
}

TEST (MeterSpans, RandomCurvesStayInsideTheirPointsHeights)
{
    // Quadratic pieces never leave the hull of their points; sorted input is the contract, and
    // unsorted or degenerate input must still give the asked number of finite values.
    std::mt19937 random (27);
    std::uniform_real_distribution<float> coordinate (-50.0f, 50.0f);
    std::uniform_int_distribution<int> sizes (0, 12);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<juce::Point<float>> points ((size_t) sizes (random));
        for (auto& p : points)
            p = { coordinate (random), coordinate (random) };
        // Even rounds keep the contract and get the bounds check; odd rounds leave the points
        // unsorted and are held only to the size and to finite values.
        const auto sorted = round % 2 == 0;
        if (sorted)
            std::sort (points.begin(), points.end(), [] (auto a, auto b)
                       { return a.x < b.x; });

        std::vector<float> heights;
        const auto count = sizes (random) * 10;
        MeterSpans::sampleSmoothCurve (points, coordinate (random), count, heights);
        ASSERT_EQ (heights.size(), (size_t) count + 1);
        // With no points both bounds stay 0, which matches the zeros that an empty curve must
        // give.
        auto lo = 0.0f, hi = 0.0f;
        if (! points.empty())
        {
            lo = hi = points[0].y;
            for (auto p : points)
                lo = juce::jmin (lo, p.y), hi = juce::jmax (hi, p.y);
        }
        for (auto h : heights)
        {
            ASSERT_TRUE (std::isfinite (h)) << round;
            if (sorted)
            {
                EXPECT_GE (h, lo - 1.0e-3f) << round;
                EXPECT_LE (h, hi + 1.0e-3f) << round;
            }
        }
    }
}

TEST (MeterSpans, ARepeatedCurveAllocatesNothing)
{
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 64; ++i)
        points.push_back ({ (float) i * 9.0f, std::sin ((float) i) * 40.0f });
    std::vector<float> heights;
    // Grows the vector to 601 heights before counting begins, so this call must stay ahead of the
    // counter. The later calls need 601 and 401 and fit in the capacity already there.
    MeterSpans::sampleSmoothCurve (points, 0.0f, 600, heights);

    ScopedAllocationCount allocations;
    MeterSpans::sampleSmoothCurve (points, 0.0f, 600, heights);
    MeterSpans::sampleSmoothCurve (points, 3.0f, 400, heights);
    EXPECT_EQ (allocations.count(), 0u);
}
