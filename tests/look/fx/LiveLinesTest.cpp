#include "look/fx/Particles.h"

#include "SoftwareBoard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Line = Fx::ParticleLayer::LiveLine;

Line lineOf (float width, float height)
{
    Line line;
    line.x = 10.0f;
    line.y = 100.0f;
    line.width = width;
    line.height = height;
    line.alive = 1;
    return line;
}

struct LineLayer
{
    LineLayer()
    {
        layer.setSize (400, 300);
        layer.clockMs = [this]
        { return nowMs; };
        layer.repaintArea = [this] (juce::Rectangle<int> r)
        { repaints.push_back (r); };
        layer.gpuActive = []
        { return false; };
    }

    void frame (bool feed)
    {
        layer.beginFeeding();
        if (feed)
            layer.feedHitLine (this, hitLine, { 5.0f, 7.0f });
        nowMs += 1000.0 / 60.0;
        repaints.clear();
        layer.step();
    }

    Fx::ParticleLayer layer;
    Fx::HitLineSpec hitLine;
    double nowMs = 1000.0;
    std::vector<juce::Rectangle<int>> repaints;
};
} // namespace

TEST (LiveLines, CellsAreOneEveryTwoPixelsPlusOne)
{
    struct Case
    {
        float width;
        int cells;
    };
    for (const auto& c : { Case { 1.0f, 2 }, Case { 0.0f, 2 }, Case { 2.0f, 2 }, Case { 3.0f, 3 }, Case { 10.0f, 6 }, Case { 11.0f, 7 } })
        EXPECT_EQ (lineOf (c.width, 10.0f).cellCount(), c.cells) << c.width;

    // Changing the width clears the energy.
    auto line = lineOf (10.0f, 10.0f);
    line.notes.push_back ({ 20.0f, 4.0f, 1.0f, 0xFFFFFFFF, 1 });
    Fx::ParticleLayer::stepLine (line, 1.0f / 60.0f);
    ASSERT_GT (line.energy[5], 0.0f);
    line.width = 12.0f;
    line.notes.clear();
    Fx::ParticleLayer::stepLine (line, 1.0f / 60.0f);
    ASSERT_EQ (line.energy.size(), 7u);
    for (auto e : line.energy)
        EXPECT_EQ (e, 0.0f);
}

TEST (LiveLines, DiffusionStepsFollowFlameHeightAndFrameTime)
{
    struct Case
    {
        float height, dt;
        int steps;
        float k;
    };
    // h = 10 at 60 fps: D = 40, a = 1.33, 3 steps, k = 0.222. Heights below 4 count as 4.
    for (const auto& c : { Case { 10.0f, 1.0f / 60.0f, 3, 0.2222222f }, Case { 1.0f, 1.0f / 60.0f, 1, 0.1066667f }, Case { 4.0f, 1.0f / 60.0f, 1, 0.1066667f }, Case { 100.0f, 1.0f / 60.0f, 40, 0.25f }, Case { 10.0f, 0.0f, 1, 0.0f }, Case { 20.0f, 0.05f, 32, 0.25f } })
    {
        const auto [steps, k] = Fx::ParticleLayer::diffusionSteps (c.height, c.dt);
        EXPECT_EQ (steps, c.steps) << c.height << " " << c.dt;
        EXPECT_NEAR (k, c.k, 1.0e-5f) << c.height << " " << c.dt;
    }
}

TEST (LiveLines, ATwoCellLineMixesAtRateKAndFades)
{
    auto line = lineOf (1.0f, 4.0f);
    line.energy = { 1.0f, 0.0f };
    line.red = { 0.5f, 0.0f };
    line.green = { 0.0f, 0.0f };
    line.blue = { 0.0f, 0.0f };
    line.scratch = { 0.0f, 0.0f };
    const auto dt = 1.0f / 60.0f;
    Fx::ParticleLayer::stepLine (line, dt);

    const auto [steps, k] = Fx::ParticleLayer::diffusionSteps (4.0f, dt);
    ASSERT_EQ (steps, 1);
    const auto fade = std::exp (dt / -0.6f);
    EXPECT_NEAR (line.energy[0], (1.0f - k) * fade, 1.0e-6f);
    EXPECT_NEAR (line.energy[1], k * fade, 1.0e-6f);
    EXPECT_NEAR (line.red[1], 0.5f * k * fade, 1.0e-6f);
}

