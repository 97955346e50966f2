/*
 * Checks how a particle layer moves, ages, limits, repaints and draws its particles, frame by
 * frame, without a window or a real clock. LayerFixture puts its own fields behind the layer's
 * clock, repaint sink and GPU switch, so a test sets a time or flag, steps the layer and reads
 * particles and rectangles back. Tests write layer.particles directly or fill it through bursts.
 * The layer remembers its last clock reading and the tiles it last touched, so successive steps
 * within a test build on each other and cannot be reordered freely.
 */
#include "look/fx/Particles.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using Particle = Fx::ParticleLayer::Particle;

/** A layer with a hand-driven clock, a recorded repaint sink and a GPU switch. */
struct LayerFixture
{
    explicit LayerFixture (int w = 640, int h = 384)
    {
        layer.setSize (w, h);
        // The hooks capture this, so a fixture must stay where it was built; a copy or move would
        // leave them reading the old object.
        layer.clockMs = [this]
        { return nowMs; };
        layer.repaintArea = [this] (juce::Rectangle<int> r)
        { repaints.push_back (r); };
        layer.gpuActive = [this]
        { return gpu; };
        // A set seed gives the random sparks and emitters the same values on every run, which the
        // statistical bounds below rely on.
        layer.random.setSeed (1234);
    }

    /** Steps at 60 frames per second. */
    void step()
    {
        nowMs += 1000.0 / 60.0;
        // Cleared before the step, so afterwards the list holds only what this one frame asked to
        // repaint. Tests that call layer.step() themselves must clear it on their own.
        repaints.clear();
        layer.step();
    }

    // Motion 2 keeps the particle where it is placed, so its tiles and bounds can be worked out by
    // hand. The default life of 10 seconds outlasts the short tests.
    static Particle still (float x, float y, float life = 10.0f)
    {
        Particle p;
        p.x = x;
        p.y = y;
        p.life = life;
        p.motion = 2;
        return p;
    }

    Fx::ParticleLayer layer;
    double nowMs = 5000.0;
    // Selects the particle limit as well as the drawing path: 700 when false, 16000 when true.
    bool gpu = false;
    std::vector<juce::Rectangle<int>> repaints;
};
} // namespace

// The cases form one sequence, since each step is measured from the reading before it. The jump
// back to 4000 gives 0 but still becomes the new reference, so 4020 gives 0.02; the stall of 4980
// ms is cut to 0.05.
TEST (ParticleLayer, StepLengthStartsAtOneSixtiethIgnoresABackwardClockAndIsCapped)
{
    LayerFixture f;
    struct Case
    {
        double nowMs;
        float dt;
    };
    // The first step has no previous time; then forward, backward and a long stall.
    for (const auto& c : { Case { 5000.0, 1.0f / 60.0f }, Case { 5010.0, 0.01f }, Case { 4000.0, 0.0f }, Case { 4020.0, 0.02f }, Case { 9000.0, 0.05f } })
    {
        f.nowMs = c.nowMs;
        const auto before = f.layer.time;
        f.layer.step();
        EXPECT_NEAR (f.layer.lastDt, c.dt, 1.0e-6f) << c.nowMs;
        EXPECT_NEAR (f.layer.time - before, c.dt, 1.0e-6f) << c.nowMs;
    }
}

