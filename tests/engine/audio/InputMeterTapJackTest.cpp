// The audio input against a real JACK server (a dummy one of the test's own): the input rides in
// the client the application plays through, named "Tonarium", and comes to the engine from that
// client's own callback. A test that cannot start the server fails.
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/ServerRejoin.h"
#include "engine/audio/SourceMixer.h"

#include "platform/JackDeviceType.h"
#include "support/PrivateJackServer.h"
#include "support/SourceMixerProbe.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

namespace
{
struct JackInputFixture
{
    explicit JackInputFixture (const char* serverName)
        : server (serverName)
    {
        app.addAudioDeviceType (std::make_unique<JackDeviceType>());
        mixer.prepare (PrivateJackServer::kRate, PrivateJackServer::kPeriod);
        mixer.controls (SourceMixer::kInputSource).enabled = true;
        tap.applicationDevices = [this]
        { return &app; };
        tap.serverRejoin = &rejoin;
        rejoin.log = [this] (const juce::String& line)
        { rejoinLines.add (line); };
        tap.deviceManager.addAudioDeviceType (std::make_unique<JackDeviceType>());
    }

    ~JackInputFixture()
    {
        tap.stop();
        app.closeAudioDevice();
    }

    /** The application plays through the server's sound card, as the shell opens it. */
    bool openOutput()
    {
        const auto error = app.initialise (0, 2, nullptr, false);
        auto* device = app.getCurrentAudioDevice();
        return error.isEmpty() && device != nullptr && device->isOpen();
    }

    /** Kills the server, as a crash would, and waits for the device to stop under it; no frame
        runs meanwhile. */
    bool killServerUnderTheDevice()
    {
        server.kill();
        auto* device = app.getCurrentAudioDevice();
        return device != nullptr && pumpMessagesUntil ([device]
                                                       { return ! device->isPlaying(); },
                                                       10000);
    }

    PrivateJackServer server;
    juce::AudioDeviceManager app;
    ServerRejoin rejoin; // the frame loop's, which libjack itself answers
    juce::StringArray rejoinLines;
    SourceMixer mixer;
    InputMeterTap tap { mixer, SourceMixer::kInputSource };
};
} // namespace

