/*
 * Checks that a halo drawn through a GPU effects board looks like the one drawn on the CPU, is
 * kept between identical draws and falls back to the CPU when the device fails. Most tests hold a
 * GpuGlowOn, point a Halo at a software-backed board, render into an in-memory image and read the
 * pixels back. A Scene bundles the settings of one glow, and drawScene renders it with a board or
 * with null for the CPU route. The two images then go through compare, while render counters and
 * lit pixels prove that the intended route ran and drew something.
 */
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"
#include "look/glow/Halo.h"

#include "../fx/SoftwareBoard.h"
#include "support/CapturedLog.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using Bloom::Halo;

namespace
{
struct GpuGlowOn
{
    // Works by being alive: render takes no on/off argument, so a test must hold this in a named
    // local until its last draw. A temporary would end the scope before any glow was drawn.
    WidgetPaint::Scope scope { true, 1.0f, AccentPaint {} };
};

juce::Path rect (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

/** A device whose blur kernels fail: every device render comes back null. */

struct Scene
{
    const char* what;
    Bloom::Profile profile;
    juce::Path path;
    // Glow size passed to render, not the extent of the path.
    float size;
    float strength; // 0: stroked 3 px wide instead of filled
    // An empty rectangle leaves the halo without an area.
    juce::Rectangle<int> area;
    int feather;
    // Device pixels per logical pixel; 2 gives a target of 320 by 200 while path, area and size
    // stay in logical units.
    float scale;
};

/** Draws one halo of the scene into a transparent target of 160 by 100 logical pixels. */
juce::Image drawScene (const Scene& scene, GpuFx::Switchboard* board, int* gpuRenders = nullptr)
{
    juce::Image target (juce::Image::ARGB, juce::roundToInt (160 * scene.scale), juce::roundToInt (100 * scene.scale), true);
    // A new halo for each call, so no kept image carries over and the render count belongs to this
    // draw alone.
    Halo halo (scene.profile);
    halo.gpu = board;
    halo.area = scene.area;
    halo.feather = scene.feather;
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scene.scale));
        // Zero strength picks the stroke overload, so a Scene cannot describe a filled glow of
        // strength zero; that case has its own test.
        if (scene.strength > 0.0f)
            halo.render (g, scene.path, juce::Colour (0xFFFF6030), scene.size, scene.strength);
        else
            halo.render (g, scene.path, juce::Colour (0xFF30A0FF), scene.size, juce::PathStrokeType (3.0f));
    }
    if (gpuRenders != nullptr)
        *gpuRenders = halo.gpuRenders();
    return target;
}

struct Difference
{
    int worst = 0;
    double mean = 0.0;
};

// Compares the stored bytes, so both images need four bytes per pixel, and b must be at least as
// large as a, whose size sets the loops.
Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
            {
                const auto diff = std::abs ((int) pa.getPixelPointer (x, y)[c] - (int) pb.getPixelPointer (x, y)[c]);
                d.worst = juce::jmax (d.worst, diff);
                sum += diff;
            }
    // Averages over every channel of the whole image, untouched pixels included: a single channel
    // off by 10 in a 160 by 100 image gives 10 / 64000, about 0.00016. Small local errors
    // therefore show in worst, broad shifts in mean.
    d.mean = sum / (a.getWidth() * a.getHeight() * 4.0);
    return d;
}

// Counts pixels with some alpha, so that two empty pictures cannot pass as a match.
int lit (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// The device path and the CPU path blur with the same sigmas; the CPU's larger blurs are box
// passes (MaskBlur::kBoxTolerance) and both round to bytes, so they differ by a few steps.
constexpr int kWorstTolerance = 10;
// Stops an even shift that the worst-case limit would let through: every channel off by 5 passes
// 10 but fails here.
constexpr double kMeanTolerance = 0.5;
} // namespace

TEST (HaloGpu, TheSoftwareDeviceAndTheCpuDrawTheSameGlow)
{
    GpuGlowOn on;
    const Scene scenes[] = {
        { "key, filled", Bloom::Profile::Key, rect (60, 30, 30, 40), 24.0f, 1.0f, {}, 0, 1.0f },
        { "bar, stroked", Bloom::Profile::Bar, rect (30, 40, 100, 20), 30.0f, 0.0f, {}, 0, 1.0f },
        { "cell, area and feather", Bloom::Profile::Cell, rect (50, 30, 40, 30), 40.0f, 0.8f, { 0, 0, 160, 100 }, 12, 1.0f },
        { "node, scale 2", Bloom::Profile::Node, rect (70, 40, 20, 20), 20.0f, 1.0f, {}, 0, 2.0f },
    };
    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.what);
        SoftwareBoard sb;
        int gpuRenders = 0;
        const auto device = drawScene (scene, &sb.board, &gpuRenders);
        const auto cpu = drawScene (scene, nullptr);
        // Without this a silent fallback would compare the CPU picture with itself and pass.
        EXPECT_EQ (gpuRenders, 1);
        EXPECT_GT (lit (cpu), 500);
        const auto d = compare (device, cpu);
        EXPECT_LE (d.worst, kWorstTolerance);
        EXPECT_LE (d.mean, kMeanTolerance);
    }
}