TEST (LiveLines, NotesDepositAGaussianWhereTheirRangeReachesTheBand)
{
    const auto dt = 1.0f / 60.0f;
    auto depositOf = [dt] (float noteX, float noteWidth)
    {
        auto line = lineOf (40.0f, 0.0f);
        line.notes.push_back ({ noteX, noteWidth, 1.0f, 0xFFFF8000, 1 });
        line.notes.push_back ({ 30.0f, 4.0f, 1.0f, 0xFFFFFFFF, 0 }); // off: pours nothing, then leaves
        // Stepping with dt 0 would deposit nothing; deposit with dt, then read before any spread.
        Fx::ParticleLayer::stepLine (line, dt);
        EXPECT_EQ (line.notes.size(), 1u);
        return line;
    };

    // Centred on cell 5 (x = 10 + 10) with sigma = max(1, 8 x 0.275) = 2.2: the peak is there.
    const auto centred = depositOf (20.0f, 8.0f);
    const auto peak = std::max_element (centred.energy.begin(), centred.energy.end()) - centred.energy.begin();
    EXPECT_EQ (peak, 5);
    auto total = 0.0f;
    for (auto e : centred.energy)
        total += e;
    auto expected = 0.0f;
    for (int i = 0; i <= 11; ++i)
        expected += std::exp (-0.5f * std::pow (((float) i - 5.0f) / 2.2f, 2.0f)) * 2.6f * dt;
    EXPECT_NEAR (total, expected * std::exp (dt / -0.6f), 1.0e-4f);
    // Colour follows the energy: red full, green half, blue none.
    EXPECT_NEAR (centred.red[5], centred.energy[5], 1.0e-6f);
    EXPECT_NEAR (centred.green[5], centred.energy[5] * 128.0f / 255.0f, 1.0e-6f);
    EXPECT_EQ (centred.blue[5], 0.0f);

    // Far left of the band: its 3-sigma range reaches no cell.
    for (auto e : depositOf (-20.0f, 2.0f).energy)
        EXPECT_EQ (e, 0.0f);
    // Just left of it: only the first cells receive anything.
    const auto edge = depositOf (8.0f, 2.0f);
    EXPECT_GT (edge.energy[0], 0.0f);
    EXPECT_EQ (edge.energy[8], 0.0f);
}

TEST (LiveLines, EnergyNeverExceedsThree)
{
    auto line = lineOf (20.0f, 10.0f);
    for (int i = 0; i < 50; ++i)
        line.notes.push_back ({ 20.0f, 2.0f, 40.0f, 0xFFFFFFFF, 1 });
    for (int frame = 0; frame < 20; ++frame)
        Fx::ParticleLayer::stepLine (line, 0.05f);
    for (auto* values : { &line.energy, &line.red, &line.green, &line.blue })
        for (auto v : *values)
            EXPECT_LE (v, 3.0f);
    EXPECT_FLOAT_EQ (*std::max_element (line.energy.begin(), line.energy.end()), 3.0f);
}

TEST (LiveLines, ALineLivesWhileFedAndItsAreaIsRepaintedOnceMoreAfterwards)
{
    LineLayer f;
    f.hitLine.x = 20.0f;
    f.hitLine.y = 100.0f;
    f.hitLine.width = 100.0f;
    f.hitLine.keyWidth = 10.0f;
    f.hitLine.notes.push_back ({ 40.0f, 10.0f, 0xFF00FF00, 60 });

    // Layer coordinates: the offset (5, 7) moves the line to x 25..125, baseline 107, height 10.
    const auto area = juce::Rectangle<int>::leftTopRightBottom (25, 83, 125, 115);
    f.frame (true);
    ASSERT_EQ (f.layer.lines.size(), 1u);
    EXPECT_EQ (f.layer.lines[0].x, 25.0f);
    EXPECT_EQ (f.layer.lines[0].notes[0].x, 45.0f);
    EXPECT_EQ (f.repaints, std::vector<juce::Rectangle<int>> (1, area));
    f.frame (true);
    EXPECT_EQ (f.repaints, std::vector<juce::Rectangle<int>> (1, area));
    EXPECT_GT (f.layer.lines[0].energy[10], 0.0f);

    // A frame that does not feed it removes it; its last area is repainted once more.
    f.frame (false);
    EXPECT_TRUE (f.layer.lines.empty());
    EXPECT_EQ (f.repaints, std::vector<juce::Rectangle<int>> (1, area));
    f.frame (false);
    EXPECT_TRUE (f.repaints.empty());

    // Moving lines repaint the union of both places, clipped to the layer.
    f.frame (true);
    f.hitLine.x = 350.0f;
    f.frame (true);
    EXPECT_EQ (f.repaints, std::vector<juce::Rectangle<int>> (1, juce::Rectangle<int>::leftTopRightBottom (25, 83, 400, 115)));
}

