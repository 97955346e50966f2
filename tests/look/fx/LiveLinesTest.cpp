#include "look/fx/Particles.h"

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
