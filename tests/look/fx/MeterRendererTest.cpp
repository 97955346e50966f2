/*
 * Draws small meter pictures through the span renderer on a software device and compares pixels,
 * pass counts and log lines with expected values. A test builds a switchboard whose factory makes
 * the counting device, hands that board to a renderer, turns columns into spans and renders them;
 * the device then tells how many blurs, quad passes and combines that took. A second group calls
 * the software passes directly on tiny images, where a result can be worked out by hand. Rendered
 * images share their pixels with the renderer, so a result that must outlive the next render is
 * copied first.
 */
#include "look/fx/MeterRenderer.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareDevice.h"
#include "look/fx/SoftwarePasses.h"

#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
/** Our software device, with passes that fail on demand and counters of what it was asked. */
class SwitchedDevice final : public GpuFx::Device
{
public:
    juce::String name() const override { return "switched test device"; }
    juce::String prepare() override { return {}; }
    // The count goes up before the fault is looked at, so a refused kernel counts as an attempt
    // too. A null pointer is how the failure reaches the renderer.
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float sigma) override
    {
        ++blursMade;
        return failBlur ? nullptr : inner.makeBlur (sigma);
    }
    // Returns the problem text, where an empty string means the meter pass is ready. The counter
    // shows whether a failed preparation is attempted again.
    juce::String prepareMeters() override
    {
        ++meterPreparations;
        return meterProblem;
    }
    // The fault is tested before the inner device is called, so a failing quad pass leaves the
    // target as it was. This differs from combineMeter, which draws first and fails afterwards.
    bool drawQuads (juce::Image& target, const GpuFx::Instance* instances, int count, const juce::Image& texture, float cellU, GpuFx::Blend blend) override
    {
        ++quadPasses;
        return ! failQuads && inner.drawQuads (target, instances, count, texture, cellU, blend);
    }
    bool combineMeter (const juce::Image& picture, const std::array<const juce::Image*, 3>& glows, const GpuFx::MeterParams& params, juce::Image& output) override
    {
        ++combinePasses;
        // Kept so a test can read which parameters the renderer chose, such as whether the glow
        // flag was set. They are stored even when the combine then reports failure.
        lastParams = params;
        // A failing combine has written its output, as a read-back that fails part way might.
        return inner.combineMeter (picture, glows, params, output) && ! failCombine;
    }

    // Does the real drawing, so with all faults off the pixels are those of the software device
    // and not canned results.
    SoftwareDevice inner;
    juce::String meterProblem;
    bool failBlur = false, failQuads = false, failCombine = false;
    int blursMade = 0, meterPreparations = 0, quadPasses = 0, combinePasses = 0;
    GpuFx::MeterParams lastParams;
};

// A switchboard with its environment and its device replaced: the first lambda answers the one
// setting and gives an empty string for other names, the second makes the device. The second
// captures this, so a MeterBoard has to stay where it was built; copying or moving it would leave
// the lambda writing to the old object.
struct MeterBoard
{
    explicit MeterBoard (juce::String gpufx = "1", juce::String meterProblem = {})
        : board ([gpufx] (const char* name)
                 { return juce::String (name) == "TONARIUM_GPUFX" ? gpufx : juce::String(); },
                 [this, meterProblem]() -> std::unique_ptr<GpuFx::Device>
                 {
                     auto d = std::make_unique<SwitchedDevice>();
                     d->meterProblem = meterProblem;
                     // The raw pointer is taken before ownership leaves with the return. The
                     // board's side owns the device from then on, so this pointer is for looking
                     // at counters and setting faults while the board lives.
                     device = d.get();
                     return d;
                 })
    {
    }

    // Stays null until the factory runs, which lets a test prove that no device was made. It is
    // declared before board so that its initialiser has finished before the board is constructed
    // with a lambda that writes to it.
    SwitchedDevice* device = nullptr;
    GpuFx::Switchboard board;
};

// The red has no green or blue at all, so a stray green value reveals a wrong colour. The green
// has far more green than red, which lets a glow be recognised by its hue.
const juce::Colour kMeterRed (0xFFFF0000), kMeterGreen (0xFF20E070);

int alphaOf (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

/** Whether two ARGB images hold the same bytes. */
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Different sizes count as a difference, not an error; the row loop below relies on equal
    // sizes because it takes its length from the first image alone.
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    // Rows are compared one at a time because an image's line stride may be longer than its
    // pixels. Comparing the whole block would include padding bytes that carry no picture.
    for (int row = 0; row < x.height; ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) != 0)
            return false;
    return true;
}

GpuFx::LayerGlow someGlow()
{
    // Sigma and opacity of the widest to the tightest layer, no border fade.
    return { 6.0f, 0.3f, 3.0f, 0.4f, 1.5f, 0.6f, 0.0f };
}
} // namespace

