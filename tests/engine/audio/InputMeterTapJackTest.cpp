// The audio input against a real JACK server (a dummy one of the test's own): the input rides in
// the client the application plays through, named "Tonarium", and a tone fed into it reaches the
// mixer's slot with no break. A test that cannot start the server fails.
#include "engine/audio/InputMeterTap.h"
#include "engine/audio/PushedSourceReader.h"
#include "engine/audio/ServerRejoin.h"
#include "engine/audio/SourceMixer.h"

#include "platform/JackDeviceType.h"
#include "support/PrivateJackServer.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Drains the input slot once per block of the application's device, as the mixing stage does,
    and keeps the left channel of what it read. Registered before the tap, so it reads what the
    tap pushed one block earlier. It takes itself off the device before it goes, so that a test
    ending early (a failed assertion) leaves no callback behind for the fixture's close to call. */
class SlotRecorder final : public juce::AudioIODeviceCallback
{
public:
    SlotRecorder (SourceMixer& m, juce::AudioDeviceManager& onDevice, int seconds)
        : mixer (m)
        , devices (onDevice)
    {
        recorded.resize ((size_t) (seconds * PrivateJackServer::kRate));
        devices.addAudioCallback (this);
    }

    ~SlotRecorder() override { stop(); }

    void stop() { devices.removeAudioCallback (this); }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

        const int n = PushedSourceReader::read (mixer, SourceMixer::kInputSource, numSamples);
        if (n == 0 && count == 0)
            return; // not primed yet
        if (n < numSamples)
            ++shortBlocks;

        const auto frames = PushedSourceReader::lastRead (mixer);
        const int room = juce::jmin (n, (int) recorded.size() - count.load());
        for (int i = 0; i < room; ++i)
            recorded[(size_t) (count + i)] = frames.left[i];
        count += room;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    SourceMixer& mixer;
    juce::AudioDeviceManager& devices;
    std::vector<float> recorded;
    std::atomic<int> count { 0 };
    std::atomic<int> shortBlocks { 0 };
};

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

TEST (InputMeterTapOnJack, ToneFedIntoTheInputReachesTheMixerWithoutABreak)
{
    constexpr int kSeconds = 10;
    JackInputFixture f ("tonarium-input-tone-test");
    ASSERT_TRUE (f.server.started) << "the JACK dummy server did not start";
    ASSERT_TRUE (f.openOutput());

    SlotRecorder recorder (f.mixer, f.app, kSeconds);
    ASSERT_TRUE (f.tap.start ({})) << f.tap.lastError;

    JackToneClient tone;
    ASSERT_TRUE (tone.active);
    ASSERT_TRUE (tone.connectTo ("Tonarium:in_1"));

    // Generous: the dummy server keeps real time, a busy machine may start it late.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (kSeconds + 20) * 1000;
    while (recorder.count.load() < (int) recorder.recorded.size() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);
    recorder.stop();
    ASSERT_EQ (recorder.count.load(), (int) recorder.recorded.size());

    // Rising zero crossings, placed between samples: after the first quarter second (the slot's
    // cushion filling, the tone connecting) every period is 48 samples long.
    const auto& x = recorder.recorded;
    std::vector<double> crossings;
    for (size_t i = (size_t) PrivateJackServer::kRate / 4; i + 1 < x.size(); ++i)
        if (x[i] < 0.0f && x[i + 1] >= 0.0f)
            crossings.push_back ((double) i + (double) x[i] / (double) (x[i] - x[i + 1]));

    ASSERT_GT (crossings.size(), (size_t) (kSeconds - 1) * 1000);

    // A cycle the server itself ran late (a loaded machine) may lose or repeat a block of every
    // client; none other may break the tone. One such jump of phase can put in or take out a
    // crossing, so it throws off the periods on both sides of it: adjacent periods off are one break.
    int breaks = 0;
    size_t lastOff = 0;
    juce::String where;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const double period = crossings[k] - crossings[k - 1];
        if (std::abs (period - JackToneClient::kPeriodSamples) > 0.25)
        {
            if (lastOff == 0 || lastOff + 1 < k)
                ++breaks;
            lastOff = k;
            where << " " << period << " samples at " << juce::roundToInt (crossings[k]) << ";";
        }
    }
    EXPECT_LE (breaks, tone.xruns.load()) << "periods off:" << where;

    // No drift: over the last five seconds the periods average the tone's own.
    const size_t from = crossings.size() - 5000;
    const double mean = (crossings.back() - crossings[from]) / (double) (crossings.size() - 1 - from);
    EXPECT_NEAR (mean, JackToneClient::kPeriodSamples, 0.05);

    const auto& published = f.mixer.published (SourceMixer::kInputSource);
    EXPECT_LE (published.overruns.load(), tone.xruns.load());
    EXPECT_LE (recorder.shortBlocks.load(), tone.xruns.load());
}
