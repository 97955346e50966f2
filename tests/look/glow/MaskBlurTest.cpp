#include "look/glow/MaskBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A straightforward Gaussian: separable, in double precision, with a kernel reaching 5 sigmas
// and zeros outside the image.
std::vector<double> referenceBlur (const juce::Image& mask, double sigma)
{
    const int w = mask.getWidth(), h = mask.getHeight();
    const int r = (int) std::ceil (5.0 * sigma);
    std::vector<double> k ((size_t) (2 * r + 1));
    double sum = 0.0;
    for (int i = -r; i <= r; ++i)
        sum += (k[(size_t) (i + r)] = std::exp (-(double) (i * i) / (2.0 * sigma * sigma)));
    for (auto& v : k)
        v /= sum;

    std::vector<double> src ((size_t) (w * h)), tmp (src.size()), out (src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src[(size_t) (y * w + x)] = mask.getPixelAt (x, y).getAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double acc = 0.0;
            for (int i = -r; i <= r; ++i)
                if (x + i >= 0 && x + i < w)
                    acc += src[(size_t) (y * w + x + i)] * k[(size_t) (i + r)];
            tmp[(size_t) (y * w + x)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double acc = 0.0;
            for (int i = -r; i <= r; ++i)
                if (y + i >= 0 && y + i < h)
                    acc += tmp[(size_t) ((y + i) * w + x)] * k[(size_t) (i + r)];
            out[(size_t) (y * w + x)] = acc;
        }
    return out;
}

/** One of the test shapes in a 90 × 70 mask, with `margin` more pixels on every side. */
juce::Image shapeMask (int shape, int margin = 0)
{
    juce::Image mask (juce::Image::SingleChannel, 90 + 2 * margin, 70 + 2 * margin, true);
    juce::Graphics g (mask);
    g.setOrigin (margin, margin);
    g.setColour (juce::Colours::white);
    switch (shape)
    {
        case 0:
            g.fillRect (30, 25, 30, 20); // a filled cell
            break;
        case 1:
            g.fillRect (45, 35, 1, 1); // a single pixel: the hardest case for box passes
            break;
        case 2:
            g.drawLine (10.0f, 60.0f, 80.0f, 10.0f, 1.5f); // a thin antialiased stroke
            break;
        default:
            g.fillEllipse (20.0f, 15.0f, 50.0f, 40.0f);
            break;
    }
    return mask;
}
} // namespace

TEST (MaskBlur, StaysWithinToleranceOfAStraightforwardGaussian)
{
    // Both blurs: the exact kernel below 3 and the box passes from 3 on.
    const float sigmas[] { 0.88f, 2.2f, 2.99f, 3.0f, 3.96f, 5.72f, 8.0f, 9.24f, 12.76f, 20.0f };
    for (int shape = 0; shape < 4; ++shape)
        for (float sigma : sigmas)
        {
            SCOPED_TRACE (juce::String ("shape ") + juce::String (shape) + " sigma " + juce::String (sigma));
            auto mask = shapeMask (shape);
            const auto reference = referenceBlur (mask, sigma);
            MaskBlur::gaussian (mask, sigma);

            double worst = 0.0;
            for (int y = 0; y < mask.getHeight(); ++y)
                for (int x = 0; x < mask.getWidth(); ++x)
                {
                    const double ours = mask.getPixelAt (x, y).getAlpha();
                    const double theirs = reference[(size_t) (y * mask.getWidth() + x)];
                    worst = std::max (worst, std::abs (ours - theirs));
                }
            EXPECT_LE (worst, (double) (sigma < MaskBlur::kBoxFromSigma ? MaskBlur::kExactTolerance : MaskBlur::kBoxTolerance));
        }
}

TEST (MaskBlur, AReducedBlurStaysWithinItsToleranceOfAStraightforwardGaussian)
{
    // Each factor near where it starts, where the shrunk mask is coarsest for the sigma, and wide;
    // the masks have the margin of three sigmas that a glow's masks have.
    const float sigmas[] { 3.5f, 3.96f, 5.0f, 6.99f, 7.0f, 7.48f, 12.0f, 20.0f, 33.4f };
    for (int shape = 0; shape < 4; ++shape)
        for (float sigma : sigmas)
        {
            SCOPED_TRACE (juce::String ("shape ") + juce::String (shape) + " sigma " + juce::String (sigma));
            auto mask = shapeMask (shape, (int) std::ceil (3.0f * sigma) + 1);
            const auto reference = referenceBlur (mask, sigma);
            auto full = mask.createCopy();
            MaskBlur::gaussian (full, sigma);
            MaskBlur::Workspace workspace;
            MaskBlur::gaussian (mask, sigma, workspace, MaskBlur::Detail::reduced);

            double worst = 0.0, total = 0.0, fullTotal = 0.0;
            for (int y = 0; y < mask.getHeight(); ++y)
                for (int x = 0; x < mask.getWidth(); ++x)
                {
                    const double ours = mask.getPixelAt (x, y).getAlpha();
                    worst = std::max (worst, std::abs (ours - reference[(size_t) (y * mask.getWidth() + x)]));
                    total += ours;
                    fullTotal += full.getPixelAt (x, y).getAlpha();
                }
            EXPECT_LE (worst, (double) MaskBlur::kReducedTolerance);
            // The light is kept, not only its shape: as much as the full blur's 8-bit pixels hold,
            // within 3 % (or a pixel's worth where a faint glow rounds to almost nothing).
            EXPECT_NEAR (total, fullTotal, std::max (0.03 * fullTotal, 255.0));
        }
}