// The texture is 12 columns wide, four for each kind of edge: 0 to 3 are solid, 4 to 7 rise and 8
// to 11 fall. Row 128 shows the rounding: v = 128.5 / 256 = 0.50195, so rising gives 127.998,
// stored as 128, and falling gives 127.002, stored as 127.
TEST (MeterRenderer, TheRampTextureHoldsOneGroupPerEdge)
{
    struct Case
    {
        int column, row, value;
    };
    // v = (row + 0.5) / 256: rising = v × 255, falling = (1 − v) × 255, rounded.
    const Case cases[] { { 0, 0, 255 }, { 3, 255, 255 }, { 4, 0, 0 }, { 5, 1, 1 }, { 6, 128, 128 }, { 7, 255, 255 }, { 8, 0, 255 }, { 9, 1, 254 }, { 10, 128, 127 }, { 11, 255, 0 }, { 5, 63, 63 }, { 10, 191, 64 } };
    for (const auto& c : cases)
        EXPECT_EQ (GpuFx::meterRampByte (c.column, c.row), c.value) << c.column << ", " << c.row;

    // The same cases are read again from the shared texture, which catches a mistake in filling
    // it, such as swapped rows and columns, that the byte function alone would not show.
    MeterBoard b;
    ASSERT_TRUE (b.board.metersSupported());
    const auto& ramp = b.board.shared().meterRampTexture;
    ASSERT_EQ (ramp.getWidth(), 12);
    ASSERT_EQ (ramp.getHeight(), 256);
    ASSERT_EQ (ramp.getFormat(), juce::Image::SingleChannel);
    const juce::Image::BitmapData bits (ramp, juce::Image::BitmapData::readOnly);
    for (const auto& c : cases)
        EXPECT_EQ (*bits.getPixelPointer (c.column, c.row), c.value) << c.column << ", " << c.row;
}

// Three questions, a render and a direct ensureMeters call all meet the same failed preparation.
// One preparation and one failure line in the log show that the first answer is remembered.
TEST (MeterRenderer, AMeterPassThatCannotBeBuiltIsNeverTriedAgain)
{
    CapturedLog log;
    MeterBoard b ("1", "no meter kernel");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (b.board.metersSupported());

    GpuFx::MeterRenderer renderer (b.board);
    std::vector<GpuFx::Span> spans;
    // The render gets a real column, so the null result and the zero quad passes come from the
    // missing meter pass and not from having nothing to draw.
    MeterSpans::column (spans, 0, 4, 2, 6, kMeterRed);
    EXPECT_TRUE (renderer.render (8, 8, spans, {}, nullptr).isNull());
    EXPECT_FALSE (b.board.shared().ensureMeters());

    EXPECT_EQ (b.device->meterPreparations, 1);
    EXPECT_EQ (b.device->quadPasses, 0);
    EXPECT_EQ (log.lines(),
               juce::StringArray ("GpuFx (software): using switched test device",
                                  "GpuFx (software): meter shader compile failed -- CPU meters: no meter kernel"));
    // The other effects are untouched: meters alone draw on the CPU, without a reported failure.
    EXPECT_TRUE (b.board.active());
    EXPECT_FALSE (b.board.hasFailed());
}

TEST (MeterRenderer, MetersAreSupportedOnlyOnAnAvailableDeviceWhateverThePreference)
{
    {
        CapturedLog log;
        // With the setting at 0 the factory does not run at all: the device pointer stays null,
        // nothing is logged, and a render simply returns a null image.
        MeterBoard off ("0");
        EXPECT_FALSE (off.board.metersSupported());
        EXPECT_EQ (off.device, nullptr);
        GpuFx::MeterRenderer renderer (off.board);
        EXPECT_TRUE (renderer.render (8, 8, {}, {}, nullptr).isNull());
        EXPECT_TRUE (log.lines().isEmpty());
    }

    MeterBoard b;
    EXPECT_TRUE (b.board.metersSupported());
    // A failure reported by another effect switches active() off but leaves the meters supported.
    // Code that draws meters must therefore ask metersSupported() and not active(). The meter pass
    // is not prepared a second time either.
    b.board.reportFailure ("loudness");
    EXPECT_TRUE (b.board.metersSupported());
    EXPECT_FALSE (b.board.active());
    EXPECT_EQ (b.device->meterPreparations, 1);
}

