/*
 * Runs the same effects passes on the OpenGL device and on the software device and limits how far
 * the pictures may differ. Blur, quads and meter are first compared alone, each device drawing
 * into its own copy of one start image, and then together in a whole frame of particles, hit line
 * and meter. Most comparisons also demand a visible change, since two devices that draw nothing
 * would agree perfectly. The DeviceChoice tests at the end check which device is picked from the
 * environment variables and what is logged when OpenGL is passed over.
 */
#include "look/fx/GlDevice.h"

#include "look/fx/DeviceChoice.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/Particles.h"
#include "look/fx/SoftwareDevice.h"

#include "support/CapturedLog.h"
#include "support/PixelDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// The OpenGL device against the software device, the reference, pass by pass and for a whole
// effects frame. Both sum the same Gaussian taps, decide a quad's pixels by the same rule and store
// bytes the same way; the device's texture filter works in fixed point (llvmpipe: 8 bits of
// fraction), which moves a sample by a level, and overlapping quads add those up.
// The tests skip only where no OpenGL ES 3 context can be made at all.
namespace
{
/** Largest channel difference allowed, in levels of 255, per pass and for the frame. */
constexpr int kBlurTolerance = 1;
constexpr int kQuadTolerance = 4;
constexpr int kMeterTolerance = 1;
constexpr int kFrameTolerance = 4;

/** Readies a device; skips the calling test when no context exists on this machine. */
#define READY_OR_SKIP(device)                                                                    \
    do                                                                                           \
    {                                                                                            \
        const auto problem = (device).prepare();                                                 \
        if (problem.isNotEmpty() && ! (device).hasContext())                                     \
            GTEST_SKIP() << "no OpenGL ES 3 context on this machine: " << problem.toStdString(); \
        ASSERT_TRUE (problem.isEmpty()) << problem.toStdString();                                \
    } while (false)

/** A shape with hard edges, thin lines and colour: where blurs and filters differ first. */
juce::Image scene (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xFFFF8040));
    g.fillEllipse (10.0f, 8.0f, (float) width * 0.4f, (float) height * 0.5f);
    g.setColour (juce::Colour (0xA040C0FF));
    g.drawLine (0.0f, (float) height - 3.0f, (float) width, 4.0f, 2.5f);
    g.setColour (juce::Colour (0x8020FF60));
    g.fillRect (width - 20, 0, 12, height); // light reaching the edge: outside must read as 0
    return image;
}

// Lays the sprite cells side by side in one row and asks atlasByte for each pixel by cell, column
// within the cell and row. Column kAtlasCell + 3, for example, is column 3 of cell 1.
juce::Image atlas()
{
    juce::Image image (juce::Image::SingleChannel, GpuFx::kAtlasCell * GpuFx::kAtlasCells, GpuFx::kAtlasCell, true);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < image.getHeight(); ++row)
        for (int column = 0; column < image.getWidth(); ++column)
            *bits.getPixelPointer (column, row) = GpuFx::atlasByte (column / GpuFx::kAtlasCell, column % GpuFx::kAtlasCell, row);
    return image;
}

/** Quads of every size, angle and cell, some over the border. */
std::vector<GpuFx::Instance> quads (int count, int width, int height)
{
    // The fixed seed gives the same quads on every run, so a difference that shows up once can be
    // reproduced.
    juce::Random random (7);
    std::vector<GpuFx::Instance> result;
    for (int i = 0; i < count; ++i)
    {
        GpuFx::Instance q;
        // Centres fall anywhere in the target while extents reach 32 by 20, so quads near the
        // border hang over it and must be clipped alike.
        q.centreX = random.nextFloat() * (float) width;
        q.centreY = random.nextFloat() * (float) height;
        q.extentX = 2.0f + random.nextFloat() * 30.0f;
        q.extentY = 2.0f + random.nextFloat() * 18.0f;
        const auto angle = random.nextFloat() * 6.28f;
        // Both come from one angle, so they form a unit vector and the quad is turned without
        // being scaled.
        q.cosine = std::cos (angle);
        q.sine = std::sin (angle);
        // The left edge of a cell in texture coordinates, cycling through the cells: with four of
        // them, quad 5 takes cell 1 and starts at 0.25.
        q.u0 = (float) (i % GpuFx::kAtlasCells) * 0.25f;
        q.alpha = 0.2f + random.nextFloat() * 0.8f;
        // Colours are premultiplied: each is alpha times a factor below 1, so no channel exceeds
        // alpha.
        q.red = q.alpha * random.nextFloat();
        q.green = q.alpha * random.nextFloat();
        q.blue = q.alpha * random.nextFloat();
        result.push_back (q);
    }
    return result;
}