TEST (MaskBlur, AReducedBlurShrinksOnlyWhereTheSigmaIsWideEnough)
{
    struct Case
    {
        float sigma;
        int factor;
    };
    const Case cases[] { { 0.5f, 1 }, { 2.2f, 1 }, { 3.49f, 1 }, { 3.5f, 2 }, { 6.99f, 2 }, { 7.0f, 4 }, { 200.0f, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (MaskBlur::reductionFor (c.sigma), c.factor) << c.sigma;

    // Below the first factor a reduced blur is the full one, pixel for pixel.
    for (int shape = 0; shape < 4; ++shape)
    {
        auto full = shapeMask (shape), reduced = shapeMask (shape);
        MaskBlur::Workspace workspace;
        MaskBlur::gaussian (full, 3.4f);
        MaskBlur::gaussian (reduced, 3.4f, workspace, MaskBlur::Detail::reduced);
        for (int y = 0; y < full.getHeight(); ++y)
            for (int x = 0; x < full.getWidth(); ++x)
                ASSERT_EQ (full.getPixelAt (x, y).getAlpha(), reduced.getPixelAt (x, y).getAlpha()) << shape << " at " << x << "," << y;
    }
}

TEST (MaskBlur, BoxWidthsMatchTheVariance)
{
    for (float sigma : { 3.0f, 4.4f, 5.72f, 12.0f, 40.0f })
    {
        SCOPED_TRACE (sigma);
        const auto widths = MaskBlur::boxWidths (sigma);
        double variance = 0.0;
        for (int w : widths)
        {
            EXPECT_EQ (w % 2, 1);
            variance += (w * w - 1) / 12.0;
        }
        // Widths step by 2, so the variance lands within one step's worth of sigma².
        EXPECT_NEAR (std::sqrt (variance), sigma, 0.5);
    }
}

TEST (MaskBlur, FlatAreasStayFlatAndOtherFormatsAreLeftAlone)
{
    juce::Image mask (juce::Image::SingleChannel, 60, 60, true);
    juce::Graphics (mask).fillAll (juce::Colours::white.withAlpha ((juce::uint8) 200));
    for (float sigma : { 1.5f, 4.0f })
    {
        auto copy = mask.createCopy();
        MaskBlur::gaussian (copy, sigma);
        EXPECT_EQ (copy.getPixelAt (30, 30).getAlpha(), 200);
        EXPECT_LT (copy.getPixelAt (0, 0).getAlpha(), 200); // zeros outside pull the corner down
    }

    juce::Image argb (juce::Image::ARGB, 10, 10, true);
    argb.setPixelAt (5, 5, juce::Colours::white);
    MaskBlur::gaussian (argb, 2.0f);
    EXPECT_EQ (argb.getPixelAt (5, 5), juce::Colours::white);
    EXPECT_EQ (argb.getPixelAt (4, 5).getAlpha(), 0);

    auto untouched = mask.createCopy();
    MaskBlur::gaussian (untouched, 0.0f);
    MaskBlur::gaussian (untouched, std::nanf (""));
    EXPECT_EQ (untouched.getPixelAt (0, 0).getAlpha(), 200);
}

TEST (MaskBlur, ColumnsFartherThanTheReachFromACropsEdgeBlurAsInTheWholeMask)
{
    // A crop that extends the reach beyond the columns it is read for sees all the blur does.
    juce::Random random (29);
    for (const float sigma : { 0.8f, 2.5f, 3.0f, 5.7f, 11.0f })
    {
        const int reach = MaskBlur::reach (sigma);
        ASSERT_GE (reach, (int) std::ceil (2.0f * sigma)) << sigma;
        juce::Image whole (juce::Image::SingleChannel, 160 + 4 * reach, 40, true);
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (random.nextInt (3) == 0)
                    whole.setPixelAt (x, y, juce::Colour::greyLevel (1.0f).withAlpha ((juce::uint8) random.nextInt (256)));
        auto crop = whole.createCopy().getClippedImage ({ reach, 0, 80 + 2 * reach, whole.getHeight() });
        MaskBlur::gaussian (crop, sigma);
        MaskBlur::gaussian (whole, sigma);

        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 2 * reach; x < 80 + 2 * reach; ++x)
                differing += whole.getPixelAt (x, y).getAlpha() != crop.getPixelAt (x - reach, y).getAlpha() ? 1 : 0;
        EXPECT_EQ (differing, 0) << sigma;
    }
    EXPECT_EQ (MaskBlur::reach (0.0f), 0);
}

TEST (MaskBlur, AKeptWorkspaceBlursAsAFreshOne)
{
    // Larger, then smaller, then larger again: what an earlier blur left in the buffers never shows.
    juce::Image small (juce::Image::SingleChannel, 30, 20, true);
    small.setPixelAt (12, 9, juce::Colours::white);
    MaskBlur::Workspace kept;
    for (const auto& mask : { shapeMask (3), small, shapeMask (0), shapeMask (2) })
        for (const float sigma : { 4.0f, 1.5f })
        {
            auto fresh = mask.createCopy(), reused = mask.createCopy();
            MaskBlur::gaussian (fresh, sigma);
            MaskBlur::gaussian (reused, sigma, kept);
            for (int y = 0; y < fresh.getHeight(); ++y)
                for (int x = 0; x < fresh.getWidth(); ++x)
                    ASSERT_EQ (fresh.getPixelAt (x, y).getAlpha(), reused.getPixelAt (x, y).getAlpha()) << mask.getWidth() << " " << sigma << " at " << x << "," << y;
        }
}