// A span is given by its corners, a quad by its centre and half sizes: x 2 to 10 and y 4 to 8
// become centre (6, 6) with extents 4 and 2. Colours become premultiplied, so alpha 0x80 gives a =
// 128 / 255, full red becomes a, and green 0x40 becomes a × 64 / 255.
TEST (MeterRenderer, SpansBecomeQuadsOnTheirRampGroup)
{
    // The last number is the edge kind, which picks the ramp group. The value 9 is out of range
    // and is expected to land on the same group as 2, so it cannot address a place outside the
    // texture.
    std::vector<GpuFx::Span> spans { { 2, 4, 10, 8, juce::Colour (0x80FF4000), 0 },
                                     { 0, 1, 1, 2, kMeterRed, 1 },
                                     { 0, 1, 1, 2, kMeterRed, 2 },
                                     { 0, 1, 1, 2, kMeterRed, 9 } };
    std::vector<GpuFx::Instance> buffer;
    GpuFx::spanInstances (buffer, spans);
    // The buffer is longer than the list: four spans leave six entries. Its size is therefore no
    // measure of how many quads to draw; that number has to come from the spans.
    ASSERT_EQ (buffer.size(), 6u); // room for 256 bytes at least

    const auto& q = buffer[0];
    EXPECT_FLOAT_EQ (q.centreX, 6.0f);
    EXPECT_FLOAT_EQ (q.centreY, 6.0f);
    EXPECT_FLOAT_EQ (q.extentX, 4.0f);
    EXPECT_FLOAT_EQ (q.extentY, 2.0f);
    EXPECT_FLOAT_EQ (q.cosine, 1.0f);
    EXPECT_FLOAT_EQ (q.sine, 0.0f);
    const auto a = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ (q.alpha, a);
    EXPECT_FLOAT_EQ (q.red, a);
    EXPECT_FLOAT_EQ (q.green, a * 64.0f / 255.0f);
    EXPECT_FLOAT_EQ (q.blue, 0.0f);

    // Each start lies one column inside its group of four. Edge 1 owns columns 4 to 7 and starts
    // at 5/12, the border between columns 4 and 5, so a linearly filtered sample there mixes two
    // columns of the same group and none of the neighbouring one.
    const float u0[] { 1.0f / 12.0f, 5.0f / 12.0f, 9.0f / 12.0f, 9.0f / 12.0f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (buffer[i].u0, u0[i]) << i;

    // Kept while long enough, replaced when too short.
    const auto* data = buffer.data();
    // One span fits in the six entries, so the storage must stay at the same address. Nine do not
    // fit, and the buffer then grows to exactly nine.
    GpuFx::spanInstances (buffer, { spans[0] });
    EXPECT_EQ (buffer.data(), data);
    GpuFx::spanInstances (buffer, std::vector<GpuFx::Span> (9, spans[0]));
    EXPECT_EQ (buffer.size(), 9u);
}

TEST (MeterRenderer, AColumnCoversExactlyItsRowsWithOnePixelEdges)
{
    MeterBoard b;
    GpuFx::MeterRenderer renderer (b.board);
    struct Case
    {
        float y0, y1;
        std::vector<std::pair<int, int>> rows; // row, alpha (the ramp's steps allow ±1)
    };
    // The soft top edge runs from half a pixel above y0 to half a pixel below it. For y0 = 10.25
    // that is 9.75 to 10.75; the centre of row 10 is at 10.5, three quarters of the way down the
    // ramp, so its alpha is 0.75 × 255, about 191. For y0 = 10 the edge starts on the centre of
    // row 9 with 0 and ends on the centre of row 10, where the body takes over at 255.
    const Case cases[] {
        { 10.0f, 20.0f, { { 9, 0 }, { 10, 255 }, { 15, 255 }, { 19, 255 }, { 20, 0 } } },
        { 10.25f, 20.75f, { { 9, 0 }, { 10, 191 }, { 11, 255 }, { 20, 191 }, { 21, 0 } } },
        { 4.5f, 6.0f, { { 3, 0 }, { 4, 128 }, { 5, 255 }, { 6, 0 } } },
        // Half a pixel high inside one row: half the colour in that row.
        { 8.25f, 8.75f, { { 7, 0 }, { 8, 128 }, { 9, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.y0) + " to " + juce::String (c.y1));
        std::vector<GpuFx::Span> spans;
        // The column spans x 2 to 5, so pixel 3 is inside while pixels 1 and 5 are its nearest
        // outside neighbours. The sides stay hard here; the fractional coverage tested is
        // vertical.
        MeterSpans::column (spans, 2.0f, 5.0f, c.y0, c.y1, kMeterRed);
        const auto image = renderer.render (8, 30, spans, {}, nullptr);
        ASSERT_TRUE (image.isValid());
        for (auto [row, alpha] : c.rows)
        {
            EXPECT_NEAR (alphaOf (image, 3, row), alpha, 1) << "row " << row;
            EXPECT_EQ (alphaOf (image, 1, row), 0) << "left of the column, row " << row;
            EXPECT_EQ (alphaOf (image, 5, row), 0) << "right of the column, row " << row;
            EXPECT_EQ (image.getPixelAt (2, row).getGreen(), 0);
        }
    }
}

TEST (MeterRenderer, AdjacentTranslucentSpansNeverDoubleTheirInk)
{
    // Where two spans meet on a row or column of pixel centres, exactly one of them owns those
    // pixels: half-alpha white stays half-alpha across the seam.
    const auto half = juce::Colour (0x80FFFFFF);
    // Each seam lists a pixel on the shared edge and neighbours beside it. If both spans drew the
    // shared pixel, its alpha would rise to about 0.5 + 0.5 × 0.5 = 0.75, or 191; if neither did,
    // it would be 0. A tolerance of 1 around 128 excludes both.
    struct Case
    {
        const char* name;
        std::vector<GpuFx::Span> spans;
        std::vector<juce::Point<int>> seam;
    };
    std::vector<GpuFx::Span> column;
    MeterSpans::column (column, 2.0f, 8.0f, 10.0f, 20.0f, half);
    // Pixel centres lie at half positions, so an edge at x 6.5 runs through the centres of column
    // 6 and one at y 7.5 through those of row 7. The edges are placed there on purpose: at whole
    // coordinates no centre would be in dispute.
    const Case cases[] {
        { "side by side", { { 2.5f, 4.0f, 6.5f, 12.0f, half, 0 }, { 6.5f, 4.0f, 10.5f, 12.0f, half, 0 } }, { { 5, 8 }, { 6, 8 }, { 7, 8 } } },
        { "one over the other", { { 2.0f, 3.5f, 8.0f, 7.5f, half, 0 }, { 2.0f, 7.5f, 8.0f, 11.5f, half, 0 } }, { { 4, 6 }, { 4, 7 }, { 4, 8 } } },
        // A column's soft top edge, body and soft bottom edge meet at rows 10 and 19.
        { "a column's edges and body", column, { { 4, 10 }, { 4, 11 }, { 4, 15 }, { 4, 19 } } },
    };
    MeterBoard b;
    GpuFx::MeterRenderer renderer (b.board);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = renderer.render (16, 24, c.spans, {}, nullptr);
        ASSERT_TRUE (image.isValid());
        for (auto p : c.seam)
            EXPECT_NEAR (alphaOf (image, p.x, p.y), 0x80, 1) << p.x << ", " << p.y;
    }
}

TEST (MeterRenderer, TheOutputIsReusedWhileTheSizeStays)
{
    MeterBoard b;
    GpuFx::MeterRenderer renderer (b.board);
    std::vector<GpuFx::Span> spans;
    MeterSpans::column (spans, 0, 4, 2, 6, kMeterRed);
    const auto first = renderer.render (8, 8, spans, {}, nullptr);
    // A juce::Image is a handle, and equality compares the pixels' identity, not their content.
    // The second render draws into the image that the first handle still refers to, so first is
    // now empty as well. Callers that need an earlier result must use createCopy(), as other tests
    // here do.
    const auto second = renderer.render (8, 8, {}, {}, nullptr);
    ASSERT_TRUE (second.isValid());
    EXPECT_EQ (first, second);
    EXPECT_EQ (alphaOf (second, 1, 3), 0) << "an empty picture clears the last one";
    const auto larger = renderer.render (9, 8, spans, {}, nullptr);
    EXPECT_EQ (larger.getWidth(), 9);
    EXPECT_NE (larger, second);

    // A width or height of zero or less gives a null image even though there are spans to draw, so
    // callers can pass an unlaid-out size and check the result.
    EXPECT_TRUE (renderer.render (0, 8, spans, {}, nullptr).isNull());
    EXPECT_TRUE (renderer.render (8, -1, spans, {}, nullptr).isNull());
}

// Every fault goes through the same sequence: a good render, a failing one with other inputs, then
// the good inputs again with the fault lifted. The last step matters because the renderer keeps
// its previous result, and the failed attempt may have drawn over it.
TEST (MeterRenderer, AFailedPassGivesANullImage)
{
    enum class Fault
    {
        quads,
        blur,
        combine
    };
    for (auto fault : { Fault::quads, Fault::blur, Fault::combine })
    {
        SCOPED_TRACE ((int) fault);
        MeterBoard b;
        GpuFx::MeterRenderer renderer (b.board);
        std::vector<GpuFx::Span> spans;
        MeterSpans::column (spans, 2, 6, 2, 6, kMeterRed);
        const auto glow = someGlow();
        const auto first = renderer.render (16, 16, spans, spans, &glow).createCopy();
        ASSERT_TRUE (first.isValid());

        b.device->failQuads = fault == Fault::quads;
        b.device->failCombine = fault == Fault::combine;
        b.device->failBlur = fault == Fault::blur;
        // Kernels already made are kept in this shared store. Without emptying it the renderer
        // could blur with those from the first render, makeBlur would not be asked, and the blur
        // fault would go unnoticed.
        b.board.shared().blurs.clear(); // a device that cannot make kernels any more
        // A moved column: the last render's inputs would be answered without a pass.
        std::vector<GpuFx::Span> moved;
        MeterSpans::column (moved, 3, 7, 2, 6, kMeterRed);
        EXPECT_TRUE (renderer.render (16, 16, moved, moved, &glow).isNull());
        // What the failed render left behind is never handed out for the last good inputs.
        b.device->failQuads = b.device->failCombine = b.device->failBlur = false;
        // The count is taken after the failed render, so the increase checked below belongs to the
        // repeated good render alone and proves that it was drawn afresh.
        const auto passes = b.device->quadPasses;
        EXPECT_TRUE (samePixels (renderer.render (16, 16, spans, spans, &glow), first));
        EXPECT_GT (b.device->quadPasses, passes);
        // The device stays usable: the renderer does not report, its caller does.
        EXPECT_FALSE (b.board.hasFailed());
    }
}

// A glow needs three things together: emitters, a layer with some opacity, and a glow description.
// Each case after the first removes one of them and expects the same pixels as a plain picture.
TEST (MeterRenderer, TheGlowLiesBeneathThePictureOnlyWhenItCanShow)
{
    std::vector<GpuFx::Span> bar;
    MeterSpans::column (bar, 20.0f, 24.0f, 10.0f, 30.0f, kMeterGreen);
    const auto glow = someGlow();
    auto noOpacity = glow;
    noOpacity.alpha0 = noOpacity.alpha1 = noOpacity.alpha2 = 0.0f;

    struct Case
    {
        const char* name;
        std::vector<GpuFx::Span> emitters;
        const GpuFx::LayerGlow* glow;
        bool glows;
    };
    const Case cases[] { { "glow", bar, &glow, true },
                         { "no emitters", {}, &glow, false },
                         { "opacities 0", bar, &noOpacity, false },
                         { "no glow", bar, nullptr, false } };

    MeterBoard plain;
    GpuFx::MeterRenderer pictureOnly (plain.board);
    const auto reference = pictureOnly.render (48, 40, bar, {}, nullptr).createCopy();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new board for each case starts the counters at zero and the kernel store empty. With a
        // shared board, kernels from the first case could hide whether a later one made any.
        MeterBoard b;
        GpuFx::MeterRenderer renderer (b.board);
        const auto image = renderer.render (48, 40, bar, c.emitters, c.glow);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (b.device->blursMade > 0, c.glows);
        EXPECT_EQ (b.device->lastParams.glow, c.glows ? 1u : 0u);
        // The two passes draw the picture and the emitters. When no glow can show, the emitter
        // pass is expected to be skipped along with the blurs, so a plain meter costs a single
        // quad pass.
        EXPECT_EQ (b.device->quadPasses, c.glows ? 2 : 1);

        // Inside the bar the opaque picture hides the glow.
        EXPECT_EQ (image.getPixelAt (22, 20), reference.getPixelAt (22, 20));
        // Beside it the glow shows in the bar's hue, fading with the distance.
        const auto near = image.getPixelAt (26, 20);
        // The bar ends at x 24, so the pixels at 26 and 34 have their centres 2.5 and 10.5 pixels
        // away from it. The second is beyond three sigmas of the tighter layers (9 and 4.5 pixels)
        // but within reach of the widest, whose sigma is 6.
        const auto far = image.getPixelAt (34, 20);
        if (c.glows)
        {
            EXPECT_GT (near.getAlpha(), far.getAlpha());
            EXPECT_GT (far.getAlpha(), 0);
            EXPECT_GT (near.getGreen(), near.getRed());
        }
        else
        {
            // The whole image is compared, not just the two sampled pixels, so a faint tint
            // anywhere would be found.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 48; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
        }
    }
}