/** One pass run on a device into an image, which starts as the pass's target or an empty one. */
using DevicePass = std::function<bool (GpuFx::Device&, juce::Image&)>;

/** Runs the pass on the reference and on the OpenGL device, each into its own copy of `start`;
    expects both to succeed and agree within the tolerance, and returns the OpenGL picture. */
juce::Image drawnLikeTheReference (GpuFx::Device& reference, GlDevice& gl, const juce::Image& start, int tolerance, const DevicePass& pass)
{
    // Copying a juce::Image only shares its pixels. createCopy gives each device pixels of its
    // own, so the second pass does not draw over the first one's result and start stays as it was.
    auto expected = start.createCopy(), actual = start.createCopy();
    EXPECT_TRUE (pass (reference, expected));
    EXPECT_TRUE (pass (gl, actual));
    EXPECT_LE (largestChannelDifference (actual, expected), tolerance);
    return actual;
}

/** A switchboard over the given device, switched on. */
struct SwitchedOnBoard
{
    // The board gets a made-up environment that sets only TONARIUM_GPUFX, so variables set on the
    // machine running the tests have no effect.
    explicit SwitchedOnBoard (std::function<std::unique_ptr<GpuFx::Device>()> factory)
        : board ([] (const char* name)
                 { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                 std::move (factory))
    {
    }

    GpuFx::Switchboard board;
};
} // namespace

TEST (GlDevice, BlursLikeTheSoftwareGaussian)
{
    GlDevice gl;
    READY_OR_SKIP (gl);
    // The default software device replaces wide Gaussians by boxes or a shrunken blur, which stray
    // by several levels. A tolerance of one level needs the exact taps.
    SoftwareDevice reference (SoftwareDevice::Blur::exact);

    struct Case
    {
        juce::Image::PixelFormat format;
        float sigma;
    };
    const Case cases[] { { juce::Image::SingleChannel, 1.5f }, { juce::Image::SingleChannel, 6.0f }, { juce::Image::ARGB, 3.0f }, { juce::Image::ARGB, 14.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sigma) + (c.format == juce::Image::ARGB ? " ARGB" : " single channel"));
        const auto source = scene (c.format, 97, 61);
        const auto actual = drawnLikeTheReference (reference, gl, juce::Image (c.format, 97, 61, true), kBlurTolerance, [&] (GpuFx::Device& device, juce::Image& out)
                                                   {
                                                       // Each device makes its own kernel. A null one makes
                                                       // the pass return false, which the caller reports as
                                                       // a failed expectation instead of crashing.
                                                       const auto kernel = device.makeBlur (c.sigma);
                                                       return kernel != nullptr && kernel->encode (source, out); });
        // The blur spread the light: a picture that stayed as it was would pass the above too.
        EXPECT_GT (largestChannelDifference (actual, source), 40);
    }
}