TEST (ParticleLayer, FreeFlightEasedTravelAndFixedParticlesMoveAsTheirMotionSays)
{
    LayerFixture f;
    Particle free;
    free.x = 100.0f;
    free.y = 100.0f;
    free.vx = 60.0f;
    free.vy = -30.0f;
    free.drag = 2.0f;
    free.gravity = 120.0f;
    free.life = 5.0f;
    Particle eased = LayerFixture::still (0.0f, 0.0f, 2.0f);
    eased.motion = 1;
    eased.originX = 200.0f;
    eased.originY = 200.0f;
    eased.vx = 40.0f;
    eased.vy = -80.0f;
    // One step short of 0.5, so that after the step the age is 0.5 of a life of 2. The particle
    // starts at 0, 0 to show that eased travel is computed from its origin and age, not from its
    // last place.
    eased.age = 0.5f - 1.0f / 60.0f;
    const auto fixed = LayerFixture::still (300.0f, 300.0f);
    f.layer.particles = { free, eased, fixed };

    f.step();
    ASSERT_EQ (f.layer.particleCount(), 3);
    const auto dt = 1.0f / 60.0f;
    // Drag damps the velocity first, gravity is added undamped, and the new velocity then moves
    // the particle. Another order would change the expected numbers.
    const auto k = std::exp (-2.0f * dt);
    EXPECT_NEAR (f.layer.particles[0].vx, 60.0f * k, 1.0e-4f);
    EXPECT_NEAR (f.layer.particles[0].vy, -30.0f * k + 120.0f * dt, 1.0e-4f);
    EXPECT_NEAR (f.layer.particles[0].x, 100.0f + 60.0f * k * dt, 1.0e-4f);
    EXPECT_NEAR (f.layer.particles[0].y, 100.0f + (-30.0f * k + 120.0f * dt) * dt, 1.0e-4f);

    // A quarter through its life: s = 0.25, smoothstep 0.15625 of the whole travel.
    EXPECT_NEAR (f.layer.particles[1].x, 200.0f + 40.0f * 0.15625f, 1.0e-3f);
    // Smoothstep is s² (3 - 2s) = 0.0625 × 2.5 = 0.15625, so y is 200 - 12.5 = 187.5.
    EXPECT_NEAR (f.layer.particles[1].y, 200.0f - 80.0f * 0.15625f, 1.0e-3f);

    EXPECT_EQ (f.layer.particles[2].x, 300.0f);
    EXPECT_EQ (f.layer.particles[2].y, 300.0f);
}

TEST (ParticleLayer, TurbulenceFieldAtTheOriginAndItsUse)
{
    const auto field = Fx::ParticleLayer::turbulenceField (0.0f, 0.0f, 20.0f, 0.0f, 0.0f);
    EXPECT_NEAR (field.x, 1.14f * std::sin (1.7f) + 0.3f * 3.7f, 1.0e-5f);
    EXPECT_NEAR (field.y, -(1.0f + 0.3f * 3.7f), 1.0e-5f);

    // Only a particle with turbulence above 0 feels the field.
    LayerFixture f;
    Particle calm = LayerFixture::still (0.0f, 0.0f);
    calm.motion = 0;
    Particle stirred = calm;
    stirred.turbulence = 0.5f;
    f.layer.particles = { calm, stirred };
    f.step();
    EXPECT_EQ (f.layer.particles[0].vx, 0.0f);
    // Read after the step, because the layer advances its time before it samples the field. The
    // place sampled is the one before the particle moves.
    const auto t = f.layer.time;
    const auto expected = Fx::ParticleLayer::turbulenceField (0.0f, 0.0f, 20.0f, 0.0f, t) * (0.5f * 20.0f * 3.4f / 60.0f);
    EXPECT_NEAR (f.layer.particles[1].vx, expected.x, 1.0e-4f);
    EXPECT_NEAR (f.layer.particles[1].vy, expected.y, 1.0e-4f);
}