TEST (SoftwarePasses, TheMeterCombineStacksTheLayersBehindThePicture)
{
    // One-pixel images: the picture and three glow layers, each a premultiplied ARGB pixel.
    struct Case
    {
        juce::uint32 picture, layer0, layer1, layer2;
        float alphas[3];
        juce::uint32 expected;
    };
    const Case cases[] {
        // The picture alone where the glow is off (glow flag tested below).
        { 0x80800000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, { 0, 0, 0 }, 0x80800000 },
        // Layer 0 at half: 127.5 → 128.
        { 0x00000000, 0xFFFFFFFF, 0x00000000, 0x00000000, { 0.5f, 0, 0 }, 0x80808080 },
        // Layer 1 over layer 0: 0.5 + 0.5 × (1 − 0.5) = 0.75 → 191.25 → 191.
        { 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, { 0.5f, 0.5f, 0 }, 0xBFBFBFBF },
        // Layer 2 in front: green at 0.5 over red at 1: r = 1 × 0.5, g = 0.5, a = 1.
        { 0x00000000, 0xFFFF0000, 0x00000000, 0xFF00FF00, { 1.0f, 0, 0.5f }, 0xFF808000 },
        // A half-covering picture lets half the glow through: 0.502 + 1 × (1 − 0.502).
        { 0x80000080, 0xFFFF0000, 0x00000000, 0x00000000, { 1.0f, 0, 0 }, 0xFF7F0080 },
        // An opaque picture hides it.
        { 0xFF102030, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, { 1, 1, 1 }, 0xFF102030 },
    };
    auto pixel = [] (juce::uint32 argb)
    {
        juce::Image image (juce::Image::ARGB, 1, 1, false);
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        auto* p = bits.getPixelPointer (0, 0);
        // The bytes are written directly in blue, green, red, alpha order. Going through
        // juce::Colour would premultiply the value again and round it, while these cases state the
        // stored, already premultiplied pixel.
        p[0] = (juce::uint8) argb, p[1] = (juce::uint8) (argb >> 8), p[2] = (juce::uint8) (argb >> 16), p[3] = (juce::uint8) (argb >> 24);
        return image;
    };
    auto raw = [] (const juce::Image& image)
    {
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        const auto* p = bits.getPixelPointer (0, 0);
        return (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.expected));
        const auto picture = pixel (c.picture), l0 = pixel (c.layer0), l1 = pixel (c.layer1), l2 = pixel (c.layer2);
        GpuFx::MeterParams params;
        params.width = params.height = 1;
        params.glow = 1;
        for (int i = 0; i < 3; ++i)
            params.alphas[i] = c.alphas[i];
        juce::Image out (juce::Image::ARGB, 1, 1, true);
        ASSERT_TRUE (SoftwarePasses::combineMeter (picture, { &l0, &l1, &l2 }, params, out));
        // Compared as hex text so that a mismatch prints as a readable pixel with its four
        // channels.
        EXPECT_EQ (juce::String::toHexString ((int) raw (out)), juce::String::toHexString ((int) c.expected));

        // The opacities stay as they were; the flag alone must switch the layers off. The output
        // still holds the first result, so this also shows that the old pixel is replaced and not
        // blended with.
        params.glow = 0;
        ASSERT_TRUE (SoftwarePasses::combineMeter (picture, { &l0, &l1, &l2 }, params, out));
        EXPECT_EQ (raw (out), c.picture) << "glow off";
    }
}