TEST (LiveLines, FeedingUpdatesTheOwnersLineAndKeepsOthers)
{
    LineLayer f;
    Fx::HitLineSpec other;
    other.width = 50.0f;
    other.keyWidth = 8.0f;
    f.hitLine.width = 30.0f;
    f.hitLine.keyWidth = 12.0f;
    f.hitLine.scale = 0.5f;
    int otherOwner = 0;

    f.layer.beginFeeding();
    f.layer.feedHitLine (&otherOwner, other, {});
    f.layer.feedHitLine (&f, f.hitLine, {});
    f.layer.feedHitLine (&f, f.hitLine, {});
    f.layer.step();
    ASSERT_EQ (f.layer.lines.size(), 2u);
    EXPECT_EQ (f.layer.lines[1].height, 6.0f);

    f.layer.beginFeeding();
    f.layer.feedHitLine (&f, f.hitLine, {});
    f.layer.step();
    ASSERT_EQ (f.layer.lines.size(), 1u);
    EXPECT_EQ (f.layer.lines[0].owner, &f);
}

TEST (LiveLines, NoiseHashMatchesItsReferenceValues)
{
    struct Case
    {
        int ix;
        std::uint32_t tt;
        float value;
    };
    // Time seeds are tt x 668265263 with 32-bit wrap-around.
    for (const auto& c : { Case { 0, 0, 0.0f }, Case { 1, 0, 0.44467842f }, Case { 0, 1, 0.64119936f }, Case { 17, 3, 0.24132143f }, Case { -5, 2, 0.34215305f }, Case { 41, 1000, 0.90116732f } })
        EXPECT_NEAR (Fx::ParticleLayer::latticeValue (c.ix, c.tt * 668265263u), c.value, 1.0e-6f) << c.ix << " " << c.tt;
}

