#include "app/DevicelessMidiPump.h"

#include "engine/PluginProcessor.h"
#include "support/FakeMidiPorts.h"
#include "support/TestWait.h"
#include "window/FakeOutputDrivers.h"

#include <gtest/gtest.h>

namespace
{
/** The shell's engine room with no audio device at all: a manager whose only driver lists
    nothing, the player and the processor. */
struct PumpRig
{
    PumpRig()
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        drivers.install (manager, { "ALSA" });
        player.setProcessor (&processor);
        manager.addMidiInputDeviceCallback ({}, &player);
    }

    ~PumpRig()
    {
        manager.removeMidiInputDeviceCallback ({}, &player);
        player.setProcessor (nullptr);
        processor.releaseResources();
    }

    /** A key as a MIDI input delivers it to the shell's player. */
    void play (int note, bool down)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        auto message = down ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note);
        message.setTimeStamp (now);
        player.handleIncomingMidiMessage (nullptr, message);
    }

    FakeMidiPorts ports;
    FakeOutputDrivers drivers;
    AudioPluginAudioProcessor processor { ports };
    juce::AudioDeviceManager manager;
    juce::AudioProcessorPlayer player;
    DevicelessMidiPump pump { manager, player };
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
