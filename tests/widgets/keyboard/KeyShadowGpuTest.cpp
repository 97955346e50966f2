/*
 * Checks the shadows under the black keys of a drawn look when a graphics device renders them into
 * one kept image. Each test renders first and then reads the build counter, the image's key and
 * the processor's masks to tell which route the shadows took. Brightness at two points shows
 * whether a shadow is really visible, and a broken board covers the change to the processor.
 */
#include "KeyboardPaintFixture.h"

#include "look/fx/SoftwareBoard.h"
#include "support/CapturedLog.h"
#include "widgets/keyboard/KeyPaint.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** A drawn keyboard of two octaves whose shadows go through the given switchboard. */
struct GpuKeyboard
{
    explicit GpuKeyboard (GpuFx::Switchboard* board)
    {
        f.keys.gpu = board;
    }

    /** Brightness just below black key 49, and far from every black key. */
    std::pair<float, float> underAndClear (const juce::Image& image) const
    {
        const auto black = f.keys.keyRectangle (49);
        // The row lies past the shadow's offset from the key's lower end, so the key itself cannot
        // darken the probe. Both points share it, which leaves the shadow as the main difference
        // between them.
        const int y = juce::roundToInt (black.getBottom()) + KeyPaint::shadowOffset (20.0f) + 1;
        return { image.getPixelAt ((int) black.getX() + 3, y).getBrightness(), image.getPixelAt (f.keys.getWidth() - 3, y).getBrightness() };
    }

    KeyboardPaintFixture f { KeyboardPaintFixture::style (0), 48, 71, 20.0f, 100 };
};
} // namespace

TEST (KeyShadowGpu, TheDeviceDrawsTheShadowsAndNothingGoesThroughTheProcessorMasks)
{
    SoftwareBoard sb;
    GpuKeyboard k (&sb.board);
    const auto image = k.f.render (false);
    const auto [under, clear] = k.underAndClear (image);
    EXPECT_LT (under, clear - 0.05f);
    EXPECT_EQ (k.f.keys.cacheBuilds.keyShadow, 1);
    EXPECT_NE (k.f.keys.keyShadowKey, 0u);
    EXPECT_EQ (k.f.keys.keyShadowMasks.size(), 0u);

    // The device's shadow lies where the processor's does.
    GpuKeyboard cpu (nullptr);
    const auto [cpuUnder, cpuClear] = cpu.underAndClear (cpu.f.render (false));
    // The two blurs may differ a little, so the shaded point gets more room than the clear one.
    EXPECT_NEAR (under, cpuUnder, 0.08f);
    EXPECT_NEAR (clear, cpuClear, 0.01f);
}

TEST (KeyShadowGpu, TheImageIsRebuiltOnlyWhenAnInputOfItsKeyChanges)
{
    SoftwareBoard sb;
    GpuKeyboard k (&sb.board);
    auto& keys = k.f.keys;
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool glow;
        bool rebuilds;
    };
    // The changes accumulate, so the order counts. Holding 54 without glow keeps the image, and
    // the same notes with glow rebuild it: held black keys matter only while glowing. The white
    // press before them already turns glow on without a rebuild, so glow alone is not an input.
    const std::vector<Case> cases {
        { "repaint", [] {}, false, false },
        { "hover", [&]
          { keys.hoverNote = 50; },
          false,
          false },
        { "white press", [&]
          { keys.setHeldOverride ({ 50 }); },
          true,
          false },
        { "black press without glow", [&]
          { keys.setHeldOverride ({ 50, 54 }); },
          false,
          false },
        { "black press with glow", [&]
          { keys.setHeldOverride ({ 50, 54 }); },
          true,
          true },
        { "same again", [] {}, true, false },
        { "width", [&]
          { keys.setSize (keys.getWidth() + 20, keys.getHeight()); },
          true,
          true },
        { "key width", [&]
          { keys.setKeyWidth (21.0f); },
          true,
          true },
        { "range", [&]
          { keys.setAvailableRange (48, 70); },
          true,
          true },
        { "corner", [&]
          { auto look = keys.style; look.blackCorner += 1.0f; keys.setStyle (look); },
          true,
          true },
    };

    k.f.render (false);
    for (const auto& c : cases)
    {
        const auto before = keys.cacheBuilds.keyShadow;
        c.change();
        k.f.render (c.glow);
        EXPECT_EQ (keys.cacheBuilds.keyShadow - before, c.rebuilds ? 1 : 0) << c.what;
    }

    // State and glow are those of the last row, so the pixel scale is the only thing that differs.
    const auto before = keys.cacheBuilds.keyShadow;
    k.f.render (true, 1.0f, 2.0f);
    EXPECT_EQ (keys.cacheBuilds.keyShadow - before, 1) << "scale";
}

TEST (KeyShadowGpu, AFailingDeviceIsLoggedOnceThatPaintHasNoShadowsAndLaterOnesUseTheProcessor)
{
    CapturedLog log;
    BrokenBoard broken;
    auto& board = broken.board;
    ASSERT_TRUE (board.active());
    GpuKeyboard k (&board);

    // Unlike the grand, the drawn look shows no shadow in the paint that fails, hence equal
    // brightness at both points.
    const auto [firstUnder, firstClear] = k.underAndClear (k.f.render (false));
    EXPECT_NEAR (firstUnder, firstClear, 0.01f) << "the failed paint shows no shadow";
    // The key stays zero, so the failed image is not taken for a finished one.
    EXPECT_EQ (k.f.keys.keyShadowKey, 0u);
    EXPECT_EQ (log.countContaining ("failure in keyboard shadows"), 1);

    for (int paint = 0; paint < 2; ++paint)
    {
        const auto [under, clear] = k.underAndClear (k.f.render (false));
        EXPECT_LT (under, clear - 0.05f) << paint;
    }
    EXPECT_GT (k.f.keys.keyShadowMasks.size(), 0u);
    // Three paints leave one build and one log entry: the later ones do not go back to the failing
    // device.
    EXPECT_EQ (k.f.keys.cacheBuilds.keyShadow, 1);
    EXPECT_EQ (log.countContaining ("failure in keyboard shadows"), 1);
}