TEST (InputMeterTapOnJack, DefaultInputJoinsTheApplicationsClientNamedTonarium)
{
    JackInputFixture f ("tonarium-input-client-test");
    ASSERT_TRUE (f.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (f.openOutput());

    ASSERT_TRUE (f.tap.start ({})) << f.tap.lastError;
    EXPECT_EQ (f.tap.openManager, &f.app);
    EXPECT_EQ (f.tap.heldInput, "system");
    EXPECT_EQ (f.tap.sampleRate.load(), PrivateJackServer::kRate);

    // One client, by the application's name, with both kinds of ports; no second one beside it.
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:in_1 Tonarium:in_2 Tonarium:out_1 Tonarium:out_2");
    EXPECT_EQ (PrivateJackServer::ports ("^JUCE").joinIntoString (" "), "");

    // Switched off, the input hands its ports back and the output plays on.
    f.tap.release();
    EXPECT_TRUE (f.tap.heldInput.isEmpty());
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:out_1 Tonarium:out_2");
    ASSERT_NE (f.app.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (f.app.getCurrentAudioDevice()->isPlaying());
}

TEST (InputMeterTapOnJack, ARescanWhileTheServerIsAwayOpensNoClient)
{
    JackInputFixture f ("tonarium-input-away-test");
    ASSERT_TRUE (f.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (f.openOutput());
    ASSERT_TRUE (f.tap.start ({})) << f.tap.lastError;
    EXPECT_FALSE (f.tap.sharedServerAway());

    ASSERT_TRUE (f.killServerUnderTheDevice());
    EXPECT_TRUE (f.tap.sharedServerAway());

    // A scan with the server gone would have opened a client (and emptied the lists).
    f.tap.rescanDevices();
    auto* type = f.app.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    EXPECT_TRUE (type->getDeviceNames (true).contains ("system"));
    EXPECT_TRUE (f.tap.hasInputDevice ("system"));

    // A killed server's name stays in JACK's registry (eight at most) until one starts again by it.
    EXPECT_TRUE (f.server.start());
}

TEST (InputMeterTapOnJack, TheInputAndTheRejoinAgreeWhetherTheServerIsAwayThroughAKillAndItsReturn)
{
    JackInputFixture f ("tonarium-input-rejoin-test");
    ASSERT_TRUE (f.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (f.openOutput());
    ASSERT_TRUE (f.tap.start ({})) << f.tap.lastError;

    // Each frame the rejoin checks first, then the input asks, as a switch-on between frames would.
    int frames = 0, disagreements = 0;
    const auto framesUntil = [&] (std::function<bool()> condition, int timeoutMs)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      const bool lost = f.rejoin.check (&f.app);
                                      const bool away = f.tap.sharedServerAway();
                                      ++frames;
                                      disagreements += (lost != away || away != f.rejoin.isLost()) ? 1 : 0;
                                      return condition(); },
                                  timeoutMs);
    };
    framesUntil ([&]
                 { return frames >= 5; },
                 5000);
    EXPECT_FALSE (f.rejoin.isLost());

    // The server dies between two frames; the input asks before the next one.
    ASSERT_TRUE (f.killServerUnderTheDevice());
    EXPECT_TRUE (f.tap.sharedServerAway());
    EXPECT_TRUE (f.rejoin.isLost()) << "the input took the server for away, the rejoin did not";

    framesUntil ([&]
                 { return frames >= 30; },
                 5000);
    EXPECT_TRUE (f.rejoin.isLost());
    EXPECT_EQ (f.rejoinLines.joinIntoString ("\n"), "Audio: the JACK server went away; \"system\" is retried every 2 s");

    // Back: the frame that rejoins is the one after which neither says away.
    ASSERT_TRUE (f.server.start());
    ASSERT_TRUE (framesUntil ([&]
                              { return ! f.rejoin.isLost(); },
                              ServerRejoin::kRetryMs * 5));
    EXPECT_FALSE (f.tap.sharedServerAway());
    EXPECT_EQ (disagreements, 0) << "over " << frames << " frames";
    ASSERT_EQ (f.rejoinLines.size(), 2) << f.rejoinLines.joinIntoString ("\n");
    EXPECT_EQ (f.rejoinLines[1], "Audio: the JACK server is back; \"system\" rejoined with input \"system\"");
    EXPECT_EQ (PrivateJackServer::ports ("^Tonarium").joinIntoString (" "), "Tonarium:in_1 Tonarium:in_2 Tonarium:out_1 Tonarium:out_2");
}

// The input rides in the application's own callback, which the engine reads it from: nothing
// goes through the slot's ring, so nothing there is resampled or drifts.
TEST (InputMeterTapOnJack, AnInputInTheApplicationsClientPushesNothingIntoItsSlot)
{
    JackInputFixture f ("tonarium-input-tone-test");
    ASSERT_TRUE (f.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (f.openOutput());
    ASSERT_TRUE (f.tap.start ({})) << f.tap.lastError;
    EXPECT_TRUE (f.tap.inApplicationDevice.load());

    JackToneClient tone;
    ASSERT_TRUE (tone.active);
    ASSERT_TRUE (tone.connectTo ("Tonarium:in_1"));
    juce::Thread::sleep (500);

    EXPECT_EQ (SourceMixerProbe::slot (f.mixer, SourceMixer::kInputSource).fill(), 0);
    EXPECT_EQ (f.mixer.published (SourceMixer::kInputSource).sampleRate.load(), 0.0) << "something pushed into the slot";

    // Switched off, it no longer counts as riding along.
    f.tap.release();
    EXPECT_FALSE (f.tap.inApplicationDevice.load());
}
