#include "look/fx/GpuFx.h"
#include "look/fx/SoftwareDevice.h"

#include "BlurredBy.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

namespace
{
/** A device whose passes fail on demand, and which counts the kernels it made. */
class FlakyDevice final : public GpuFx::Device
{
public:
    struct Kernel final : public GpuFx::BlurKernel
    {
        Kernel (float s, const bool& f)
            : sig (s)
            , failing (f)
        {
        }
        float sigma() const override { return sig; }
        bool encode (const juce::Image&, juce::Image&) override { return ! failing; }
        float sig;
        const bool& failing;
    };

    juce::String name() const override { return "flaky test device"; }
    juce::String prepare() override { return setupProblem; }
    std::unique_ptr<GpuFx::BlurKernel> makeBlur (float sigma) override
    {
        ++kernelsMade;
        return std::make_unique<Kernel> (sigma, failPasses);
    }
    juce::String prepareMeters() override { return {}; }
    bool drawQuads (juce::Image&, const GpuFx::Instance*, int, const juce::Image&, float, GpuFx::Blend) override { return ! failPasses; }
    bool combineMeter (const juce::Image&, const std::array<const juce::Image*, 3>&, const GpuFx::MeterParams&, juce::Image&) override
    {
        return ! failPasses;
    }

    juce::String setupProblem;
    bool failPasses = false;
    int kernelsMade = 0;
};

struct Board
{
    explicit Board (juce::String gpufx, juce::String setupProblem = {})
        : board ([gpufx] (const char* name)
                 { return juce::String (name) == "TONARIUM_GPUFX" ? gpufx : juce::String(); },
                 [this, setupProblem]() -> std::unique_ptr<GpuFx::Device>
                 {
                     ++devicesMade;
                     auto d = std::make_unique<FlakyDevice>();
                     d->setupProblem = setupProblem;
                     device = d.get();
                     return d;
                 })
    {
    }

    FlakyDevice* device = nullptr;
    int devicesMade = 0;
    GpuFx::Switchboard board;
};

/** A run of blur passes the way a renderer does it: a failed pass is reported. */
bool renderWithBlur (GpuFx::Switchboard& board, const char* where)
{
    auto* kernel = board.blurFor (2.0f);
    juce::Image mask (juce::Image::SingleChannel, 8, 8, true);
    if (kernel != nullptr && kernel->encode (mask, mask))
        return true;
    board.reportFailure (where);
    return false;
}
} // namespace

TEST (GpuFx, TheSwitchSelectsTheDeviceOnlyWhenItIsExactlyOne)
{
    struct Case
    {
        const char* value;
        bool available;
    };
    for (const auto& c : { Case { "1", true }, Case { "0", false }, Case { "", false }, Case { "yes", false }, Case { " 1", false } })
    {
        CapturedLog log;
        Board b (c.value);
        EXPECT_EQ (b.board.isAvailable(), c.available) << c.value;
        EXPECT_EQ (b.board.active(), c.available) << c.value;
        EXPECT_EQ (b.board.blurFor (1.0f) != nullptr, c.available) << c.value;
        if (! c.available)
        {
            EXPECT_EQ (b.devicesMade, 0) << c.value;
            EXPECT_TRUE (log.lines().isEmpty()) << c.value;
        }
        else
        {
            EXPECT_EQ (log.lines(), juce::StringArray ("GpuFx (software): using flaky test device"));
        }
    }
}

TEST (GpuFx, ADeviceThatCannotGetReadyLeavesEffectsOnTheCpu)
{
    CapturedLog log;
    Board b ("1", "no threads");
    EXPECT_FALSE (b.board.isAvailable());
    EXPECT_FALSE (b.board.active());
    EXPECT_EQ (b.board.blurFor (1.0f), nullptr);
    EXPECT_EQ (log.lines(), juce::StringArray ("GpuFx (software): device setup failed: no threads"));
    EXPECT_EQ (b.devicesMade, 1);
}

