#include "platform/AutoUpdater.h"
#include "platform/DesktopAudioCapture.h"
#include "platform/LiveOutput.h"
#include "platform/VideoRecorder.h"

#include <gtest/gtest.h>

// What Linux offers of the platform services: callers must cope with every null here. Desktop
// audio comes from the sound server, so its capture always exists (starting it may fail).
TEST (LinuxPlatformServices, UnavailableServicesCreateNothing)
{
    EXPECT_NE (DesktopAudioCapture::create(), nullptr);
    EXPECT_EQ (LiveOutput::create(), nullptr);
    EXPECT_FALSE (AutoUpdater::isSupported());
}

TEST (LinuxPlatformServices, AlphaCodecListHoldsOnlyProRes)
{
    const auto codecs = VideoRecorder::alphaCodecs();
    ASSERT_EQ (codecs.size(), 1u);
    EXPECT_EQ (codecs[0].id, 0);
    EXPECT_EQ (codecs[0].name, juce::String ("ProRes 4444 (universal)"));
    EXPECT_TRUE (codecs[0].note.isNotEmpty());
}

TEST (LinuxPlatformServices, EmptyUpdaterReleasesSafely)
{
    AutoUpdater updater;
    int calls = 0;
    updater.onUpdateFound = [&calls]
    { ++calls; };

    EXPECT_FALSE (updater.hasController());
    updater.checkForUpdates();
    updater.release();
    updater.release();
    EXPECT_FALSE (updater.hasController());
    EXPECT_EQ (calls, 0);
}
