#include "look/fx/Particles.h"

#include "SoftwareBoard.h"
#include "support/CapturedLog.h"
#include "support/PixelDifference.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Particle = Fx::ParticleLayer::Particle;

Particle base()
{
    Particle p;
    p.x = 100.0f;
    p.y = 80.0f;
    p.age = 0.25f;
    p.life = 1.0f;
    p.size = 4.0f;
    p.argb = 0xFFFF8040;
    return p;
}

GpuFx::Sprite spriteOf (const Particle& p, bool* wide = nullptr, float scale = 1.0f)
{
    auto glow = false;
    const auto s = Fx::ParticleLayer::spriteFor (p, scale, glow);
    if (wide != nullptr)
        *wide = glow;
    return s;
}

int alphaOf (const GpuFx::Sprite& s)
{
    return (int) (s.argb >> 24);
}

/** A layer over a switchboard of its own, painted into an image of its size. */
struct PaintedLayer
{
    explicit PaintedLayer (GpuFx::Switchboard* board)
    {
        layer.setSize (256, 192);
        layer.gpu = board;
    }

    /** Draws on the CPU path, whatever device the machine offers. */
    void useCpu()
    {
        layer.gpuActive = []
        { return false; };
    }

    juce::Image paint()
    {
        juce::Image target (juce::Image::ARGB, layer.getWidth(), layer.getHeight(), true);
        juce::Graphics g (target);
        layer.paint (g);
        return target;
    }

    Fx::ParticleLayer layer;
};

/** A cloud of particles of every size the CPU stamps, at fractional places, of many colours and
    ages: the same cloud on every run. */
void addCloud (Fx::ParticleLayer& layer)
{
    juce::Random random (67);
    for (int i = 0; i < 90; ++i)
    {
        auto p = base();
        p.x = 8.0f + 240.0f * random.nextFloat();
        p.y = 8.0f + 176.0f * random.nextFloat();
        p.size = 0.5f + 11.5f * random.nextFloat();
        p.age = 0.9f * random.nextFloat();
        p.argb = 0xFF000000u | (juce::uint32) random.nextInt (0x1000000);
        layer.particles.push_back (p);
    }
}

/** The layer painted at a display scale over an opaque backdrop, as the window lays it. */
juce::Image paintOverBackdrop (Fx::ParticleLayer& layer, int scale, juce::Rectangle<int> clip = {})
{
    juce::Image target (juce::Image::ARGB, scale * layer.getWidth(), scale * layer.getHeight(), true);
    juce::Graphics g (target);
    g.fillAll (juce::Colour (0xFF141820));
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    layer.paint (g);
    return target;
}

int litPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

} // namespace

TEST (ParticleDrawing, TheFirstMatchingLookWins)
{
    // u = 0.25, f = 0.75, S = (0.5 f + 0.5) × size × 2.2 = 7.7 at size 4.
    const auto S = 7.7f;
    struct Case
    {
        const char* what;
        std::function<void (Particle&)> make;
        int cell;
        bool wide;
        float size;
    };
    const Case cases[] = {
        { "ring before a fixed streak", [] (Particle& p)
          { p.shape = 1; p.motion = 2; p.ringGrowth = 3.0f; },
          1,
          false,
          4.0f * (1.0f + 2.0f * (1.0f - 0.5625f)) * 2.0f },
        { "fixed streak before travel and ember", [] (Particle& p)
          { p.motion = 2; p.ember = 1; p.length = 40.0f; },
          2,
          true,
          (1.0f - 0.55f * 0.25f) * 8.0f },
        { "travel before an ember", [] (Particle& p)
          { p.motion = 1; p.ember = 1; },
          2,
          true,
          8.0f },
        { "ember star before turbulence", [] (Particle& p)
          { p.ember = 1; p.shape = 3; p.turbulence = 1.0f; },
          3,
          true,
          (1.15f - 0.55f * 0.25f) * 8.0f },
        { "ember dot before turbulence", [] (Particle& p)
          { p.ember = 1; p.turbulence = 1.0f; },
          0,
          false,
          (0.45f * 0.25f + 0.75f) * 8.0f },
        { "turbulence before a streak", [] (Particle& p)
          { p.turbulence = 1.0f; p.streak = 1; },
          0,
          true,
          4.0f * (0.25f * std::pow (0.75f, 5.0f) + 1.0f) * 2.2f },
        { "streak before wobble", [] (Particle& p)
          { p.streak = 1; p.wobble = 3.0f; },
          2,
          false,
          0.6f * S },
        { "wobble before a star", [] (Particle& p)
          { p.wobble = 3.0f; p.shape = 3; },
          0,
          false,
          S },
        { "star", [] (Particle& p)
          { p.shape = 3; },
          3,
          false,
          1.6f * S },
        { "anything else", [] (Particle&) {}, 0, false, S },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = base();
        c.make (p);
        bool wide = false;
        const auto s = spriteOf (p, &wide);
        EXPECT_EQ ((int) s.cell, c.cell);
        EXPECT_EQ (wide, c.wide);
        EXPECT_NEAR (s.size, c.size, 0.001f);
        EXPECT_FLOAT_EQ (s.x, 100.0f);
        EXPECT_FLOAT_EQ (s.y, 80.0f);
        // Twice the pixel scale, twice the sprite.
        EXPECT_NEAR (spriteOf (p, nullptr, 2.0f).size, 2.0f * c.size, 0.002f);
    }
}