TEST (GpuFx, AFailedPassTurnsEffectsOffOnceWithOneLogLine)
{
    CapturedLog log;
    Board b ("1");
    ASSERT_TRUE (b.board.active());
    ASSERT_TRUE (renderWithBlur (b.board, "first"));

    b.device->failPasses = true;
    EXPECT_FALSE (renderWithBlur (b.board, "Bloom::Halo"));
    EXPECT_FALSE (renderWithBlur (b.board, "KeyboardWidget"));

    const auto expected = juce::StringArray ("GpuFx (software): using flaky test device",
                                             "GpuFx (software): disabled for this session after a failure in Bloom::Halo -- falling back to CPU effects");
    EXPECT_EQ (log.lines(), expected);
    EXPECT_FALSE (b.board.active());
    EXPECT_TRUE (b.board.isAvailable());

    // No retry within the run.
    b.device->failPasses = false;
    EXPECT_FALSE (b.board.active());
}

TEST (GpuFx, TheFirstActiveCallRunsTheSelfTestHookOnce)
{
    Board b ("1");
    int runs = 0;
    b.board.onFirstActive = [&runs]
    { ++runs; };
    b.board.active();
    b.board.active();
    EXPECT_EQ (runs, 1);

    Board off ("0");
    off.board.onFirstActive = [&runs]
    { ++runs; };
    off.board.active();
    EXPECT_EQ (runs, 1);
}

TEST (GpuFx, BlurKernelsAreCachedPerEighthOfSigma)
{
    struct Case
    {
        float a, b;
        int key;
    };
    Board b ("1");
    for (const auto& c : { Case { 0.06f, 0.1f, 1 }, Case { 0.0f, 0.125f, 1 }, Case { 0.2f, 0.25f, 2 }, Case { 2.0f, 2.06f, 16 } })
    {
        auto* first = b.board.blurFor (c.a);
        auto* second = b.board.blurFor (c.b);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first, second) << c.a << " " << c.b;
        EXPECT_EQ (GpuFx::blurKey (c.a), c.key);
        EXPECT_FLOAT_EQ (first->sigma(), (float) c.key / 8.0f);
    }
    EXPECT_NE (b.board.blurFor (0.2f), b.board.blurFor (0.1f));
    EXPECT_EQ (b.device->kernelsMade, 3);
}

TEST (GpuFx, AtlasCellsHoldTheirShapes)
{
    // Centre texels of a 64-px cell sit at r = sqrt(2) * (0.5 / 32) ~ 0.022.
    EXPECT_EQ (GpuFx::atlasByte (0, 32, 32), 255);
    EXPECT_NEAR (GpuFx::atlasValue (0, 32, 32), 1.488f, 0.002f);
    // Corners lie beyond r = 1: the soft dot, ring and star are empty there.
    for (int cell : { 0, 1, 3 })
        for (auto [column, row] : { std::pair { 0, 0 }, std::pair { 63, 0 }, std::pair { 0, 63 }, std::pair { 63, 63 } })
            EXPECT_EQ (GpuFx::atlasByte (cell, column, row), 0) << cell;

    // The ring peaks near r = 0.8 and is dim in the middle.
    const auto ringPeak = GpuFx::atlasByte (1, 32 + 25, 32); // r ~ 0.80
    EXPECT_GT (ringPeak, 200);
    EXPECT_LT (GpuFx::atlasByte (1, 32, 32), 30);

    // The streak is brighter towards +x and needs no edge factor.
    EXPECT_GT (GpuFx::atlasValue (2, 44, 32), GpuFx::atlasValue (2, 20, 32));
    EXPECT_NEAR (GpuFx::atlasValue (2, 31, 32), ((-0.5f / 32.0f) * 0.5f + 0.5f) * 0.55f + 0.45f, 0.01f);

    // The star's arms reach far along the axes, not along the diagonals.
    EXPECT_GT (GpuFx::atlasValue (3, 32 + 20, 32), 10.0f * GpuFx::atlasValue (3, 32 + 14, 32 + 14));

    Board b ("1");
    const auto& atlas = b.board.shared().atlasTexture;
    ASSERT_EQ (atlas.getWidth(), 256);
    ASSERT_EQ (atlas.getHeight(), 64);
    EXPECT_EQ (atlas.getFormat(), juce::Image::SingleChannel);
    const juce::Image::BitmapData bits (atlas, juce::Image::BitmapData::readOnly);
    for (int cell = 0; cell < 4; ++cell)
        for (auto [column, row] : { std::pair { 32, 32 }, std::pair { 57, 32 }, std::pair { 5, 40 } })
            EXPECT_EQ (*bits.getPixelPointer (cell * 64 + column, row), GpuFx::atlasByte (cell, column, row));
    EXPECT_EQ (b.board.shared().whiteTexture.getPixelAt (0, 0), juce::Colours::white);
}