TEST (HaloGpu, ATintedGlowTakesTheTintsColoursOnTheDeviceToo)
{
    GpuGlowOn on;
    SoftwareBoard sb;
    juce::Image target (juce::Image::ARGB, 200, 60, true);
    Halo halo (Bloom::Profile::Bar);
    halo.gpu = &sb.board;
    halo.area = { 0, 0, 200, 60 };
    Bloom::EmitterTint tint (20.0f);
    tint.addRect ({ 10, 20, 60, 20 }, juce::Colour (0xFF0000FF));
    tint.addRect ({ 130, 20, 60, 20 }, juce::Colour (0xFF00FF00));
    tint.applyTo (halo);
    {
        juce::Graphics g (target);
        // The path spans both emitters and the colour passed is red, which neither emitter has.
        // Zero red at the left sample thus shows that the tint replaces the render colour rather
        // than mixing with it.
        halo.render (g, rect (10, 20, 180, 20), juce::Colours::red, 30.0f, 1.0f);
    }
    EXPECT_EQ (halo.gpuRenders(), 1);
    // Each sample lies inside one emitter, at distance 0, and 100 px from the other, so the nearer
    // colour should dominate almost completely.
    const auto left = target.getPixelAt (30, 30), right = target.getPixelAt (170, 30);
    EXPECT_GT (left.getBlue(), 200);
    EXPECT_LT (left.getGreen(), 30);
    EXPECT_EQ (left.getRed(), 0);
    EXPECT_GT (right.getGreen(), 200);
    EXPECT_LT (right.getBlue(), 30);
}

TEST (HaloGpu, IdenticalRendersRenderOnceAndAChangeRendersAgain)
{
    GpuGlowOn on;
    SoftwareBoard sb;
    juce::Image target (juce::Image::ARGB, 120, 80, true);
    juce::Graphics g (target);
    Halo halo (Bloom::Profile::Key);
    halo.gpu = &sb.board;
    const auto path = rect (40, 30, 30, 20);
    halo.render (g, path, juce::Colours::red, 20.0f, 1.0f);
    halo.render (g, path, juce::Colours::red, 20.0f, 1.0f);
    EXPECT_EQ (halo.gpuRenders(), 1);
    // From here each call changes one input from the call before: colour, strength, path, then
    // fill to stroke. A count that fails to rise points to the input missing from the reuse check.
    halo.render (g, path, juce::Colours::blue, 20.0f, 1.0f);
    EXPECT_EQ (halo.gpuRenders(), 2);
    halo.render (g, path, juce::Colours::blue, 20.0f, 0.5f);
    EXPECT_EQ (halo.gpuRenders(), 3);
    halo.render (g, rect (41, 30, 30, 20), juce::Colours::blue, 20.0f, 0.5f);
    EXPECT_EQ (halo.gpuRenders(), 4);
    halo.render (g, rect (41, 30, 30, 20), juce::Colours::blue, 20.0f, juce::PathStrokeType (2.0f));
    EXPECT_EQ (halo.gpuRenders(), 5);
    // The CPU path was never taken.
    EXPECT_EQ (halo.scratchRenders(), 0);
}