TEST (SoftwarePasses, TheMeterCombineMixesEachPixelAsIfAloneAndClearsTheDark)
{
    // Light in one image only, at the row's ends, in odd and even widths: a frame must come out
    // as its pixels combined one by one, and every dark pixel cleared over stale bytes.
    struct Case
    {
        // The image number 0 means the picture and 1 to 3 the glow layers, matching the order of
        // the array built below.
        int width, image, x, y;
    };
    const Case cases[] {
        { 9, 0, 0, 1 },
        { 9, 1, 8, 0 },
        { 9, 2, 4, 2 },
        { 9, 3, 7, 1 },
        { 8, 3, 7, 2 },
        { 8, 2, 0, 0 },
        { 1, 1, 0, 1 },
        { 2, 0, 1, 2 },
    };
    auto byteAt = [] (const juce::Image& image, int x, int y, int k)
    {
        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        return (int) bits.getPixelPointer (x, y)[k];
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide, image " + juce::String (c.image) + " lit at " + juce::String (c.x));
        std::array<juce::Image, 4> images; // the picture, then the three glow layers
        for (auto& image : images)
            image = juce::Image (juce::Image::ARGB, c.width, 3, true);
        images[(size_t) c.image].setPixelAt (c.x, c.y, juce::Colour (0x80406020));
        GpuFx::MeterParams params;
        params.width = (std::uint32_t) c.width;
        params.height = 3;
        params.glow = 1;
        params.alphas[0] = 0.7f, params.alphas[1] = 0.5f, params.alphas[2] = 0.9f;
        juce::Image out (juce::Image::ARGB, c.width, 3, false);
        // Opaque grey stands in for stale content. A dark pixel that the combine skipped would
        // keep it and differ from the one-pixel result, whose output starts out clear.
        out.clear (out.getBounds(), juce::Colour (0xFF808080));
        ASSERT_TRUE (SoftwarePasses::combineMeter (images[0], { &images[1], &images[2], &images[3] }, params, out));

        GpuFx::MeterParams alone = params;
        alone.width = alone.height = 1;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                std::array<juce::Image, 4> pixels;
                // A clipped image still refers to its parent's pixels. The copy turns it into a
                // separate 1 × 1 image, which fits the size in alone.
                for (size_t i = 0; i < pixels.size(); ++i)
                    pixels[i] = images[i].getClippedImage ({ x, y, 1, 1 }).createCopy();
                juce::Image one (juce::Image::ARGB, 1, 1, true);
                ASSERT_TRUE (SoftwarePasses::combineMeter (pixels[0], { &pixels[1], &pixels[2], &pixels[3] }, alone, one));
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ (byteAt (out, x, y, k), byteAt (one, 0, 0, k)) << x << ", " << y << " channel " << k;
            }
        // Both sides of the comparison come from the same function, so a combine that wrote zeros
        // everywhere would agree with itself. The lit pixel must therefore show some alpha.
        EXPECT_GT (byteAt (out, c.x, c.y, 3), 0);
    }
}