TEST (ParticleDrawing, AStreakStretchesWithItsSpeedUpToSeven)
{
    struct Case
    {
        float size, vx, vy, stretch;
    };
    const Case cases[] = {
        { 4.0f, 0.0f, 0.0f, 1.0f },          // at rest
        { 4.0f, 36.0f * 4.0f, 0.0f, 7.0f },  // 36 × size: the limit
        { 4.0f, 0.0f, 100.0f * 4.0f, 7.0f }, // beyond it
        { 4.0f, 18.0f * 4.0f * 0.6f, 18.0f * 4.0f * 0.8f, 4.0f },
        { 0.1f, 3.6f, 0.0f, 4.6f }, // below size 1/6 the divisor stays 1
    };
    for (const auto& c : cases)
    {
        auto p = base();
        p.streak = 1;
        p.size = c.size;
        p.vx = c.vx;
        p.vy = c.vy;
        const auto s = spriteOf (p);
        EXPECT_NEAR (s.stretch, c.stretch, 0.001f) << c.size << " " << c.vx << " " << c.vy;
        EXPECT_NEAR (s.angle, std::atan2 (c.vy, c.vx), 0.0001f);
    }
}

TEST (ParticleDrawing, AtTheEndOfItsLifeEveryLookIsTransparent)
{
    const std::function<void (Particle&)> looks[] = {
        [] (Particle&) {},
        [] (Particle& p)
        { p.shape = 1; },
        [] (Particle& p)
        { p.shape = 3; },
        [] (Particle& p)
        { p.streak = 1; p.vx = 50.0f; },
        [] (Particle& p)
        { p.motion = 2; p.length = 20.0f; },
        [] (Particle& p)
        { p.motion = 1; },
        [] (Particle& p)
        { p.ember = 1; },
        [] (Particle& p)
        { p.ember = 1; p.shape = 3; },
        [] (Particle& p)
        { p.turbulence = 2.0f; },
    };
    int index = 0;
    for (const auto& look : looks)
    {
        auto p = base();
        look (p);
        p.age = p.life;
        EXPECT_EQ (alphaOf (spriteOf (p)), 0) << "look " << index;
        p.age = 0.5f * p.life;
        EXPECT_GT (alphaOf (spriteOf (p)), 0) << "look " << index;
        ++index;
    }
}

TEST (ParticleDrawing, ARingGrowsToItsGrowthFactorOverItsLife)
{
    auto p = base();
    p.shape = 1;
    p.ringGrowth = 3.5f;
    p.age = 0.0f;
    EXPECT_NEAR (spriteOf (p, nullptr, 2.0f).size, 4.0f * 2.0f * 2.0f, 0.001f);
    EXPECT_EQ (alphaOf (spriteOf (p)), juce::roundToInt (0.9f * 255.0f));
    p.age = p.life;
    EXPECT_NEAR (spriteOf (p, nullptr, 2.0f).size, 4.0f * 3.5f * 2.0f * 2.0f, 0.001f);
}

