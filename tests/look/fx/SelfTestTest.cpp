#include "look/fx/SelfTest.h"

#include "SoftwareBoard.h"
#include "support/CapturedLog.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
const char* const kImages[] = { "plain", "feather", "tint", "wide", "sprites", "dots", "dots_glow", "meter" };

juce::Image load (const juce::File& folder, const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (folder.getChildFile ("selftest_" + name + ".png"));
}

int litPixelCount (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (GpuFxSelfTest, RunsOnceOnTheFirstActiveCall)
{
    const auto folder = TestPaths::freshFolder ("selftest");
    SoftwareBoard sb (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "1" }, { "TONARIUM_GPUFX_SELFTEST", folder.getFullPathName() } });
    GpuFx::SelfTest::install (sb.board);
    EXPECT_TRUE (sb.board.active());

    for (const auto* name : kImages)
    {
        const auto image = load (folder, name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 240) << name;
        EXPECT_EQ (image.getHeight(), 160) << name;
        EXPECT_GT (litPixelCount (image), 300) << name;
    }

    // Not again, however often active() is asked.
    folder.getChildFile ("selftest_plain.png").deleteFile();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (sb.board.active());
    EXPECT_FALSE (folder.getChildFile ("selftest_plain.png").exists());
}

TEST (GpuFxSelfTest, TheImagesShowWhatTheyName)
{
    const auto folder = TestPaths::freshFolder ("selftest-look");
    SoftwareBoard sb;
    GpuFx::SelfTest::run (sb.board, folder);
    // The tint case: blue left of x = 120 (field column 30 at 4 px a texel), lime right of it.
    const auto tint = load (folder, "tint");
    EXPECT_GT (tint.getPixelAt (70, 70).getBlue(), 200);
    EXPECT_EQ (tint.getPixelAt (70, 70).getGreen(), 0);
    EXPECT_GT (tint.getPixelAt (170, 70).getGreen(), 200);
    // The plain glow is the request's red; the feathered one fades to nothing at the border.
    const auto plain = load (folder, "plain");
    EXPECT_GE (plain.getPixelAt (70, 70).getRed(), 245);
    EXPECT_LT (plain.getPixelAt (70, 70).getGreen(), 0x60);
    EXPECT_EQ (load (folder, "feather").getPixelAt (0, 140).getAlpha(), 0);
    EXPECT_GT (plain.getPixelAt (20, 140).getAlpha(), 0);
    // Wider sigmas light more.
    EXPECT_GT (litPixelCount (load (folder, "wide")), litPixelCount (plain));
    // The ring's middle is dark, its rim lit.
    const auto sprites = load (folder, "sprites");
    EXPECT_GT (sprites.getPixelAt (50 + 14, 135).getAlpha(), sprites.getPixelAt (50, 135).getAlpha());
    // The meter at column 100: the trace's top lies at 80 + 50 sin 5 ≈ 32.1, the half-alpha fill
    // reaches down to 150, and only the emitter band glows, a few pixels above the trace.
    const auto meter = load (folder, "meter");
    EXPECT_GT (meter.getPixelAt (100, 32).getAlpha(), 200);
    EXPECT_NEAR (meter.getPixelAt (100, 100).getAlpha(), 0x80, 2);
    EXPECT_EQ (meter.getPixelAt (100, 160 - 5).getAlpha(), 0);
    EXPECT_GT (meter.getPixelAt (100, 27).getAlpha(), 0);
    EXPECT_EQ (meter.getPixelAt (100, 10).getAlpha(), 0);
    EXPECT_EQ (meter.getPixelAt (5, 20).getAlpha(), 0);
}

TEST (GpuFxSelfTest, WritesNothingWithoutAFolderAndLogsAFailedRender)
{
    const auto folder = TestPaths::freshFolder ("selftest-none");
    SoftwareBoard unset;
    GpuFx::SelfTest::install (unset.board);
    SoftwareBoard empty (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "1" }, { "TONARIUM_GPUFX_SELFTEST", "" } });
    GpuFx::SelfTest::install (empty.board);
    EXPECT_TRUE (unset.board.active());
    EXPECT_TRUE (empty.board.active());
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true).isEmpty());

    CapturedLog log;
    SoftwareBoard off (SoftwareBoard::Variables { { "TONARIUM_GPUFX", "0" } });
    GpuFx::SelfTest::run (off.board, folder);
    EXPECT_TRUE (log.contains ("GpuFx selftest: plain FAILED"));
    EXPECT_TRUE (log.contains ("GpuFx selftest: sprites FAILED"));
    EXPECT_TRUE (log.contains ("GpuFx selftest: glowing dots FAILED"));
    EXPECT_TRUE (log.contains ("GpuFx selftest: meter FAILED"));
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true).isEmpty());
    EXPECT_FALSE (off.board.hasFailed());
}