TEST (SoftwareDevice, BlurSpreadsAGaussianAndReadsZeroOutside)
{
    SoftwareDevice device (SoftwareDevice::Blur::exact);
    const auto taps = SoftwareDevice::gaussianTaps (2.0f);
    ASSERT_EQ (taps.size(), 7u);
    auto total = taps[0];
    for (size_t k = 1; k < taps.size(); ++k)
        total += 2.0f * taps[k];
    EXPECT_NEAR (total, 1.0f, 1.0e-5f);
    EXPECT_NEAR (taps[2] / taps[0], std::exp (-0.5f), 1.0e-5f);

    auto kernel = device.makeBlur (2.0f);
    ASSERT_NE (kernel, nullptr);
    EXPECT_EQ (device.makeBlur (0.0f), nullptr);

    // A single bright texel in the middle becomes the product of the taps.
    juce::Image dot (juce::Image::SingleChannel, 31, 31, true);
    dot.setPixelAt (15, 15, juce::Colours::white);
    juce::Image out (juce::Image::SingleChannel, 31, 31, true);
    ASSERT_TRUE (kernel->encode (dot, out));
    const juce::Image::BitmapData bits (out, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (*bits.getPixelPointer (15, 15), juce::roundToInt (255.0f * taps[0] * taps[0]));
    EXPECT_EQ (*bits.getPixelPointer (17, 15), juce::roundToInt (255.0f * taps[2] * taps[0]));
    EXPECT_EQ (*bits.getPixelPointer (15, 12), juce::roundToInt (255.0f * taps[3] * taps[0]));
    EXPECT_EQ (*bits.getPixelPointer (15, 8), 0); // beyond three sigmas

    // An evenly filled image darkens at its border: outside reads as 0, not as the edge.
    juce::Image full (juce::Image::ARGB, 20, 20, false);
    full.clear (full.getBounds(), juce::Colours::white);
    ASSERT_TRUE (kernel->encode (full, full));
    EXPECT_EQ (full.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_LT (full.getPixelAt (0, 10).getAlpha(), 200);
    EXPECT_LT (full.getPixelAt (0, 0).getAlpha(), full.getPixelAt (0, 10).getAlpha());

    juce::Image other (juce::Image::ARGB, 10, 20, true);
    EXPECT_FALSE (kernel->encode (full, other));
}

TEST (SoftwareDevice, BlurOfScatteredLightIsTheWholeConvolution)
{
    // A few lit pixels far apart (the blur skips what lies beyond its reach of them), blurred
    // into a destination full of stale bytes and in place, against the direct 2D sum.
    const auto sigma = 2.6f;
    const auto taps = SoftwareDevice::gaussianTaps (sigma);
    const auto reach = (int) taps.size() - 1;
    SoftwareDevice device (SoftwareDevice::Blur::exact);
    auto kernel = device.makeBlur (sigma);
    ASSERT_NE (kernel, nullptr);

    for (auto format : { juce::Image::ARGB, juce::Image::SingleChannel })
    {
        SCOPED_TRACE (format == juce::Image::ARGB ? "ARGB" : "single channel");
        const int w = 150, h = 90;
        juce::Image source (format, w, h, true);
        juce::Random random (7);
        const juce::Point<int> lit[] { { 0, 0 }, { 15, 40 }, { 16, 41 }, { 47, 89 }, { 80, 10 }, { 149, 60 }, { 112, 77 } };
        for (auto p : lit)
            source.setPixelAt (p.x, p.y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) 255));

        juce::Image stale (format, w, h, false);
        stale.clear (stale.getBounds(), juce::Colour (0xFF808080));
        auto inPlace = source.createCopy();
        ASSERT_TRUE (kernel->encode (source, stale));
        ASSERT_TRUE (kernel->encode (inPlace, inPlace));

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData out (stale, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData same (inPlace, juce::Image::BitmapData::readOnly);
        const auto channels = format == juce::Image::ARGB ? 4 : 1;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    auto sum = 0.0;
                    for (int dy = -reach; dy <= reach; ++dy)
                        for (int dx = -reach; dx <= reach; ++dx)
                            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                                sum += (double) taps[(size_t) std::abs (dx)] * taps[(size_t) std::abs (dy)] * in.getPixelPointer (x + dx, y + dy)[c];
                    const auto expected = juce::roundToInt (sum);
                    worst = juce::jmax (worst, std::abs (out.getPixelPointer (x, y)[c] - expected), std::abs (same.getPixelPointer (x, y)[c] - expected));
                }
        EXPECT_LE (worst, 1);
    }
}