TEST (LiveLines, FlameNoiseBlendsTheLatticeInSpaceAndTime)
{
    const auto seed = [] (std::uint32_t tt)
    { return tt * 668265263u; };
    const auto value = Fx::ParticleLayer::latticeValue;
    struct Case
    {
        float rate, time, q;
        float expected;
    };
    const auto v3 = value (3, seed (2)), v4 = value (3, seed (3));
    const Case cases[] {
        // On a lattice point in space and time: that point's value.
        { 0.8f, 2.5f, 3.0f, v3 },
        // Halfway in time: the two time seeds' values averaged (smoothstep(0.5) = 0.5).
        { 1.0f, 2.5f, 3.0f, 0.5f * (v3 + v4) },
        // A quarter of the way in space: smoothstep(0.25) = 0.15625 towards the next point.
        { 1.0f, 2.0f, 3.25f, v3 + (value (4, seed (2)) - v3) * 0.15625f },
        // Below zero the lattice cell is the one below, not the truncated one.
        { 1.0f, 2.0f, -0.75f, value (-1, seed (2)) + (value (0, seed (2)) - value (-1, seed (2))) * 0.15625f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Fx::ParticleLayer::FlameNoise (c.rate, c.time).at (c.q), c.expected, 1.0e-5f) << c.rate << " " << c.time << " " << c.q;
}

namespace
{
/** A 40 px line of height 20 with its energy set by hand, as lineSpans reads it. */
Line chargedLine (float energy, juce::Colour poured)
{
    auto line = lineOf (40.0f, 20.0f);
    const auto cells = (size_t) line.cellCount();
    line.energy.assign (cells, energy);
    line.red.assign (cells, energy * poured.getFloatRed());
    line.green.assign (cells, energy * poured.getFloatGreen());
    line.blue.assign (cells, energy * poured.getFloatBlue());
    line.scratch.assign (cells, 0.0f);
    line.argb = 0xFFFF0000;
    return line;
}

/** The top of the column that a span list's first span (its soft top edge) starts. */
float topOf (const std::vector<GpuFx::Span>& spans, size_t first)
{
    return spans[first].y0 + 0.5f;
}
} // namespace

TEST (LiveLines, FlamesRiseWithEnergyAndTakeThePouredColour)
{
    // Area of a line at x 10, baseline 100, height 20: x 10..50, rows 52..116.
    struct Case
    {
        float energy, scale;
        float minFlame, maxFlame; // b - top of the tinted column, in device pixels
        juce::Colour tint;        // the flame's colour before whitening
    };
    const auto green = juce::Colour (0xFF00FF00);
    const Case cases[] {
        // No energy: only the noise's 0.05..0.075 of the height, in the line's own red.
        { 0.0f, 1.0f, 0.05f * 20.0f, 0.075f * 20.0f, juce::Colour (0xFFFF0000) },
        // Energy above 1.3 counts as 1.3: 0.39 of the height more, times the flicker 0.82..1.
        { 2.0f, 1.0f, 0.05f * 20.0f + 0.39f * 20.0f * 0.82f, 0.075f * 20.0f + 0.39f * 20.0f, green },
        { 2.0f, 2.0f, 2.0f * (0.05f * 20.0f + 0.39f * 20.0f * 0.82f), 2.0f * (0.075f * 20.0f + 0.39f * 20.0f), green },
        // A quarter of the energy moves the tint all the way (4 E = 1).
        { 0.25f, 1.0f, 0.05f * 20.0f + 0.075f * 20.0f * 0.82f, 0.075f * 20.0f + 0.075f * 20.0f, green },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.energy << " at scale " << c.scale);
        auto line = chargedLine (c.energy, green);
        const auto area = line.area (400, 300);
        ASSERT_EQ (area, juce::Rectangle<int>::leftTopRightBottom (10, 52, 50, 116));
        Fx::ParticleLayer::lineSpans (line, area, c.scale, 3.7f);

        const auto columns = juce::roundToInt (40.0f * c.scale);
        // Three columns per device column, each a top edge, a body and a bottom edge.
        ASSERT_EQ (line.pictureSpans.size(), (size_t) columns * 6);
        ASSERT_EQ (line.emitterSpans.size(), (size_t) columns * 3);
        const auto baseline = (100.0f - 52.0f) * c.scale;
        const auto v = juce::jlimit (0.0f, 1.0f, 0.9f * c.energy);
        for (int i = 0; i < columns; ++i)
        {
            const auto flame = baseline - topOf (line.pictureSpans, (size_t) i * 6);
            EXPECT_GE (flame, c.minFlame - 1.0e-3f) << i;
            EXPECT_LE (flame, c.maxFlame + 1.0e-3f) << i;
            // The white core reaches 0.3 + 0.4 v of the flame; the emitter as high as the flame.
            EXPECT_NEAR (baseline - topOf (line.pictureSpans, (size_t) i * 6 + 3), flame * (0.3f + 0.4f * v), 1.0e-3f) << i;
            EXPECT_NEAR (baseline - topOf (line.emitterSpans, (size_t) i * 3), flame, 1.0e-3f) << i;
            EXPECT_EQ (line.pictureSpans[(size_t) i * 6].x0, (float) i);
            EXPECT_EQ (line.pictureSpans[(size_t) i * 6].x1, (float) (i + 1));
        }
        // Bottoms: the picture 0.8 px, the emitter 1 px below the baseline (device pixels).
        EXPECT_NEAR (line.pictureSpans[2].y1 - 0.5f, baseline + 0.8f * c.scale, 1.0e-3f);
        EXPECT_NEAR (line.emitterSpans[2].y1 - 0.5f, baseline + c.scale, 1.0e-3f);

        const auto& flame = line.pictureSpans[0].colour;
        const auto expected = c.tint.interpolatedWith (juce::Colours::white, 0.25f);
        EXPECT_NEAR (flame.getRed(), expected.getRed(), 1);
        EXPECT_NEAR (flame.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR (flame.getBlue(), expected.getBlue(), 1);
        EXPECT_EQ (flame.getAlpha(), 0xCC);
        EXPECT_NEAR (line.pictureSpans[3].colour.getFloatAlpha(), 0.2f * v + 0.75f, 0.003f);
        EXPECT_EQ (line.pictureSpans[3].colour.getRed(), 255);
        EXPECT_NEAR (line.emitterSpans[0].colour.getFloatAlpha(), 0.35f * v + 0.45f, 0.003f);
    }
}

namespace
{
/** A layer over a board of its own whose one line has had a note pouring into it. */
struct DrawnLine
{
    explicit DrawnLine (GpuFx::Switchboard& board, bool effectsWanted = true)
    {
        layer.setDeviceEffects (effectsWanted);
        layer.setSize (400, 300);
        layer.gpu = &board;
        layer.clockMs = [this]
        { return nowMs; };
        layer.repaintArea = [] (juce::Rectangle<int>) {};
        hitLine.x = 100.0f;
        hitLine.y = 200.0f;
        hitLine.width = 200.0f;
        hitLine.keyWidth = 20.0f;
        hitLine.argb = 0xFFFF2020;
        hitLine.notes.push_back ({ 200.0f, 20.0f, 0xFF20FF20, 60 });
        for (int i = 0; i < 30; ++i)
        {
            layer.beginFeeding();
            layer.feedHitLine (this, hitLine, {});
            nowMs += 1000.0 / 60.0;
            layer.step();
        }
    }

    juce::Image paint (juce::Rectangle<int> clip = { 0, 0, 400, 300 }, float scale = 1.0f)
    {
        juce::Image target (juce::Image::ARGB, juce::roundToInt (400 * scale), juce::roundToInt (300 * scale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (clip);
        layer.paint (g);
        return target;
    }

    Fx::ParticleLayer layer;
    Fx::HitLineSpec hitLine;
    double nowMs = 1000.0;
};

/** The highest row of a column whose alpha reaches a level, or -1 when none does. */
int highestAbove (const juce::Image& image, int x, int level)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() >= level)
            return y;
    return -1;
}
} // namespace

TEST (LiveLines, TheDeviceDrawsAFlameThatRisesWhereTheNotePours)
{
    for (auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        SoftwareBoard sb;
        DrawnLine drawn (sb.board);
        const auto image = drawn.paint ({ 0, 0, 400, 300 }, scale);
        const auto at = [&] (float x, float y)
        { return image.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
        ASSERT_NE (drawn.layer.lines[0].renderer, nullptr);
        EXPECT_FALSE (sb.board.hasFailed());

        // Under the note the flame stands a few pixels tall, green from the note; far from it
        // barely above the baseline, in the line's red.
        EXPECT_GT (at (200, 200 - 3).getAlpha(), 200);
        EXPECT_GT (at (200, 200 - 3).getGreen(), at (200, 200 - 3).getRed());
        EXPECT_LT (at (110, 200 - 3).getAlpha(), 150);
        EXPECT_GT (at (110, 200).getAlpha(), 200);
        EXPECT_GT (at (110, 200).getRed(), at (110, 200).getGreen());
        const auto tall = highestAbove (image, juce::roundToInt (200 * scale), 200);
        const auto low = highestAbove (image, juce::roundToInt (110 * scale), 200);
        EXPECT_LT (tall, low - juce::roundToInt (2 * scale));
        // Nothing outside the line's area (x 100..300, rows 152..216).
        for (auto [x, y] : { std::pair { 98.0f, 200.0f }, std::pair { 302.0f, 200.0f }, std::pair { 200.0f, 218.0f }, std::pair { 200.0f, 150.0f } })
            EXPECT_EQ (at (x, y).getAlpha(), 0) << x << ", " << y;
    }
}

TEST (LiveLines, LinesAreNotDrawnWithoutTheDevicesMeterPassOrOutsideTheClip)
{
    struct Case
    {
        const char* name;
        bool broken, wanted;
        juce::Rectangle<int> clip;
    };
    const Case cases[] {
        { "effects off", false, false, { 0, 0, 400, 300 } },
        { "no meter pass", true, true, { 0, 0, 400, 300 } },
        { "clipped away", false, true, { 0, 0, 400, 140 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SoftwareBoard sb;
        GpuFx::Switchboard broken ([] (const char* name)
                                   { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                                   []() -> std::unique_ptr<GpuFx::Device>
                                   { return std::make_unique<BrokenDevice>(); });
        auto& board = c.broken ? broken : sb.board;
        DrawnLine drawn (board, c.wanted);
        const auto image = drawn.paint (c.clip);
        for (int y = 0; y < 300; y += 2)
            for (int x = 0; x < 400; x += 2)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        // Stepped all the same, and never made a renderer or reported anything.
        ASSERT_EQ (drawn.layer.lines.size(), 1u);
        EXPECT_GT (drawn.layer.lines[0].energy[50], 0.0f);
        EXPECT_EQ (drawn.layer.lines[0].renderer, nullptr);
        EXPECT_FALSE (board.hasFailed());
    }
}
