/*
 * Checks that ServerRejoin notices a lost JACK device, reports it once, retries it, and gives way
 * when the user opens something else. Three tests run on fake devices, with a flag as the server's
 * answer and the log lines collected for comparison; the last one kills and restarts a private
 * JACK server. The helpers pump messages and call check in each pass, so every wait in a test also
 * gives the rejoin its chance to act.
 */
#include "engine/audio/ServerRejoin.h"

#include "engine/audio/InputMeterTap.h"
#include "engine/audio/SourceMixer.h"

#include "platform/JackDeviceType.h"
#include "support/FakeAudioDevices.h"
#include "support/PrivateJackServer.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
/** Frames of the frame loop: the rejoin checked about every 16 ms, messages delivered between. */
bool framesUntil (ServerRejoin& rejoin, juce::AudioDeviceManager& manager, std::function<bool()> condition, int timeoutMs)
{
    // The check comes before the condition, so the condition judges the state that this very pass
    // left behind.
    return pumpMessagesUntil ([&]
                              {
                                  rejoin.check (&manager);
                                  return condition(); },
                              timeoutMs);
}

void runFrames (ServerRejoin& rejoin, juce::AudioDeviceManager& manager, int milliseconds)
{
    // The condition is never met, so the wait lasts its full time and its result carries no news.
    framesUntil (
        rejoin, manager, []
        { return false; },
        milliseconds);
}

// Members are destroyed in reverse order, so the manager goes while the fake devices still exist.
// The rejoin asks serverAnswers, which starts false: a lost device stays lost until a test sets
// it.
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
    // The server flag is already false here, yet an open device must not count as lost.
    runFrames (f.rejoin, f.manager, 100);
    EXPECT_FALSE (f.rejoin.isLost());
    EXPECT_TRUE (f.lines.isEmpty());

    f.devices.current->close(); // the server quit under the device
    // Two retry periods leave time for a try to fall due; the single log line below shows that
    // unanswered tries stay silent.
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
    // Both types come from the same fake set and the name is "system" again, so the type is what
    // tells the user's device from the lost one.
    setup.outputDeviceName = "system";
    f.manager.setAudioDeviceSetup (setup, true);
    // From here a rejoin could succeed, so staying on ALSA with no second log line shows that it
    // was given up.
    f.serverAnswers = true;
    runFrames (f.rejoin, f.manager, ServerRejoin::kRetryMs * 2);

    EXPECT_FALSE (f.rejoin.isLost());
    EXPECT_EQ (f.manager.getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (f.lines.size(), 1);
}

TEST (ServerRejoin, ADeviceStoppedWithChannelsToPlayIsGoingAndOneLeftWithoutChannelsRuns)
{
    // A JACK device whose server goes stops its callback first and only then calls itself closed;
    // a device the user left without channels is open and stopped for good. The audio input asks
    // the rejoin, so both answer alike, at once, before any frame.
    struct Case
    {
        const char* what;
        std::function<void (FakeJackFixture&)> change;
        bool away;
    };
    const Case cases[] {
        { "the server going", [] (FakeJackFixture& f)
          { f.devices.current->stop(); },
          true },
        { "no channels chosen", [] (FakeJackFixture& f)
          {
              auto setup = f.manager.getAudioDeviceSetup();
              // With the default flags left on, the manager would pick channels itself and the
              // cleared sets would have no effect.
              setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
              setup.inputChannels.clear();
              setup.outputChannels.clear();
              f.manager.setAudioDeviceSetup (setup, true);
          },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeJackFixture f;
        SourceMixer mixer;
        InputMeterTap tap (mixer, SourceMixer::kInputSource);
        tap.applicationDevices = [&f]
        { return &f.manager; };
        tap.serverRejoin = &f.rejoin;
        auto playing = f.manager.getAudioDeviceSetup();
        playing.useDefaultInputChannels = false;
        playing.inputChannels.setRange (0, 2, true);
        ASSERT_TRUE (f.manager.setAudioDeviceSetup (playing, true).isEmpty());
        runFrames (f.rejoin, f.manager, 50);
        ASSERT_FALSE (tap.sharedServerAway());

        c.change (f);
        // Both cases must arrive here with a device that is open but not playing; the active
        // channels are then what separates them.
        ASSERT_NE (f.manager.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (f.manager.getCurrentAudioDevice()->isOpen());
        ASSERT_FALSE (f.manager.getCurrentAudioDevice()->isPlaying());
        // No frame has run since the change, so these answers come from the queries themselves and
        // not from a later check.
        EXPECT_EQ (tap.sharedServerAway(), c.away);
        EXPECT_EQ (f.rejoin.isLost(), c.away);
        runFrames (f.rejoin, f.manager, 100);
        EXPECT_EQ (f.rejoin.isLost(), c.away);
        EXPECT_EQ (tap.sharedServerAway(), c.away);
        EXPECT_EQ (f.lines.size(), c.away ? 1 : 0) << f.lines.joinIntoString ("\n");
    }
}

TEST (ServerRejoin, AKilledJackServerIsRejoinedWithinFiveSecondsOfItsReturn)
{
    PrivateJackServer server ("tonarium-rejoin-test");
    ASSERT_TRUE (server.started) << "the JACK dummy server did not start";

    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    // No inputs, two outputs, no saved state and no fallback to another device on failure; an
    // empty string means success.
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
    // Three seconds exceed the 2 s retry period, so a try can meet the dead server and must add no
    // line.
    runFrames (rejoin, manager, 3000);
    EXPECT_EQ (lines.joinIntoString ("\n"), "Audio: the JACK server went away; \"system\" is retried every 2 s");

    ASSERT_TRUE (server.start());
    // The 5000 ms limit is the promise in the test's name, counted from the moment start has
    // returned.
    EXPECT_TRUE (framesUntil (
        rejoin, manager, [&]
        { return ! rejoin.isLost(); },
        5000));
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:out_1 Tonarium:out_2");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (manager.getCurrentAudioDevice()->isPlaying());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    // The device was opened without inputs, so the line names none, unlike in the fake test.
    EXPECT_EQ (lines[1], "Audio: the JACK server is back; \"system\" rejoined");
    manager.closeAudioDevice();
}