TEST (GlDevice, DrawsQuadsLikeTheSoftwarePasses)
{
    GlDevice gl;
    READY_OR_SKIP (gl);
    // The default device will do here, as this pass involves no blur.
    SoftwareDevice reference;

    const auto sprites = atlas();
    const auto colourTexture = scene (juce::Image::ARGB, 64, 64);
    struct Case
    {
        const char* name;
        const juce::Image* texture;
        float cellU;
        GpuFx::Blend blend;
    };
    // An atlas cell is a quarter of the texture's width, while the ARGB texture is used at its
    // full width of 1.
    const Case cases[] { { "atlas, added", &sprites, 0.25f, GpuFx::Blend::add },
                         { "atlas, over", &sprites, 0.25f, GpuFx::Blend::over },
                         { "ARGB texture, over", &colourTexture, 1.0f, GpuFx::Blend::over } };
    // 120 quads on 203 x 131 pixels overlap heavily, so both the drawing order and the adding up
    // of small rounding differences are put to the test.
    const auto instances = quads (120, 203, 131);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The pass draws over what the target holds.
        const auto before = scene (juce::Image::ARGB, 203, 131);
        const auto actual = drawnLikeTheReference (reference, gl, before, kQuadTolerance, [&] (GpuFx::Device& device, juce::Image& target)
                                                   { return device.drawQuads (target, instances.data(), (int) instances.size(), *c.texture, c.cellU, c.blend); });
        EXPECT_GT (largestChannelDifference (actual, before), 100);
    }
}