TEST (ParticleLayer, AParentThatDiesBeforeMovingBurstsIntoARingOfSparksInTheSameStep)
{
    LayerFixture f;
    // A life of 0.01 s is shorter than one step of 1/60 s, so the parent dies in the first step.
    // The sparks must appear exactly at its old place, which shows that neither it nor they moved
    // in that step.
    Particle parent = LayerFixture::still (100.0f, 120.0f, 0.01f);
    parent.motion = 0;
    parent.vx = 900.0f; // would carry it far if it moved
    parent.children = 8;
    parent.size = 2.0f;
    parent.gravity = 80.0f;
    parent.argb = 0x80102030;
    f.layer.particles = { parent };

    f.step();
    ASSERT_EQ (f.layer.particleCount(), 8);
    std::array<bool, 8> slots {};
    for (const auto& s : f.layer.particles)
    {
        EXPECT_EQ (s.x, 100.0f);
        EXPECT_EQ (s.y, 120.0f);
        EXPECT_EQ (s.shape, 3);
        EXPECT_EQ (s.children, 0);
        EXPECT_FLOAT_EQ (s.size, 2.6f);
        EXPECT_FLOAT_EQ (s.gravity, 20.0f);
        EXPECT_FLOAT_EQ (s.drag, 2.5f);
        EXPECT_GE (s.life, 0.35f);
        EXPECT_LT (s.life, 0.75f);
        EXPECT_EQ (s.argb, 0x8047535Fu);

        // Velocity: the ring's own part plus 0.3 of the parent's.
        const auto vx = s.vx - 0.3f * 900.0f;
        // With the inherited 270 taken off vx, what is left is the spark's own speed: 5 to 12
        // times the parent's size of 2, so 10 to 24.
        const auto speed = std::hypot (vx, s.vy);
        EXPECT_GE (speed, 5.0f * 2.0f - 1.0e-3f);
        EXPECT_LT (speed, 12.0f * 2.0f);
        auto angle = std::atan2 (s.vy, vx);
        if (angle < 0.0f)
            angle += juce::MathConstants<float>::twoPi;
        const auto slot = angle / (juce::MathConstants<float>::twoPi / 8.0f);
        // The ring has one 45 degree sector per child. The small addition keeps an angle rounded
        // to just below a sector's start from counting in the sector before.
        const auto j = (int) std::floor (slot + 1.0e-4f);
        ASSERT_GE (j, 0);
        ASSERT_LT (j, 8);
        // A spark strays over at most the first 0.6 of its sector, 27 of 45 degrees, so two sparks
        // never share one and every slot gets filled.
        EXPECT_LT (slot - (float) j, 0.6f + 1.0e-3f);
        slots[(size_t) j] = true;
    }
    for (auto s : slots)
        EXPECT_TRUE (s);

    // Sparks never have children: the next deaths add nothing.
    for (int i = 0; i < 60; ++i)
        f.step();
    EXPECT_EQ (f.layer.particleCount(), 0);
}

// Each channel moves 3/13 of the way to 255 and the fraction is dropped: 0x10 is 16 + 239 × 3/13 =
// 71.15, giving 71 or 0x47. White cannot get lighter, and the colour is lightened even at alpha 0.
TEST (ParticleLayer, SparkColourIsLightenedByThreeThirteenthsKeepingAlpha)
{
    struct Case
    {
        std::uint32_t in, out;
    };
    for (const auto& c : { Case { 0xFF000000, 0xFF3A3A3A }, Case { 0x80FFFFFF, 0x80FFFFFF }, Case { 0x00FF0080, 0x00FF3A9D }, Case { 0xFF102030, 0xFF47535F } })
        EXPECT_EQ (Fx::ParticleLayer::sparkColour (c.in), c.out) << std::hex << c.in;
}

TEST (ParticleLayer, ChildSparksFillOnlyTheRoomLeftUnderTheLimit)
{
    struct Case
    {
        bool gpu;
        int others, children, expectedTotal;
    };
    // 690 survivors + 30 children -> 10 sparks (700); the GPU limit is 16000.
    for (const auto& c : { Case { false, 690, 30, 700 }, Case { false, 700, 5, 700 }, Case { false, 100, 30, 130 }, Case { true, 15990, 30, 16000 }, Case { true, 690, 30, 720 } })
    {
        LayerFixture f;
        f.gpu = c.gpu;
        f.layer.particles.assign ((size_t) c.others, LayerFixture::still (50.0f, 50.0f));
        auto parent = LayerFixture::still (60.0f, 60.0f, 0.001f);
        parent.children = c.children;
        // The parent sits in the middle so that survivors on both sides of it must count. Its own
        // place is free once it dies: with 690 others there is room for 10 sparks, not 9.
        f.layer.particles.insert (f.layer.particles.begin() + c.others / 2, parent);
        f.step();
        EXPECT_EQ (f.layer.particleCount(), c.expectedTotal) << c.gpu << " " << c.others;
    }
}

