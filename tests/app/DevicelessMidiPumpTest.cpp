#include "app/DevicelessMidiPump.h"

#include "engine/PluginProcessor.h"
#include "support/FakeMidiPorts.h"
#include "support/TestWait.h"
#include "window/FakeOutputDrivers.h"

#include <gtest/gtest.h>

namespace
{
/** The shell's engine room with no audio device at all: a manager whose only driver lists
    nothing, the player and the processor; the MIDI inputs play into the player or, as the shell
    wires them, into a queue of their own. */
struct PumpRig
{
    explicit PumpRig (bool keysQueued = false)
        : queued (keysQueued)
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        drivers.install (manager, { "ALSA" });
        player.setProcessor (&processor);
        manager.addMidiInputDeviceCallback ({}, input());
    }

    ~PumpRig()
    {
        manager.removeMidiInputDeviceCallback ({}, input());
        player.setProcessor (nullptr);
        processor.releaseResources();
    }

    /** A key as a MIDI input delivers it to the shell's player. */
    void play (int note, bool down)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        auto message = down ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        message.setTimeStamp (now);
        input()->handleIncomingMidiMessage (nullptr, message);
    }

    juce::MidiInputCallback* input() { return queued ? static_cast<juce::MidiInputCallback*> (&arrivals) : &player; }

    FakeMidiPorts ports;
    FakeOutputDrivers drivers;
    AudioPluginAudioProcessor processor { ports };
    juce::AudioDeviceManager manager;
    juce::AudioProcessorPlayer player;
    const bool queued;
    MidiArrivalQueue arrivals;
    DevicelessMidiPump pump { manager, player, queued ? &arrivals : nullptr };
};
} // namespace