TEST (GlDevice, CombinesMetersLikeTheSoftwarePasses)
{
    GlDevice gl;
    READY_OR_SKIP (gl);
    SoftwareDevice reference;
    // The meter pass has a preparation of its own besides prepare, and an empty text again means
    // success.
    ASSERT_TRUE (gl.prepareMeters().isEmpty());

    const auto picture = scene (juce::Image::ARGB, 120, 80);
    std::array<juce::Image, 3> layers;
    const float sigmas[] { 12.0f, 6.0f, 2.0f };
    for (size_t i = 0; i < layers.size(); ++i)
    {
        layers[i] = juce::Image (juce::Image::ARGB, 120, 80, true);
        // The reference blurs the layers for both devices, so the comparison below measures the
        // combining alone and no blur difference adds to it.
        ASSERT_TRUE (reference.makeBlur (sigmas[i])->encode (picture, layers[i]));
    }
    const std::array<const juce::Image*, 3> glows { &layers[0], &layers[1], &layers[2] };

    struct Case
    {
        const char* name;
        std::uint32_t glow;
        float feather;
    };
    const Case cases[] { { "glow, feathered", 1, 10.0f }, { "glow, hard border", 1, 0.0f }, { "picture alone", 0, 10.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GpuFx::MeterParams params;
        // Three different strengths, so that layers taken in the wrong order would change the
        // picture.
        params.alphas[0] = 0.5f;
        params.alphas[1] = 0.7f;
        params.alphas[2] = 0.9f;
        params.width = 120;
        params.height = 80;
        params.feather = c.feather;
        params.glow = c.glow;
        const auto actual = drawnLikeTheReference (reference, gl, juce::Image (juce::Image::ARGB, 120, 80, true), kMeterTolerance, [&] (GpuFx::Device& device, juce::Image& output)
                                                   { return device.combineMeter (picture, glows, params, output); });
        // With glow off the output must stay within 20 levels of the plain picture although
        // feather and alphas are still set; with glow on it must move further away.
        EXPECT_EQ (largestChannelDifference (actual, picture) > 20, c.glow != 0);
    }
}

TEST (GlDevice, RefusesImagesThatDoNotFitThePass)
{
    GlDevice gl;
    READY_OR_SKIP (gl);
    const auto texture = atlas();
    const auto instances = quads (4, 32, 32);
    juce::Image single (juce::Image::SingleChannel, 32, 32, true), argb (juce::Image::ARGB, 32, 32, true);
    EXPECT_FALSE (gl.drawQuads (single, instances.data(), 4, texture, 0.25f, GpuFx::Blend::add));
    EXPECT_FALSE (gl.drawQuads (argb, nullptr, 4, texture, 0.25f, GpuFx::Blend::add));
    // No instances at all is a valid pass with nothing to draw, so the null pointer is accepted
    // here, while the same pointer with a count of 4 is refused above.
    EXPECT_TRUE (gl.drawQuads (argb, nullptr, 0, texture, 0.25f, GpuFx::Blend::add));
    juce::Image wider (juce::Image::ARGB, 33, 32, true);
    EXPECT_FALSE (gl.makeBlur (2.0f)->encode (argb, wider));
    EXPECT_FALSE (gl.makeBlur (2.0f)->encode (argb, single));
    EXPECT_EQ (gl.makeBlur (0.0f), nullptr);
    // NaN compares false with everything, so a plain check for sigma <= 0 would let it through.
    EXPECT_EQ (gl.makeBlur (std::nanf ("")), nullptr);
    GpuFx::MeterParams params;
    params.width = 32;
    params.height = 32;
    // One glow layer of the wrong width, 33 instead of 32, is enough to refuse the pass.
    EXPECT_FALSE (gl.combineMeter (argb, { &argb, &wider, &argb }, params, argb));
}

// The effects frame of the effects bench, smaller: particles from stress bursts with their
// blurred light, a hit line under a held chord and a glowing meter, drawn by each device.
TEST (GlDevice, DrawsTheEffectsFrameLikeTheSoftwareDevice)
{
    {
        GlDevice probe;
        // The macro leaves the calling function without a value, so it has to stand in the test
        // body and cannot be used inside frameOn, which returns an image. The block destroys the
        // probe before any frame is drawn.
        READY_OR_SKIP (probe);
    }
    // Draws the whole frame on a board of its own made from the given factory. Seed, clock and
    // input are fixed, so two calls differ only by the device.
    const auto frameOn = [] (std::function<std::unique_ptr<GpuFx::Device>()> factory)
    {
        // Declared before the layer, which keeps a pointer to the board, so the board is destroyed
        // after it.
        SwitchedOnBoard b (std::move (factory));
        Fx::ParticleLayer layer;
        layer.setSize (480, 270);
        layer.gpu = &b.board;
        layer.gpuActive = [&b]
        { return b.board.active(); };
        auto nowMs = 1000.0;
        // The layer reads this variable as its clock. Twenty frames of 1000 / 60 ms move it from
        // 1000 to about 1333 ms, however long the drawing really takes.
        layer.clockMs = [&nowMs]
        { return nowMs; };
        layer.random.setSeed (42);
        Fx::HitLineSpec hitLine;
        hitLine.width = 480.0f;
        // A full piano has 52 white keys, so one is 480 / 52 = 9.23 wide here, and the note on
        // white key 23 is centred at 23.5 x 9.23 = 216.9.
        hitLine.keyWidth = hitLine.width / 52.0f;
        hitLine.y = 230.0f;
        hitLine.argb = 0xFF5BC8FF;
        for (const auto whiteKey : { 23, 25, 27 })
            hitLine.notes.push_back ({ ((float) whiteKey + 0.5f) * hitLine.keyWidth, hitLine.keyWidth, 0xFFFFC85B, whiteKey });

        juce::Image target (juce::Image::ARGB, 480, 270, true);
        for (int frame = 0; frame < 20; ++frame)
        {
            // Refills before every step, as particles may die in between. The loop ends only
            // because bursts add particles.
            while (layer.particleCount() < 300)
                layer.addStressBurst (layer.getLocalBounds());
            nowMs += 1000.0 / 60.0;
            // The hit line is fed anew in every frame, between beginFeeding and the step that uses
            // it.
            layer.beginFeeding();
            layer.feedHitLine (&layer, hitLine, {});
            layer.step();
        }
        {
            juce::Graphics g (target);
            layer.paint (g);
        }

        std::vector<GpuFx::Span> bars, emitters;
        for (int i = 0; i < 30; ++i)
        {
            // The sine moves the top between 40 and 100 while the bottom stays at 100, so bars are
            // 0 to 60 high; the first starts at 70.
            const auto top = 40.0f + 30.0f * (1.0f + std::sin ((float) i * 0.4f));
            bars.push_back ({ (float) i * 4.0f, top, (float) i * 4.0f + 3.0f, 100.0f, juce::Colour (0xFF40FF80), 1 });
            // The light comes from a white strip 4 high at the top of each bar.
            emitters.push_back ({ (float) i * 4.0f, top, (float) i * 4.0f + 3.0f, top + 4.0f, juce::Colour (0xFFFFFFFF), 0 });
        }
        const GpuFx::LayerGlow glow { 9.0f, 0.4f, 4.0f, 0.6f, 1.5f, 0.8f, 6.0f };
        GpuFx::MeterRenderer meter (b.board);
        const auto meterImage = meter.render (120, 110, bars, emitters, &glow);
        // The temporary Graphics is gone at the end of the statement, so the meter is in the
        // target before it is returned.
        juce::Graphics (target).drawImageAt (meterImage, 20, 20);
        EXPECT_FALSE (b.board.hasFailed());
        return target;
    };

    const auto expected = frameOn ([]
                                   { return std::make_unique<SoftwareDevice> (SoftwareDevice::Blur::exact); });
    const auto actual = frameOn ([]
                                 { return std::make_unique<GlDevice>(); });
    EXPECT_LE (largestChannelDifference (actual, expected), kFrameTolerance);
    // Compares the reference with an empty image, as two blank frames would pass the check above.
    EXPECT_GT (largestChannelDifference (expected, juce::Image (juce::Image::ARGB, 480, 270, true)), 200);
}

TEST (DeviceChoice, AContextThatFailsToStartLeavesTheSoftwareDeviceWithOneLogLine)
{
    // Created before the board, so that it is already listening when the device is chosen.
    CapturedLog log;
    const std::map<juce::String, juce::String> variables { { "TONARIUM_GPUFX", "1" }, { "TONARIUM_GPUFX_DEVICE", "gl" }, { "TONARIUM_GPUFX_GL_FAIL", "1" } };
    const GpuFx::Switchboard::Environment environment = [&variables] (const char* name)
    {
        const auto found = variables.find (name);
        return found != variables.end() ? found->second : juce::String();
    };
    GpuFx::Switchboard board (environment, [&environment]
                              { return GpuFx::chooseDevice (environment); });
    ASSERT_TRUE (board.isAvailable());
    EXPECT_EQ (board.shared().device->name(), SoftwareDevice().name());
    // Counting the prefix alone also catches a second line with other wording, which the full text
    // below would miss.
    EXPECT_EQ (log.countContaining ("GpuFx (OpenGL): "), 1);
    EXPECT_TRUE (log.contains ("GpuFx (OpenGL): the context was made to fail -- the software device draws the effects"));
}

TEST (DeviceChoice, PicksTheAskedDeviceAndOtherwiseOpenGlOnlyOnAGraphicsProcessor)
{
    GlDevice probe;
    READY_OR_SKIP (probe);
    // Returns the chosen device's name with the lines logged during that one choice; each call
    // captures afresh, so earlier choices do not show up.
    const auto chosen = [] (juce::String asked)
    {
        CapturedLog log;
        auto device = GpuFx::chooseDevice ([asked] (const char* name)
                                           { return juce::String (name) == "TONARIUM_GPUFX_DEVICE" ? asked : juce::String(); });
        return std::pair { device->name(), log.lines() };
    };
    EXPECT_EQ (chosen ("software").first, SoftwareDevice().name());
    EXPECT_TRUE (chosen ("software").second.isEmpty());
    // An explicit request wins even where OpenGL rasterises on the processor.
    EXPECT_EQ (chosen ("gl").first, probe.name());

    // An empty answer stands for no request. The result then depends on the machine, so the probe
    // tells which of the two outcomes to expect.
    const auto [name, lines] = chosen ({});
    if (probe.rasterisesOnProcessor())
    {
        EXPECT_EQ (name, SoftwareDevice().name());
        EXPECT_EQ (lines, juce::StringArray ("GpuFx (OpenGL): " + probe.name() + " rasterises on the processor -- the software device draws the effects"));
    }
    else
    {
        EXPECT_EQ (name, probe.name());
    }
}