namespace
{
/** The Gaussian as the device once summed it, tap by tap in floats: across each row the centre
    tap then the left and right neighbours of each tap in turn, down each column from the top,
    rounded as roundToInt does. */
juce::Image tapByTapBlur (const juce::Image& source, float sigma)
{
    const auto taps = SoftwareDevice::gaussianTaps (sigma);
    const auto reach = (int) taps.size() - 1;
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const auto w = in.width, h = in.height, channels = in.pixelStride;
    const auto at = [&] (int x, int y, int c)
    { return x >= 0 && x < w ? (float) in.getPixelPointer (x, y)[c] : 0.0f; };
    std::vector<float> across ((size_t) (w * h * channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
            {
                auto sum = at (x, y, c) * taps[0];
                for (int k = 1; k <= reach; ++k)
                    sum = sum + at (x - k, y, c) * taps[(size_t) k] + at (x + k, y, c) * taps[(size_t) k];
                across[(size_t) ((y * w + x) * channels + c)] = sum;
            }

    juce::Image out (source.getFormat(), w, h, true);
    juce::Image::BitmapData bits (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
            {
                auto sum = 0.0f;
                for (auto yy = juce::jmax (0, y - reach); yy <= juce::jmin (h - 1, y + reach); ++yy)
                    sum = sum + across[(size_t) ((yy * w + x) * channels + c)] * taps[(size_t) std::abs (yy - y)];
                bits.getPixelPointer (x, y)[c] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (sum));
            }
    return out;
}

/** How many bytes of the kernel's blur differ from the tap-by-tap one, blurred into stale bytes
    and then in place, with `between` run between the two. */
int bytesOffTapByTap (GpuFx::BlurKernel& kernel, const juce::Image& source, float sigma, const std::function<void()>& between = {})
{
    const auto expected = tapByTapBlur (source, sigma);
    const auto blurred = blurredBy (kernel, source);
    if (between != nullptr)
        between();
    auto inPlace = source.createCopy();
    EXPECT_TRUE (kernel.encode (inPlace, inPlace));
    const juce::Image::BitmapData want (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData got (blurred, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData same (inPlace, juce::Image::BitmapData::readOnly);
    auto differing = 0;
    for (int y = 0; y < want.height; ++y)
        for (int i = 0; i < want.width * want.pixelStride; ++i)
            differing += (got.getLinePointer (y)[i] != want.getLinePointer (y)[i] ? 1 : 0)
                         + (same.getLinePointer (y)[i] != want.getLinePointer (y)[i] ? 1 : 0);
    return differing;
}
} // namespace

TEST (SoftwareDevice, NarrowBlurSumsAsTheTapByTapBlurDid)
{
    // Dense rows and sparse ones lit part way (so runs start and end anywhere), rows left dark,
    // a band at full level (the sums reach 255 and a hair beyond, where they are clamped), and
    // widths that end part way through a vector, in both formats, into stale bytes and in place:
    // the result must not move by a single level.
    SoftwareDevice device;
    juce::Random random (17);
    for (const auto sigma : { 1.25f, 3.25f })
        for (const auto format : { juce::Image::ARGB, juce::Image::SingleChannel })
            for (const auto width : { 7, 53 })
            {
                SCOPED_TRACE (juce::String (sigma) + (format == juce::Image::ARGB ? ", ARGB, " : ", single channel, ") + juce::String (width) + " wide");
                auto kernel = device.makeBlur (sigma);
                ASSERT_NE (kernel, nullptr);
                const auto height = 56, fullFrom = 40;
                juce::Image source (format, width, height, true);
                {
                    juce::Image::BitmapData bits (source, juce::Image::BitmapData::writeOnly);
                    for (int y = fullFrom; y < height; ++y)
                        std::fill_n (bits.getLinePointer (y), width * bits.pixelStride, (juce::uint8) 255);
                    for (int y = 0; y < fullFrom; ++y)
                    {
                        if (y % 3 == 2 || (y > 20 && y < 30))
                            continue;
                        const auto from = y % 3 == 0 ? 0 : random.nextInt (width);
                        const auto to = y % 3 == 0 ? width : from + random.nextInt (width - from) + 1;
                        for (auto i = from * bits.pixelStride; i < to * bits.pixelStride; ++i)
                            bits.getLinePointer (y)[i] = (juce::uint8) random.nextInt (256);
                    }
                    // Dark rows lit by one byte only, the first channel of a pixel: its pixel is lit.
                    bits.getLinePointer (2)[4] = 200;
                    bits.getLinePointer (5)[2 * bits.pixelStride] = 90;
                }
                EXPECT_EQ (bytesOffTapByTap (*kernel, source, sigma), 0);
            }
}

TEST (GpuFx, OutputImagesAndTexturesAreReusedWhileTheirSizeMatches)
{
    GpuFx::OutputImage output;
    EXPECT_FALSE (output.ensure (0, 10));
    ASSERT_TRUE (output.ensure (30, 20));
    const auto* pixels = juce::Image::BitmapData (output.image, juce::Image::BitmapData::readOnly).data;
    ASSERT_TRUE (output.ensure (30, 20));
    EXPECT_EQ (juce::Image::BitmapData (output.image, juce::Image::BitmapData::readOnly).data, pixels);
    ASSERT_TRUE (output.ensure (31, 20));
    EXPECT_EQ (output.image.getWidth(), 31);

    juce::Image slot;
    auto& t = GpuFx::texture (slot, juce::Image::SingleChannel, 12, 4);
    EXPECT_EQ (&t, &slot);
    const auto first = slot;
    GpuFx::texture (slot, juce::Image::SingleChannel, 12, 4);
    EXPECT_EQ (slot, first);
    GpuFx::texture (slot, juce::Image::ARGB, 12, 4);
    EXPECT_EQ (slot.getFormat(), juce::Image::ARGB);
}

TEST (SoftwareDevice, RowsThatRepeatTheRowAboveSumAsTheTapByTapBlurDid)
{
    // Meter bars: columns of their own colours from their tops down, so that rows repeat the row
    // above but where a top or a lone changed pixel lies, near the sides too, and a dark row
    // above one lit part way, after a kernel summed light everywhere. Every pixel must be the
    // tap-by-tap sum's, into stale bytes and in place.
    SoftwareDevice device;
    for (const auto sigma : { 1.25f, 3.25f })
        for (const auto format : { juce::Image::ARGB, juce::Image::SingleChannel })
        {
            SCOPED_TRACE (juce::String (sigma) + (format == juce::Image::ARGB ? ", ARGB" : ", single channel"));
            auto kernel = device.makeBlur (sigma);
            ASSERT_NE (kernel, nullptr);
            const auto width = 61, height = 48;
            juce::Image source (format, width, height, true);
            {
                juce::Image::BitmapData bits (source, juce::Image::BitmapData::writeOnly);
                for (int x = 0; x < width; ++x)
                {
                    const auto top = 4 + (x / 3) % 7 * 5;
                    for (int y = top; y < height; ++y)
                        for (int c = 0; c < bits.pixelStride; ++c)
                            bits.getPixelPointer (x, y)[c] = (juce::uint8) (40 + (x / 3) * 9 + c * 31);
                }
                std::fill_n (bits.getLinePointer (41), width * bits.pixelStride, (juce::uint8) 0);
                std::fill_n (bits.getLinePointer (42), 20 * bits.pixelStride, (juce::uint8) 0);
                std::fill_n (bits.getLinePointer (42) + 30 * bits.pixelStride, (width - 30) * bits.pixelStride, (juce::uint8) 0);
                bits.getPixelPointer (30, 44)[0] = 3;
                bits.getPixelPointer (0, 45)[0] = 250;
                bits.getPixelPointer (width - 1, 46)[bits.pixelStride - 1] = 7;
            }
            juce::Image everywhere (format, width, height, false);
            everywhere.clear (everywhere.getBounds(), juce::Colour (0xFFC0C0C0));
            const auto lightEverywhere = [&]
            { blurredBy (*kernel, everywhere); };
            lightEverywhere();
            EXPECT_EQ (bytesOffTapByTap (*kernel, source, sigma, lightEverywhere), 0);
        }
}