TEST (DevicelessMidiPump, WithNoDeviceTheKeysStillReachTheMusicState)
{
    PumpRig rig;
    ASSERT_EQ (rig.manager.getCurrentAudioDevice(), nullptr);

    rig.pump.start();
    EXPECT_TRUE (rig.pump.pumping());
    for (const auto note : { 60, 64, 67 })
        rig.play (note, true);
    EXPECT_TRUE (rig.pump.pumpOnce());

    EXPECT_EQ (rig.processor.play().activeNotes(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_GT (rig.processor.play().notesPlayed(), 2) << "the status bar's MIDI light follows the count";

    rig.play (64, false);
    rig.pump.pumpOnce();
    EXPECT_EQ (rig.processor.play().activeNotes(), (std::vector<int> { 60, 67 }));
}

TEST (DevicelessMidiPump, KeysPlayedWhileTheMessageThreadIsHeldUpAreNotLost)
{
    // Through the player's collector, its catch-up keeps what came within its second; through
    // the shell's queue, a key let go over a second after the chord counts too.
    for (const auto queued : { false, true })
    {
        SCOPED_TRACE (queued ? "the shell's queue" : "the player's collector");
        PumpRig rig (queued);
        rig.pump.start();
        ASSERT_TRUE (rig.pump.pumping());
        rig.play (48, true);
        rig.pump.pumpOnce();

        // The next pump comes late, past the 32 pumped blocks the player's collector keeps: the
        // chord and the key let go meanwhile still count.
        rig.play (60, true);
        rig.play (64, true);
        rig.play (67, true);
        juce::Thread::sleep (queued ? 1200 : 300);
        rig.play (48, false);
        rig.play (67, false);
        juce::Thread::sleep (200);
        rig.pump.pumpOnce();
        EXPECT_EQ (rig.processor.play().activeNotes(), (std::vector<int> { 60, 64 }));
    }
}

TEST (DevicelessMidiPump, ARunningDeviceTakesOverAndThePumpRests)
{
    PumpRig rig;
    rig.pump.start();
    ASSERT_TRUE (rig.pump.pumping());
    EXPECT_EQ (rig.pump.periodMs(), DevicelessMidiPump::kIntervalMs);

    rig.drivers.plugged["ALSA"] = { "hw:0" };
    FakeOutputDrivers::listChanged (rig.manager);
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = "hw:0";
    ASSERT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());
    const int blocks = rig.processor.play().blocksProcessed();

    rig.pump.step();
    EXPECT_FALSE (rig.pump.pumping());
    EXPECT_EQ (rig.processor.play().blocksProcessed(), blocks) << "the device's callback alone runs the processor";
    EXPECT_EQ (rig.pump.periodMs(), DevicelessMidiPump::kDeviceWatchMs) << "only watching while the device runs";

    // The device going away hands the MIDI back to the pump, at its pumping pace, as soon as the
    // manager reports it rather than at the next look.
    rig.manager.closeAudioDevice();
    ASSERT_TRUE (pumpMessagesUntil ([&rig]
                                    { return rig.pump.pumping(); },
                                    DevicelessMidiPump::kDeviceWatchMs / 2));
    EXPECT_EQ (rig.pump.periodMs(), DevicelessMidiPump::kIntervalMs);
    EXPECT_TRUE (rig.pump.pumpOnce());
}

TEST (DevicelessMidiPump, PumpsAtTheRateOfTheDeviceThatWentAway)
{
    // A take running over the outage keeps its rate: a device at another rate would end it.
    PumpRig rig;
    rig.processor.setRateAndBufferSizeDetails (44100.0, 512); // a host's default, before any device
    rig.pump.start();
    EXPECT_EQ (rig.processor.getSampleRate(), DevicelessMidiPump::kSampleRate) << "no device ever ran";
    EXPECT_EQ (rig.pump.blockSize(), 480);

    rig.drivers.plugged["ALSA"] = { "hw:0" };
    FakeOutputDrivers::listChanged (rig.manager);
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = "hw:0";
    setup.sampleRate = 44100.0;
    rig.manager.addAudioCallback (&rig.player); // the device's start prepares the processor
    ASSERT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_EQ (rig.processor.getSampleRate(), 44100.0);
    rig.pump.step();
    ASSERT_FALSE (rig.pump.pumping());

    rig.manager.closeAudioDevice();
    rig.pump.step();
    ASSERT_TRUE (rig.pump.pumping());
    EXPECT_EQ (rig.processor.getSampleRate(), 44100.0);
    EXPECT_EQ (rig.pump.blockSize(), 441) << "one interval's samples at the device's rate";
    rig.manager.removeAudioCallback (&rig.player);
}

TEST (DevicelessMidiPump, KeysFromTwoInputThreadsReachTheMusicStateWhileThePumpRunsOnItsTimer)
{
    // The shell's real threads: MIDI inputs deliver on threads of their own into the player
    // while the pump runs on the message thread's timer, and the window reads the music state
    // between its blocks. Under ThreadSanitizer any unguarded access among them is reported.
    PumpRig rig;
    rig.pump.start();
    ASSERT_TRUE (rig.pump.pumping());
    const int playedBefore = rig.processor.play().notesPlayed();

    constexpr int kChords = 150;
    std::atomic<int> inputsDone { 0 };
    const auto input = [&] (int root)
    {
        return std::thread ([&, root]
                            {
                                for (int i = 0; i < kChords; ++i)
                                {
                                    for (const auto offset : { 0, 4, 7 })
                                        rig.play (root + offset, true);
                                    std::this_thread::sleep_for (std::chrono::microseconds (300));
                                    for (const auto offset : { 0, 4, 7 })
                                        rig.play (root + offset, false);
                                }
                                ++inputsDone; });
    };
    std::thread inputs[] { input (48), input (72) };

    size_t mostHeld = 0;
    const auto allDelivered = pumpMessagesUntil ([&]
                                                 {
                                                     mostHeld = std::max (mostHeld, rig.processor.play().activeNotes().size());
                                                     return inputsDone.load() == 2; },
                                                 60000);
    for (auto& t : inputs)
        t.join();
    ASSERT_TRUE (allDelivered);

    // Every key went down and came up through the pumped blocks.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return rig.processor.play().notesPlayed() - playedBefore >= 2 * 3 * kChords && rig.processor.play().activeNotes().empty(); },
                                    10000))
        << rig.processor.play().notesPlayed() - playedBefore << " notes played, " << rig.processor.play().activeNotes().size() << " still held";
    EXPECT_EQ (rig.processor.play().notesPlayed() - playedBefore, 2 * 3 * kChords);
    EXPECT_LE (mostHeld, 6u);
    EXPECT_TRUE (rig.pump.pumping());
}