TEST (SoftwarePasses, TheFeatherFadesTheGlowTowardsTheBorder)
{
    // One clear image serves as the picture and as two of the layers, which leaves the white layer
    // as the sole source of light. Its opacity is 1, so the output alpha is the fade itself.
    juce::Image clear (juce::Image::ARGB, 21, 5, true);
    juce::Image white (juce::Image::ARGB, 21, 5, false);
    white.clear (white.getBounds(), juce::Colours::white);
    GpuFx::MeterParams params;
    params.width = 21;
    params.height = 5;
    params.glow = 1;
    params.alphas[0] = 1.0f;
    params.feather = 4.0f;
    juce::Image out (juce::Image::ARGB, 21, 5, true);
    ASSERT_TRUE (SoftwarePasses::combineMeter (clear, { &white, &clear, &clear }, params, out));

    // Along the middle row t = min (x, 20 − x, 2) / 4 (the row is 2 from the top and bottom).
    struct Case
    {
        int x, alpha;
    };
    // t = 0 → 0; 0.25 → 0.15625 → 40; 0.5 → 0.5 → 128.
    for (auto c : { Case { 0, 0 }, Case { 1, 40 }, Case { 2, 128 }, Case { 10, 128 }, Case { 19, 40 }, Case { 20, 0 } })
        EXPECT_EQ (alphaOf (out, c.x, 2), c.alpha) << c.x;
    EXPECT_EQ (alphaOf (out, 10, 0), 0);

    // A size that does not match is refused.
    juce::Image small (juce::Image::ARGB, 20, 5, true);
    EXPECT_FALSE (SoftwarePasses::combineMeter (clear, { &white, &clear, &small }, params, out));
}