TEST (ParticleDrawing, ColourWhitensWithYouthAndOpacityScalesByItsRoot)
{
    auto p = base();
    p.age = 0.0f;
    const auto young = juce::Colour (spriteOf (p).argb);
    // 0.4 of the way to white at birth.
    EXPECT_EQ (young.getRed(), 255);
    EXPECT_NEAR (young.getGreen(), 0x80 + 0.4f * (255 - 0x80), 1);
    EXPECT_NEAR (young.getBlue(), 0x40 + 0.4f * (255 - 0x40), 1);
    EXPECT_EQ (young.getAlpha(), 255);

    p.opacity = 0.25f;
    EXPECT_EQ (alphaOf (spriteOf (p)), 128); // 255 × sqrt (0.25), re-quantised
    p.opacity = -1.0f;
    EXPECT_EQ (alphaOf (spriteOf (p)), 0);
}

TEST (ParticleDrawing, TheCpuDrawsTwoCirclesOfDiameters36And12TimesR)
{
    PaintedLayer painted (nullptr);
    painted.useCpu();
    auto p = base();
    p.age = 0.0f; // f = 1: r = size
    p.size = 20.0f;
    p.argb = 0xFFFFFFFF;
    painted.layer.particles.push_back (p);
    const auto image = painted.paint();
    const auto alphaAtDistance = [&] (float d)
    { return image.getPixelAt (juce::roundToInt (100.0f + d), 80).getAlpha(); };
    EXPECT_EQ (alphaAtDistance (0.0f), 255);
    EXPECT_EQ (alphaAtDistance (10.0f), 255);                                    // inside the core (radius 12)
    EXPECT_NEAR (alphaAtDistance (20.0f), juce::roundToInt (0.35f * 255.0f), 1); // the wide faint one (radius 36)
    EXPECT_NEAR (alphaAtDistance (34.0f), juce::roundToInt (0.35f * 255.0f), 1);
    EXPECT_EQ (alphaAtDistance (38.0f), 0);
}

TEST (ParticleDrawing, TheSoftwareDeviceDrawsTheParticlesAsSprites)
{
    SoftwareBoard sb;
    PaintedLayer painted (&sb.board);
    auto p = base();
    p.size = 6.0f;
    painted.layer.particles.push_back (p);
    const auto image = painted.paint();
    ASSERT_NE (painted.layer.spriteRenderer, nullptr);
    EXPECT_GT (image.getPixelAt (100, 80).getAlpha(), 100);
    // The blurred light reaches past the sprite's quad (S / 2 ≈ 5.8 px).
    EXPECT_GT (image.getPixelAt (100 + 8, 80).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100 + 60, 80).getAlpha(), 0);
    EXPECT_FALSE (sb.board.hasFailed());
}

TEST (ParticleDrawing, WithNoParticlesNothingIsDrawnAndNoRendererIsMade)
{
    SoftwareBoard sb;
    PaintedLayer painted (&sb.board);
    EXPECT_EQ (litPixels (painted.paint()), 0);
    EXPECT_EQ (painted.layer.spriteRenderer, nullptr);
}