TEST (HaloGpu, NothingToGlowDoesNoDeviceWork)
{
    SoftwareBoard sb;
    juce::Image target (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (target);
    Halo halo (Bloom::Profile::Key);
    halo.gpu = &sb.board;
    {
        WidgetPaint::Scope off (false, 1.0f, AccentPaint {});
        halo.render (g, rect (10, 10, 20, 20), juce::Colours::red, 20.0f, 1.0f);
    }
    // Switched on only after the off scope has ended, so the next three draws stay empty because
    // of their zero size, zero strength or empty path, not because glow is disabled.
    GpuGlowOn on;
    halo.render (g, rect (10, 10, 20, 20), juce::Colours::red, 0.0f, 1.0f);
    halo.render (g, rect (10, 10, 20, 20), juce::Colours::red, 20.0f, 0.0f);
    halo.render (g, juce::Path(), juce::Colours::red, 20.0f, 1.0f);
    EXPECT_EQ (halo.gpuRenders(), 0);
    EXPECT_EQ (lit (target), 0);
}

TEST (HaloGpu, ADeviceFailureStillShowsTheGlowAndIsLoggedOnce)
{
    GpuGlowOn on;
    // Must be in place before the first draw, since that is when the failure is logged.
    CapturedLog log;
    GpuFx::Switchboard board ([] (const char* name)
                              { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                              []() -> std::unique_ptr<GpuFx::Device>
                              { return std::make_unique<BrokenDevice>(); });
    const Scene scene { "key", Bloom::Profile::Key, rect (60, 30, 30, 40), 24.0f, 1.0f, {}, 0, 1.0f };
    ASSERT_TRUE (board.active());
    const auto shown = drawScene (scene, &board);
    // drawScene builds another halo here, so the single log line asserted below depends on the
    // board remembering the failure, not the halo.
    const auto again = drawScene (scene, &board);
    const auto cpu = drawScene (scene, nullptr);
    // No tolerance: after the failure the picture must be exactly the CPU's, with nothing of the
    // failed attempt left in it.
    EXPECT_EQ (compare (shown, cpu).worst, 0);
    EXPECT_EQ (compare (again, cpu).worst, 0);
    EXPECT_TRUE (board.hasFailed());
    EXPECT_FALSE (board.active());
    int failures = 0;
    for (const auto& line : log.lines())
        failures += line.contains ("disabled for this session after a failure in Bloom::Halo") ? 1 : 0;
    EXPECT_EQ (failures, 1);
}

TEST (HaloGpu, ComparisonDumpsSkipTheFirstRendersThenWriteTwoPairsPerLook)
{
    GpuGlowOn on;
    const auto folder = TestPaths::freshFolder ("bloom-compare");
    // The settings are passed in as a table; a skip of 3 means the fourth render of a look is the
    // first to write files.
    SoftwareBoard sb (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "1" },
                                                 { "TONARIUM_BLOOM_COMPARE", folder.getFullPathName() },
                                                 { "TONARIUM_BLOOM_COMPARE_SKIP", "3" } });
    juce::Image target (juce::Image::ARGB, 120, 80, true);
    juce::Graphics g (target);
    Halo key (Bloom::Profile::Key), bar (Bloom::Profile::Bar);
    key.gpu = bar.gpu = &sb.board;
    const auto files = [&]
    { return folder.findChildFiles (juce::File::findFiles, false, "*.png").size(); };

    // The arguments never change between these calls, so repeated identical draws must count
    // towards the skip as well.
    for (int i = 0; i < 3; ++i)
        key.render (g, rect (40, 30, 30, 20), juce::Colours::red, 20.0f, 1.0f);
    EXPECT_EQ (files(), 0);
    key.render (g, rect (40, 30, 30, 20), juce::Colours::red, 20.0f, 1.0f);
    EXPECT_TRUE (folder.getChildFile ("Key1_gpu.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Key1_cpu.png").existsAsFile());
    EXPECT_EQ (files(), 2);
    key.render (g, rect (40, 30, 30, 20), juce::Colours::red, 20.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        key.render (g, rect (40, 30, 30, 20), juce::Colours::red, 20.0f, 1.0f);
    EXPECT_TRUE (folder.getChildFile ("Key2_gpu.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Key2_cpu.png").existsAsFile());
    // Nine renders so far, yet only two pairs: further draws of the same look write nothing more.
    EXPECT_EQ (files(), 4);

    // Each look counts on its own.
    for (int i = 0; i < 4; ++i)
        bar.render (g, rect (20, 30, 80, 10), juce::Colours::red, 20.0f, 1.0f);
    EXPECT_TRUE (folder.getChildFile ("Bar1_gpu.png").existsAsFile());
    // Three bar renders are skipped and the fourth writes one pair, which makes 4 + 2 files. A
    // skip count shared with the key halo would have written on the first bar render.
    EXPECT_EQ (files(), 6);

    // The pair shows the same glow twice.
    const auto gpuImage = juce::ImageFileFormat::loadFrom (folder.getChildFile ("Key1_gpu.png"));
    const auto cpuImage = juce::ImageFileFormat::loadFrom (folder.getChildFile ("Key1_cpu.png"));
    ASSERT_TRUE (gpuImage.isValid() && cpuImage.isValid());
    EXPECT_EQ (gpuImage.getBounds(), cpuImage.getBounds());
    // A decoded PNG need not be ARGB, and compare reads four bytes per pixel, hence the
    // conversion.
    EXPECT_LE (compare (gpuImage.convertedToFormat (juce::Image::ARGB), cpuImage.convertedToFormat (juce::Image::ARGB)).worst, kWorstTolerance);
}

TEST (HaloGpu, AHugeGlowIsLimitedTo8192DevicePixels)
{
    GpuGlowOn on;
    SoftwareBoard sb;
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (target);
    Halo halo (Bloom::Profile::Bar);
    halo.gpu = &sb.board;
    // Wider than the limit, while the target shows only the left 64 pixels. The checks cover that
    // the device still renders once and that light lands near the left end; the size of the
    // rendered image is not checked.
    halo.area = { 0, 0, 9000, 4 };
    halo.render (g, rect (0, 0, 9000, 2), juce::Colours::red, 4.0f, 1.0f);
    EXPECT_EQ (halo.gpuRenders(), 1);
    EXPECT_GT (target.getPixelAt (10, 1).getAlpha(), 0);
}