TEST (SoftwarePasses, QuadsCoverThePixelsWhoseCentresTheyHold)
{
    juce::Image solid (juce::Image::SingleChannel, 1, 1, false);
    solid.clear (solid.getBounds(), juce::Colours::white);
    // Sizes are half extents and the angle is in radians. Colours are premultiplied, so red and
    // alpha at 0.5 mean a half-covering pure red, stored as 128. The texture is a single white
    // pixel, so the texture position has no influence.
    auto quad = [] (float cx, float cy, float ex, float ey, float angle)
    {
        GpuFx::Instance q;
        q.centreX = cx, q.centreY = cy, q.extentX = ex, q.extentY = ey;
        q.cosine = std::cos (angle), q.sine = std::sin (angle);
        q.red = q.alpha = 0.5f;
        return q;
    };
    struct Case
    {
        const char* name;
        GpuFx::Instance q;
        juce::Rectangle<int> covered;
    };
    // Centre (4, 4) with extents 2 and 1 covers x 2 to 6 and y 3 to 5, hence the rectangle { 2, 3,
    // 4, 2 }. In the second case x runs from 2.5 to 6.5: column 2 is in, column 6 is out. A
    // quarter turn swaps the extents; its cosine is not exactly zero, but the edges lie half a
    // pixel from the nearest centres, so that makes no difference.
    const Case cases[] {
        { "whole pixels", quad (4, 4, 2, 1, 0), { 2, 3, 4, 2 } },
        // Left and top edges in, right and bottom out.
        { "edges on pixel centres", quad (4.5f, 5.0f, 2, 1, 0), { 2, 4, 4, 2 } },
        { "turned a quarter", quad (4, 4, 2, 1, juce::MathConstants<float>::halfPi), { 3, 2, 2, 4 } },
        { "clipped", quad (0, 0, 3, 3, 0), { 0, 0, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image target (juce::Image::ARGB, 10, 10, true);
        ASSERT_TRUE (SoftwarePasses::drawQuads (target, &c.q, 1, solid, 1.0f, GpuFx::Blend::over));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ (alphaOf (target, x, y), c.covered.contains (x, y) ? 128 : 0) << x << ", " << y;
    }

    // Over: 0.5 + 0.5 × 0.5; add: 0.5 + 0.5.
    const GpuFx::Instance twice[] { quad (4, 4, 2, 2, 0), quad (4, 4, 2, 2, 0) };
    for (auto [blend, alpha] : { std::pair { GpuFx::Blend::over, 191 }, std::pair { GpuFx::Blend::add, 255 } })
    {
        juce::Image target (juce::Image::ARGB, 8, 8, true);
        ASSERT_TRUE (SoftwarePasses::drawQuads (target, twice, 2, solid, 1.0f, blend));
        EXPECT_NEAR (alphaOf (target, 4, 4), alpha, 1);
    }
}

namespace
{
struct MeterDifference
{
    int largest = 0;
    double mean = 0.0;
    double inkRatio = 0.0; // device alpha sum / CPU alpha sum
};

/** Compares the premultiplied bytes, as both paths store them. */
MeterDifference compare (const juce::Image& cpu, const juce::Image& device, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData a (cpu, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (device, juce::Image::BitmapData::readOnly);
    MeterDifference d;
    double total = 0.0, inkCpu = 0.0, inkDevice = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto* p = a.getPixelPointer (x, y);
            const auto* q = b.getPixelPointer (x, y);
            for (int c = 0; c < 4; ++c)
            {
                const auto diff = std::abs ((int) p[c] - (int) q[c]);
                d.largest = juce::jmax (d.largest, diff);
                total += diff;
            }
            inkCpu += p[3];
            inkDevice += q[3];
        }
    }
    d.mean = total / (4.0 * area.getWidth() * area.getHeight());
    // When the CPU image has no ink the ratio is 0 instead of a division by zero, so a check for a
    // ratio near 1 fails on an empty picture.
    d.inkRatio = inkCpu > 0.0 ? inkDevice / inkCpu : 0.0;
    return d;
}
} // namespace

TEST (MeterRenderer, TheDeviceDrawsTheMeterTheCpuDraws)
{
    // The same meter drawn both ways: bars and a level line as JUCE's antialiased fills, a
    // trace as a stroked path; on the device as spans. Bars on whole-pixel columns must match
    // to within 2 steps of 255 in every premultiplied byte (the ramp texture's rounding); the
    // trace differs at its joins
    // and in how each path spreads ink, so it is held to its mean and its ink.
    constexpr int kWidth = 120, kHeight = 80;
    // The tops include fractions so that the soft edges take part: 20.25 covers three quarters of
    // its first row, and 79.5 leaves a bar half a pixel high at the bottom of the 80 rows.
    const float tops[] { 60.0f, 20.25f, 35.5f, 5.75f, 70.1f, 44.9f, 12.0f, 79.5f };

    juce::Image cpu (juce::Image::ARGB, kWidth, kHeight, true);
    std::vector<GpuFx::Span> bars;
    {
        juce::Graphics g (cpu);
        for (int i = 0; i < 8; ++i)
        {
            const auto colour = juce::Colour::fromHSV ((float) i / 8.0f, 0.7f, 0.9f, 1.0f).withAlpha (i % 2 == 0 ? 1.0f : 0.6f);
            // Whole-number positions, from 4 to 102 for the left edges, keep the bars' sides on
            // pixel borders. Spans have hard sides, so a fractional x would differ from JUCE's
            // antialiased fill.
            const auto x = 4.0f + (float) i * 14.0f;
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x, tops[i], 10.0f, (float) kHeight - tops[i]));
            MeterSpans::column (bars, x, x + 10.0f, tops[i], (float) kHeight, colour);
        }
        // A level line two pixels thick across the meter.
        g.setColour (juce::Colours::white);
        // The rectangle covers rows 49 and 50, the same as a stroke 2 pixels wide centred on y 50.
        // The line is added after the bars in both versions, because later drawing lies over
        // earlier drawing.
        g.fillRect (juce::Rectangle<float> (0.0f, 49.0f, (float) kWidth, 2.0f));
        for (int x = 0; x < kWidth; ++x)
            MeterSpans::strokeColumn (bars, (float) x, (float) x + 1.0f, 50.0f, 50.0f, 2.0f, juce::Colours::white);
    }

    MeterBoard b;
    GpuFx::MeterRenderer renderer (b.board);
    const auto device = renderer.render (kWidth, kHeight, bars, {}, nullptr).createCopy();
    ASSERT_TRUE (device.isValid());
    const auto barDiff = compare (cpu, device, { 0, 0, kWidth, kHeight });
    EXPECT_LE (barDiff.largest, 2);
    EXPECT_NEAR (barDiff.inkRatio, 1.0, 0.002);

    // A trace through a smoothed curve, one stroked piece per pixel column.
    const std::vector<juce::Point<float>> points { { 0, 60 }, { 20, 30 }, { 45, 55 }, { 70, 15 }, { 95, 40 }, { 119, 25 } };
    std::vector<float> heights;
    // The loop below reads heights at x and x + 1, so it needs kWidth + 1 samples, 121 here. Each
    // piece starts at the height where the previous one ended, which keeps the trace connected.
    MeterSpans::sampleSmoothCurve (points, 0.0f, kWidth, heights);
    std::vector<GpuFx::Span> trace;
    juce::Path path;
    path.startNewSubPath (0.0f, heights[0]);
    for (int x = 0; x < kWidth; ++x)
    {
        MeterSpans::strokeColumn (trace, (float) x, (float) x + 1.0f, heights[(size_t) x], heights[(size_t) x + 1], 2.0f, juce::Colours::orange);
        path.lineTo ((float) x + 1.0f, heights[(size_t) x + 1]);
    }
    juce::Image cpuTrace (juce::Image::ARGB, kWidth, kHeight, true);
    {
        juce::Graphics g (cpuTrace);
        g.setColour (juce::Colours::orange);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    const auto deviceTrace = renderer.render (kWidth, kHeight, trace, {}, nullptr).createCopy();
    // Leave out the first and last column, where the stroked path ends flat and the spans do not.
    const auto traceDiff = compare (cpuTrace, deviceTrace, { 1, 0, kWidth - 2, kHeight });
    // Measured: mean 0.6, ink within 0.6 %, largest 49 (at a sharp bend); a trace half a pixel
    // off would be several times worse on each.
    EXPECT_LT (traceDiff.mean, 1.5);
    EXPECT_NEAR (traceDiff.inkRatio, 1.0, 0.03);
    EXPECT_LE (traceDiff.largest, 80);
}