// The band reaches about 200 px above the layer and 40 px below it. At height 384 a particle at
// 423 stays and one at 425 goes, while x plays no part.
TEST (ParticleLayer, ParticlesLeavingTheVerticalBandAreRemovedButNotSideways)
{
    struct Case
    {
        float x, y;
        bool kept;
    };
    LayerFixture f (640, 384);
    for (const auto& c : { Case { 10.0f, -250.0f, false }, Case { 10.0f, -199.0f, true }, Case { -5000.0f, 100.0f, true }, Case { 10.0f, 384.0f + 41.0f, false }, Case { 10.0f, 384.0f + 39.0f, true }, Case { 9000.0f, 10.0f, true } })
    {
        f.layer.particles = { LayerFixture::still (c.x, c.y) };
        f.step();
        EXPECT_EQ (f.layer.particleCount(), c.kept ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST (ParticleLayer, RepaintsTheTouchedTilesMergedGreedily)
{
    LayerFixture f (600, 384); // 10 x 6 tiles, the last column clipped to 600
    // A dot of size 1 reaches 24.2 px: at a tile's centre it marks that tile only.
    f.layer.particles = { LayerFixture::still (96.0f, 96.0f), LayerFixture::still (160.0f, 96.0f), LayerFixture::still (96.0f, 160.0f), LayerFixture::still (610.0f, 350.0f) };
    f.step();
    // Tiles are 64 px and are merged along a row first, then downwards only where the whole width
    // continues. The lone tile in the second row is narrower than the pair above, so it stays
    // separate. The particle at x = 610 is outside the layer but its reach still marks the last
    // column.
    const std::vector<juce::Rectangle<int>> first { { 64, 64, 128, 64 }, { 64, 128, 64, 64 }, { 576, 320, 24, 64 } };
    EXPECT_EQ (f.repaints, first);

    // Next frame: the union with last frame's tiles; a 2 x 2 block is one rectangle.
    f.layer.particles = { LayerFixture::still (160.0f, 160.0f) };
    f.step();
    // The old tiles have to be included to erase what was drawn there, which is why the last
    // column appears again without a particle.
    const std::vector<juce::Rectangle<int>> second { { 64, 64, 128, 128 }, { 576, 320, 24, 64 } };
    EXPECT_EQ (f.repaints, second);

    // A dot on a tile corner reaches into four tiles.
    f.layer.particles = { LayerFixture::still (320.0f, 192.0f) };
    f.step();
    // Only the tiles of the frame just before are carried over, so the rest of the second frame's
    // union is not repeated.
    const std::vector<juce::Rectangle<int>> third { { 128, 128, 64, 64 }, { 256, 128, 128, 128 } };
    EXPECT_EQ (f.repaints, third);
}

// With a life of 0.03 s the particle survives the first step at 0.0167 and dies in the second at
// 0.033. That step must still repaint the tile, or the last image would stay on screen.
TEST (ParticleLayer, RepaintsOnceAfterTheLastDeathThenStops)
{
    LayerFixture f;
    const std::vector<juce::Rectangle<int>> oneTile { { 64, 64, 64, 64 } };
    f.layer.particles = { LayerFixture::still (96.0f, 96.0f, 0.03f) };
    f.step();
    EXPECT_EQ (f.repaints, oneTile);
    f.step(); // dies here; its last image is cleared
    EXPECT_EQ (f.layer.particleCount(), 0);
    EXPECT_EQ (f.repaints, oneTile);
    f.step();
    EXPECT_TRUE (f.repaints.empty());
    f.step();
    EXPECT_TRUE (f.repaints.empty());
}

TEST (ParticleLayer, ClearingDropsEveryParticleAndRepaintsWhereTheyWereDrawn)
{
    LayerFixture f;
    auto parent = LayerFixture::still (96.0f, 96.0f, 0.03f);
    parent.children = 5;
    f.layer.particles = { parent, LayerFixture::still (224.0f, 96.0f) };
    f.step();
    f.repaints.clear();

    // Clearing repaints at once rather than at the next step, and it also forgets the touched
    // tiles. The two rectangles stay apart because an untouched tile lies between them.
    f.layer.clearParticles();
    EXPECT_EQ (f.layer.particleCount(), 0);
    const std::vector<juce::Rectangle<int>> drawn { { 64, 64, 64, 64 }, { 192, 64, 64, 64 } };
    EXPECT_EQ (f.repaints, drawn);

    // The dying parent leaves no sparks behind, and the cleared area is not repainted again.
    f.step();
    EXPECT_EQ (f.layer.particleCount(), 0);
    EXPECT_TRUE (f.repaints.empty());
}

TEST (ParticleLayer, ALayerWithoutSizeRepaintsNothingButParticlesMove)
{
    LayerFixture f (0, 0);
    // At height 0 the vertical band still holds y = -100, so the particle survives the step and
    // can be read below.
    Particle p = LayerFixture::still (10.0f, -100.0f);
    p.motion = 0;
    p.vx = 60.0f;
    f.layer.particles = { p };
    f.step();
    EXPECT_TRUE (f.repaints.empty());
    EXPECT_GT (f.layer.particles[0].x, 10.0f);
}

TEST (ParticleLayer, LiveBoundsCoverEveryParticlesExtentGrownAndClipped)
{
    LayerFixture f (640, 384);
    EXPECT_TRUE (f.layer.liveBounds().isEmpty());

    struct Case
    {
        Particle p;
        float extent;
    };
    // Sets the fields of several looks at once, so the extent shows which look won: taking motion
    // from 1 to 0 turns 18 into 2.6, and dropping ember then gives 10.
    auto make = [] (std::uint8_t motion, std::uint8_t shape, std::uint8_t streak, std::uint8_t ember)
    {
        auto p = LayerFixture::still (100.0f, 100.0f);
        p.size = 2.0f;
        p.motion = motion;
        p.shape = shape;
        p.streak = streak;
        p.ember = ember;
        p.length = 10.0f;
        p.ringGrowth = 5.0f;
        return p;
    };
    // First match wins: fixed, eased, ember, ring, streak, star, dot.
    for (const auto& c : { Case { make (2, 1, 1, 1), 12.0f }, Case { make (1, 1, 1, 1), 18.0f }, Case { make (0, 1, 1, 1), 2.6f }, Case { make (0, 1, 1, 0), 10.0f }, Case { make (0, 3, 1, 0), 15.4f }, Case { make (0, 3, 0, 0), 3.6f }, Case { make (0, 0, 0, 0), 2.0f } })
        EXPECT_FLOAT_EQ (Fx::ParticleLayer::extent (c.p), c.extent);

    f.layer.particles = { make (0, 3, 0, 0) };
    EXPECT_EQ (f.layer.liveBounds(), juce::Rectangle<int>::leftTopRightBottom (74, 74, 126, 126));
    auto corner = make (0, 0, 0, 0);
    corner.x = 630.0f;
    corner.y = 5.0f;
    f.layer.particles.push_back (corner);
    // The second particle is near the top right corner, so the union is cut at y = 0 and x = 640
    // instead of running past the layer.
    EXPECT_EQ (f.layer.liveBounds(), juce::Rectangle<int>::leftTopRightBottom (74, 0, 640, 126));
    f.layer.particles = { LayerFixture::still (-500.0f, 100.0f) };
    EXPECT_TRUE (f.layer.liveBounds().isEmpty());
}

TEST (ParticleLayer, BurstsMakeTheirCountWithinTheLimitAndEmittersFollowTheirRate)
{
    LayerFixture f;
    Fx::BurstSpec burst;
    burst.x = 50.0f;
    burst.y = 60.0f;
    burst.count = 30;
    burst.spread = 0.4f;
    burst.argb = 0xFF20A0FF;
    for (int style = 0; style < Fx::kParticleStyles; ++style)
    {
        f.layer.setParticleStyle (style);
        f.layer.particles.clear();
        EXPECT_EQ (f.layer.addBurst (burst, { 100.0f, 200.0f }), 30) << style;
        for (const auto& p : f.layer.particles)
        {
            EXPECT_EQ (p.x, 150.0f) << style;
            EXPECT_EQ (p.y, 260.0f) << style;
            EXPECT_GT (p.life, 0.0f);
            EXPECT_GT (p.size, 0.0f);
            EXPECT_EQ (p.argb & 0xFFFFFF, 0x20A0FFu);
            // Free particles fly within the spread around straight up.
            if (p.motion == 0 && (p.vx != 0.0f || p.vy != 0.0f) && style != 8)
            {
                // A spread of 0.4 is the full width of the fan, so a particle may lean 0.2 to
                // either side. Up is -π/2 because y grows downwards.
                EXPECT_NEAR (std::atan2 (p.vy, p.vx), -juce::MathConstants<float>::halfPi, 0.2f + 1.0e-3f) << style;
            }
        }
    }
    // A style out of range from a damaged setting takes the nearest one.
    f.layer.setParticleStyle (-3);
    EXPECT_EQ (f.layer.getParticleStyle(), 0);
    f.layer.setParticleStyle (Fx::kParticleStyles + 4);
    EXPECT_EQ (f.layer.getParticleStyle(), Fx::kParticleStyles - 1);
    f.layer.setParticleStyle (0);

    f.layer.particles.assign (690, LayerFixture::still (0.0f, 0.0f));
    // With 690 particles present only 10 of the 30 fit, and the return value counts those really
    // added.
    EXPECT_EQ (f.layer.addBurst (burst, {}), 10);
    EXPECT_EQ (f.layer.particleCount(), 700);

    // An emitter of 9 per second emits 9 x dt on average.
    f.layer.particles.clear();
    // No step has run, so the step length that the rate is multiplied by is set by hand.
    f.layer.lastDt = 1.0f / 60.0f;
    burst.count = 1;
    burst.rate = 9.0f;
    int emitted = 0;
    for (int i = 0; i < 600; ++i)
        emitted += f.layer.addBurst (burst, {});
    // Each call emits 9 / 60 = 0.15 particles on average, about 90 over 600 calls. The bounds are
    // wide because emission is random.
    EXPECT_GT (emitted, 60);
    EXPECT_LT (emitted, 120);
}

TEST (ParticleLayer, AStressBurstIsTwentySparksInsideItsArea)
{
    LayerFixture f;
    const juce::Rectangle<int> area (0, 256, 640, 128);
    for (int i = 0; i < 10; ++i)
    {
        f.layer.particles.clear();
        ASSERT_EQ (f.layer.addStressBurst (area), 20);
        EXPECT_TRUE (area.toFloat().contains (f.layer.particles[0].x, f.layer.particles[0].y));
        // The whole burst shares one random origin, so checking the first particle's place covers
        // all twenty.
        EXPECT_EQ (f.layer.particles[0].x, f.layer.particles[19].x);
    }
    EXPECT_EQ (f.layer.addStressBurst ({}), 0);
}

TEST (ParticleLayer, SteppingAndBurstingAllocateNothingOnceWarm)
{
    LayerFixture f;
    std::array<juce::Rectangle<int>, 64> seen;
    size_t repaintCount = 0;
    // Writes into a fixed array, since the fixture's growing vector would itself allocate and
    // spoil the count.
    f.layer.repaintArea = [&] (juce::Rectangle<int> r)
    { seen[repaintCount++ % seen.size()] = r; };
    Fx::BurstSpec burst;
    burst.x = 320.0f;
    burst.y = 300.0f;
    burst.count = 40;
    burst.spread = 6.0f;
    burst.children = 4;
    for (int i = 0; i < 5; ++i)
    {
        f.layer.addBurst (burst, {});
        f.nowMs += 16.0;
        f.layer.step();
    }

    // Counting starts only after the warm-up. The loop adds up to 60 particles a round, so the
    // layer can grow past its warm-up size and must already have room for that.
    ScopedAllocationCount allocations;
    for (int i = 0; i < 120; ++i)
    {
        f.layer.addBurst (burst, {});
        f.layer.addStressBurst ({ 0, 0, 640, 384 });
        f.nowMs += 16.0;
        f.layer.step();
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_GT (repaintCount, 0u);
}

TEST (ParticleLayer, CpuPaintDrawsAFaintHaloAndABrightCore)
{
    LayerFixture f (64, 64);
    auto p = LayerFixture::still (32.0f, 32.0f);
    p.size = 8.0f;
    p.argb = 0xFFFF0000;
    f.layer.particles = { p };
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (image);
        f.layer.paint (g);
    }
    // At birth r = size and a = 1: an opaque core whitened by 0.4 inside a halo of alpha 0.35.
    const auto core = image.getPixelAt (32, 32);
    // 12 px from the centre lies between the core's radius of 0.6 × 8 = 4.8 and the halo's of 1.8
    // × 8 = 14.4. The alpha there is 0.35 × 255, about 89, and 16 px out nothing is drawn.
    const auto halo = image.getPixelAt (32 + 12, 32);
    EXPECT_EQ (core.getAlpha(), 255);
    EXPECT_GT (core.getGreen(), 80); // whitened by 0.4 at birth
    EXPECT_NEAR (halo.getAlpha(), 89, 3);
    EXPECT_EQ (image.getPixelAt (32 + 16, 32).getAlpha(), 0);

    // A particle at the end of its life draws nothing.
    f.layer.particles[0].age = f.layer.particles[0].life;
    juce::Image empty (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (empty);
        f.layer.paint (g);
    }
    EXPECT_EQ (empty.getPixelAt (32, 32).getAlpha(), 0);
}

TEST (ParticleLayer, TakesNoMouseClicks)
{
    LayerFixture f;
    EXPECT_FALSE (f.layer.hitTest (10, 10));
    // Both start as true, so a false can only have come from the layer.
    bool self = true, children = true;
    f.layer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (ParticleLayerFuzz, MutatedBurstRecordsNeverBreakTheLayer)
{
    LayerFixture f;
    juce::Random rng (77);
    Fx::BurstSpec base;
    base.x = 100.0f;
    base.y = 100.0f;
    base.count = 12;
    for (int round = 0; round < 2000; ++round)
    {
        auto burst = base;
        // Overwrites one to six random bytes, which can yield NaN, huge or negative values. This
        // works only while BurstSpec holds plain values; a member that owns memory would be
        // corrupted here.
        auto* bytes = reinterpret_cast<unsigned char*> (&burst);
        for (int m = rng.nextInt (6) + 1; --m >= 0;)
            bytes[rng.nextInt ((int) sizeof (burst))] = (unsigned char) rng.nextInt (256);
        // Runs two past the valid styles at either end, so the clamping is exercised too.
        f.layer.setParticleStyle (rng.nextInt (Fx::kParticleStyles + 4) - 2);
        f.gpu = rng.nextInt (4) == 0;
        f.layer.addBurst (burst, { (float) rng.nextInt (50), 0.0f });

        Fx::HitLineSpec line;
        line.x = rng.nextFloat() * 800.0f - 100.0f;
        line.y = rng.nextFloat() * 500.0f;
        line.width = rng.nextInt (10) == 0 ? std::numeric_limits<float>::quiet_NaN() : rng.nextFloat() * 2000.0f - 100.0f;
        line.keyWidth = rng.nextFloat() * 60.0f;
        line.notes.push_back ({ rng.nextFloat() * 900.0f - 200.0f, rng.nextFloat() * 40.0f, 0xFFFFFFFF, 60 });
        f.layer.beginFeeding();
        f.layer.feedHitLine (&f, line, {});

        f.nowMs += rng.nextInt (40);
        f.layer.step();
        // The larger limit is used in every round because the GPU switch flips at random while
        // particles carry over from one round to the next.
        ASSERT_LE (f.layer.particleCount(), Fx::ParticleLayer::kGpuLimit);
        for (const auto& r : f.repaints)
            ASSERT_TRUE (f.layer.getLocalBounds().contains (r));
        f.repaints.clear();
    }
}