TEST (ParticleDrawing, AFailedDeviceRenderStillShowsTheFrameOnTheCpu)
{
    CapturedLog log;
    GpuFx::Switchboard board ([] (const char* name)
                              { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                              []() -> std::unique_ptr<GpuFx::Device>
                              { return std::make_unique<BrokenDevice>(); });
    PaintedLayer failing (&board);
    PaintedLayer cpu (nullptr);
    cpu.useCpu();
    for (auto* painted : { &failing, &cpu })
    {
        auto p = base();
        p.size = 8.0f;
        painted->layer.particles.push_back (p);
    }
    ASSERT_TRUE (board.active());
    const auto shown = failing.paint();
    const auto expected = cpu.paint();
    EXPECT_GT (litPixels (expected), 100);
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            ASSERT_EQ (shown.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;
    EXPECT_TRUE (board.hasFailed());
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("failure in Fx::ParticleLayer"));
    // Later frames go straight to the CPU.
    EXPECT_FALSE (failing.layer.gpuActive());
}

TEST (ParticleDrawing, TheCpuPictureMatchesTheEarlierOneAtEachScale)
{
    // The references were painted by the CPU path that stamped at logical pixels and scaled
    // its image up on a HiDPI display. At scale 1 the picture is the same to the level; at
    // scale 2 the stamps are drawn at device pixels now, so edges are sharper than the old
    // upscaled ones: the mean difference stays small and the light laid is the same within
    // a few percent.
    struct Case
    {
        const char* name;
        int scale;
        juce::Rectangle<int> clip;
        int worstLevels;
        double meanLevels;
    };
    const Case cases[] = {
        { "cloud-1x", 1, {}, 0, 0.0 },
        { "cloud-clipped-1x", 1, { 37, 21, 101, 90 }, 0, 0.0 },
        { "cloud-2x", 2, {}, 128, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PaintedLayer painted (nullptr);
        painted.useCpu();
        addCloud (painted.layer);
        const auto image = paintOverBackdrop (painted.layer, c.scale, c.clip);

        const auto file = TestPaths::sourceFolder().getChildFile ("tests/look/fx/fixtures/particles-" + juce::String (c.name) + ".png");
        if (juce::SystemStats::getEnvironmentVariable ("TONARIUM_WRITE_PARTICLE_PICTURES", {}) == "1")
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, out);
            continue;
        }
        const auto reference = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (reference.isValid()) << file.getFullPathName();
        ASSERT_EQ (reference.getBounds(), image.getBounds());

        double sum = 0.0, light = 0.0, referenceLight = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
                light += a.getRed() + a.getGreen() + a.getBlue();
                referenceLight += b.getRed() + b.getGreen() + b.getBlue();
            }
        EXPECT_LE (largestChannelDifference (image, reference), c.worstLevels);
        EXPECT_LE (sum / (3.0 * image.getWidth() * image.getHeight()), c.meanLevels);
        EXPECT_NEAR (light / referenceLight, 1.0, 0.03);
    }
}

TEST (ParticleDrawing, OnADisplayOfScaleTwoTheCpuStampsAtDevicePixels)
{
    // Stamped at device pixels, the cloud at scale 2 is the cloud of twice the size at twice the
    // places painted at scale 1, to the level: not a picture at logical pixels scaled up.
    PaintedLayer atTwo (nullptr), doubled (nullptr);
    for (auto* painted : { &atTwo, &doubled })
    {
        painted->useCpu();
        addCloud (painted->layer);
    }
    doubled.layer.setSize (2 * atTwo.layer.getWidth(), 2 * atTwo.layer.getHeight());
    for (auto& p : doubled.layer.particles)
    {
        p.x *= 2.0f;
        p.y *= 2.0f;
        p.size *= 2.0f;
    }
    EXPECT_EQ (largestChannelDifference (paintOverBackdrop (atTwo.layer, 2), paintOverBackdrop (doubled.layer, 1)), 0);
}

TEST (ParticleDrawing, AFramePaintedAfterAnotherShowsNothingOfTheFirst)
{
    // The CPU path keeps its image between paints: what one frame stamped must be gone from
    // the next, wherever the particles went.
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        PaintedLayer kept (nullptr), fresh (nullptr);
        for (auto* painted : { &kept, &fresh })
            painted->useCpu();
        addCloud (kept.layer);
        paintOverBackdrop (kept.layer, scale);

        auto p = base();
        p.x = 200.0f;
        p.y = 40.0f;
        p.size = 5.0f;
        kept.layer.particles = { p };
        fresh.layer.particles = { p };
        const auto later = paintOverBackdrop (kept.layer, scale);
        EXPECT_EQ (largestChannelDifference (later, paintOverBackdrop (fresh.layer, scale)), 0);
    }
}

TEST (ParticleDrawing, ACircleFilledAsAPathDoesNotDimTheStampedOnes)
{
    // A circle too wide for a mask is filled in its own faint colour before the stamped ones
    // are drawn; they must keep their full strength.
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        PaintedLayer alone (nullptr), withWide (nullptr);
        for (auto* painted : { &alone, &withWide })
        {
            painted->useCpu();
            painted->layer.particles.push_back (base());
        }
        auto wide = base();
        wide.x = 250.0f;
        wide.y = 190.0f;
        wide.size = 60.0f; // the faint circle's radius is 108, clear of the other particle
        wide.age = 0.0f;
        withWide.layer.particles.push_back (wide);

        const juce::Rectangle<int> around (80 * scale, 60 * scale, 40 * scale, 40 * scale);
        const auto expected = paintOverBackdrop (alone.layer, scale).getClippedImage (around);
        const auto shown = paintOverBackdrop (withWide.layer, scale).getClippedImage (around);
        EXPECT_EQ (largestChannelDifference (shown, expected), 0);
    }
}