TEST (MeterRenderer, ARenderIsKeptOnlyWhileEveryInputStays)
{
    // A bar with a glow and a thin translucent column of another colour; each case changes one
    // input of the second render, which must then be what a fresh renderer draws, not the last.
    std::vector<GpuFx::Span> picture, emitters;
    // A column appends a top edge, a body and a bottom edge. The green bar is therefore spans 0 to
    // 2 and the red column 3 to 5, which is what the indices in the cases rely on: p[3] is the red
    // column's top edge, p[4] its body, and e[1] the emitter's body. Adding a column in front
    // would shift them.
    MeterSpans::column (picture, 20.0f, 24.0f, 10.0f, 30.0f, kMeterGreen);
    MeterSpans::column (picture, 30.0f, 31.0f, 14.0f, 36.0f, kMeterRed.withAlpha (0.5f));
    MeterSpans::column (emitters, 20.0f, 24.0f, 10.0f, 30.0f, kMeterGreen);
    auto glow = someGlow();
    glow.feather = 4.0f;

    struct Case
    {
        const char* name;
        std::function<void (std::vector<GpuFx::Span>&, std::vector<GpuFx::Span>&, GpuFx::LayerGlow&, int& width)> change;
        // A change function receives the glow by reference and cannot make it absent, so this flag
        // tells the loop to pass a null pointer instead.
        bool noGlow = false;
    };
    const Case cases[] {
        { "a picture span's colour", [] (auto& p, auto&, auto&, auto&)
          { p[4].colour = kMeterGreen; } },
        { "a picture span's top", [] (auto& p, auto&, auto&, auto&)
          { p[3].y0 -= 2.0f; } },
        { "a picture span's edge", [] (auto& p, auto&, auto&, auto&)
          { p[3].edge = 0; } },
        { "a span more", [] (auto& p, auto&, auto&, auto&)
          { MeterSpans::column (p, 40.0f, 42.0f, 5.0f, 9.0f, kMeterRed); } },
        { "an emitter's colour", [] (auto&, auto& e, auto&, auto&)
          { e[1].colour = kMeterRed; } },
        { "an emitter's side", [] (auto&, auto& e, auto&, auto&)
          { e[1].x1 += 3.0f; } },
        { "the widest layer's opacity", [] (auto&, auto&, auto& g, auto&)
          { g.alpha0 = 0.9f; } },
        { "the tightest layer's sigma", [] (auto&, auto&, auto& g, auto&)
          { g.sigma2 = 3.0f; } },
        { "the feather", [] (auto&, auto&, auto& g, auto&)
          { g.feather = 12.0f; } },
        { "the glow gone", [] (auto&, auto&, auto&, auto&) {}, true },
        { "the width", [] (auto&, auto&, auto&, auto& w)
          { w = 47; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MeterBoard b;
        GpuFx::MeterRenderer renderer (b.board);
        const auto first = renderer.render (48, 40, picture, emitters, &glow).createCopy();
        ASSERT_TRUE (first.isValid());
        const auto passes = b.device->quadPasses;
        // The repeat must match in pixels and leave the pass count alone. Pixels by themselves
        // would also match after a needless redraw.
        EXPECT_TRUE (samePixels (renderer.render (48, 40, picture, emitters, &glow), first)) << "the same inputs";
        EXPECT_EQ (b.device->quadPasses, passes) << "the same inputs are answered without a pass";

        // The changes are made on copies, so each case starts from the same picture, emitters and
        // glow and differs from the first render in one input.
        auto p = picture, e = emitters;
        auto g = glow;
        auto width = 48;
        c.change (p, e, g, width);
        const auto* changedGlow = c.noGlow ? nullptr : &g;
        const auto again = renderer.render (width, 40, p, e, changedGlow);
        // The expected image comes from a separate board and renderer with no earlier result to
        // fall back on. If the first renderer overlooked the changed input and returned its kept
        // image, the two would differ.
        MeterBoard fresh;
        GpuFx::MeterRenderer freshRenderer (fresh.board);
        const auto expected = freshRenderer.render (width, 40, p, e, changedGlow);
        ASSERT_TRUE (again.isValid() && expected.isValid());
        EXPECT_GT (b.device->quadPasses, passes);
        EXPECT_TRUE (samePixels (again, expected));
        EXPECT_FALSE (samePixels (expected, first)) << "the change shows, so a kept render would be caught";
    }
}
