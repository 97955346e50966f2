#include "engine/audio/ServerRejoin.h"

#include "support/FakeAudioDevices.h"
#include "support/PrivateJackServer.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
/** Frames of the frame loop: the rejoin checked about every 16 ms, messages delivered between. */
bool framesUntil (ServerRejoin& rejoin, juce::AudioDeviceManager& manager, std::function<bool()> condition, int timeoutMs)
{
    return pumpMessagesUntil ([&]
                              {
                                  rejoin.check (&manager);
                                  return condition(); },
                              timeoutMs);
}

void runFrames (ServerRejoin& rejoin, juce::AudioDeviceManager& manager, int milliseconds)
{
    framesUntil (
        rejoin, manager, []
        { return false; },
        milliseconds);
}

struct FakeJackFixture
{
    FakeJackFixture()
    {
        devices.outputNames = { "system" };
        manager.addAudioDeviceType (devices.makeType ("JACK"));
        manager.addAudioDeviceType (devices.makeType ("ALSA"));
        manager.setCurrentAudioDeviceType ("JACK", true);
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        setup.inputDeviceName = "USB Interface";
        manager.setAudioDeviceSetup (setup, true);
        rejoin.log = [this] (const juce::String& line)
        { lines.add (line); };
    }

    bool deviceOpen() { return manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDevice()->isOpen(); }

    FakeAudioDevices devices;
    juce::AudioDeviceManager manager;
    std::atomic<bool> serverAnswers { false };
    ServerRejoin rejoin { [this]
                          { return serverAnswers.load(); } };
    juce::StringArray lines;
};
} // namespace

TEST (ServerRejoin, SaysOnceThatTheServerWentAwayAndReopensNothingUntilItAnswers)
{
    FakeJackFixture f;
    ASSERT_TRUE (f.deviceOpen());
    runFrames (f.rejoin, f.manager, 100);
    EXPECT_FALSE (f.rejoin.isLost());
    EXPECT_TRUE (f.lines.isEmpty());

    f.devices.current->close(); // the server quit under the device
    runFrames (f.rejoin, f.manager, ServerRejoin::kRetryMs * 2);
    EXPECT_TRUE (f.rejoin.isLost());
    EXPECT_FALSE (f.deviceOpen());
    ASSERT_EQ (f.lines.size(), 1) << f.lines.joinIntoString ("\n");
    EXPECT_EQ (f.lines[0], "Audio: the JACK server went away; \"system\" is retried every 2 s");

    f.serverAnswers = true;
    ASSERT_TRUE (framesUntil (
        f.rejoin, f.manager, [&]
        { return ! f.rejoin.isLost(); },
        ServerRejoin::kRetryMs * 5));
    EXPECT_TRUE (f.deviceOpen());
    EXPECT_EQ (f.manager.getAudioDeviceSetup().outputDeviceName, "system");
    EXPECT_EQ (f.manager.getAudioDeviceSetup().inputDeviceName, "USB Interface");
    ASSERT_EQ (f.lines.size(), 2);
    EXPECT_EQ (f.lines[1], "Audio: the JACK server is back; \"system\" rejoined with input \"USB Interface\"");
}

TEST (ServerRejoin, ADeviceTheUserOpensMeanwhileIsLeftAlone)
{
    FakeJackFixture f;
    runFrames (f.rejoin, f.manager, 50);
    f.devices.current->close();
    runFrames (f.rejoin, f.manager, 50);
    ASSERT_TRUE (f.rejoin.isLost());

    f.manager.setCurrentAudioDeviceType ("ALSA", true);
    auto setup = f.manager.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    f.manager.setAudioDeviceSetup (setup, true);
    f.serverAnswers = true;
    runFrames (f.rejoin, f.manager, ServerRejoin::kRetryMs * 2);

    EXPECT_FALSE (f.rejoin.isLost());
    EXPECT_EQ (f.manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (f.lines.size(), 1);
}

TEST (ServerRejoin, AKilledJackServerIsRejoinedWithinFiveSecondsOfItsReturn)
{
    PrivateJackServer server ("tonarium-rejoin-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()));
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());
    ServerRejoin rejoin; // libjack itself is asked
    juce::StringArray lines;
    rejoin.log = [&] (const juce::String& line)
    { lines.add (line); };
    runFrames (rejoin, manager, 100);
    ASSERT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:out_1 Tonarium:out_2");

    server.kill();
    ASSERT_TRUE (framesUntil (
        rejoin, manager, [&]
        { return rejoin.isLost(); },
        10000));
    runFrames (rejoin, manager, 3000);
    EXPECT_EQ (lines.joinIntoString ("\n"), "Audio: the JACK server went away; \"system\" is retried every 2 s");

    ASSERT_TRUE (server.start());
    EXPECT_TRUE (framesUntil (
        rejoin, manager, [&]
        { return ! rejoin.isLost(); },
        5000));
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:out_1 Tonarium:out_2");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[1], "Audio: the JACK server is back; \"system\" rejoined");
    manager.closeAudioDevice();
}
