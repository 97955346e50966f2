/*
 * Checks that the sources service agrees with the parts it fronts: the mixer's slots, the audio
 * input's notice, the audio server watch and the silent MIDI inputs. The tests set up or read
 * those parts through the probe and fakes, then ask the service. Most need no audio block; the
 * silent input test plays some, since a message has to pass through the processor before it can
 * show or sound.
 */
#include "PreparedProcessor.h"

#include "support/FakeAudioDevices.h"

using SourcesServiceTest = PreparedProcessor;

TEST_F (SourcesServiceTest, TheAppSoundSwitchIsTheMixersAndOnlyItsSlots)
{
    auto& sources = processor->sources();
    auto& mixer = ProcessorProbe::mixer (*processor);

    // Off, on, off: both directions of the switch are exercised whatever its first state.
    for (const bool on : { false, true, false })
    {
        SCOPED_TRACE (on);
        sources.setAppSoundEnabled (on);
        EXPECT_EQ (mixer.controls (SourceSlots::kApp).enabled.load(), on);
        EXPECT_EQ (sources.slotEnabled (SourceSlots::kApp), on);
    }

    // The other slots read as the mixer holds them, whatever the app's switch does.
    mixer.controls (SourceSlots::kDesktop).enabled = true;
    sources.setAppSoundEnabled (true);
    EXPECT_TRUE (sources.slotEnabled (SourceSlots::kDesktop));
    EXPECT_FALSE (sources.slotEnabled (SourceSlots::kInput));
}

TEST_F (SourcesServiceTest, CaptureHealthCountsTheDropsOfItsOwnSlot)
{
    constexpr int kSlot = SourceSlots::kDesktop; // no desktop capture runs here
    auto& mixer = ProcessorProbe::mixer (*processor);
    // One push 100 samples longer than the slot's capacity, so it cannot fit. The buffers hold
    // silence, as only their length matters.
    const int tooMany = SourceMixer::capacityFor (kRate) + 100;
    std::vector<float> left ((size_t) tooMany), right ((size_t) tooMany);
    const float* channels[] { left.data(), right.data() };

    EXPECT_EQ (processor->sources().captureHealth (kSlot).pushDrops, 0);
    mixer.pushSource (kSlot, channels, 2, tooMany, kRate);

    // Drops are counted per push, not per sample: one push that is too long gives 1, and the
    // neighbouring slot stays at 0.
    EXPECT_EQ (processor->sources().captureHealth (kSlot).pushDrops, 1);
    EXPECT_EQ (processor->sources().captureHealth (kSlot + 1).pushDrops, 0);
}

TEST_F (SourcesServiceTest, TheInputNoticeIsTakenOnce)
{
    auto& input = ProcessorProbe::audioInput (*processor);
    auto& sources = processor->sources();
    EXPECT_TRUE (sources.takeInputNotice().isEmpty());

    input.inputFallbackNotice = "Audio input: the saved device is missing";
    input.inputFallbackPending = true;
    EXPECT_EQ (sources.takeInputNotice(), "Audio input: the saved device is missing");
    EXPECT_TRUE (sources.takeInputNotice().isEmpty()) << "shown once";

    // A pending flag with an empty text must be cleared too, or it would stay up with nothing to
    // show.
    input.inputFallbackNotice = {};
    input.inputFallbackPending = true;
    EXPECT_TRUE (sources.takeInputNotice().isEmpty()) << "nothing to say";
    EXPECT_FALSE (input.inputFallbackPending.load()) << "and still taken";
}

// The audio input must not scan JACK devices while the server is away: it asks the service's own
// rejoin, so the two cannot disagree, not even between two frames.
TEST_F (SourcesServiceTest, TheAudioInputAsksTheServicesRejoinWhetherTheJackServerIsAway)
{
    // Declared before the device manager, so the fake devices outlive the manager that uses them.
    FakeAudioDevices devices;
    devices.outputNames = { "system" };
    juce::AudioDeviceManager shell;
    shell.addAudioDeviceType (devices.makeType ("JACK"));
    shell.setCurrentAudioDeviceType ("JACK", true);
    auto setup = shell.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    setup.inputDeviceName = "USB Interface";
    // With the default channels off, the explicit mask counts: channels 0 and 1.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (shell.setAudioDeviceSetup (setup, true).isEmpty());

    auto& tap = ProcessorProbe::audioInput (*processor).inputMeterTap;
    tap.applicationDevices = [&shell]
    { return &shell; };
    auto& sources = processor->sources();
    // The first watch sees the device open, so nothing is lost yet.
    EXPECT_FALSE (sources.watchAudioServer (&shell));
    EXPECT_FALSE (tap.sharedServerAway());

    devices.current->close(); // the server quit under the device, after the last frame
    // Asked before the service has watched again, so the answer must come from the device's
    // present state and not from the last frame.
    EXPECT_TRUE (tap.sharedServerAway());
    EXPECT_TRUE (sources.audioServerLost());
    EXPECT_TRUE (sources.watchAudioServer (&shell));
    tap.applicationDevices = nullptr; // the shell's manager goes first
}

// The window opens and closes the silent inputs through the service; what they send is the
// processor's to show and never to play.
TEST_F (SourcesServiceTest, SilentInputsOpenedThroughTheServiceAreShownNotPlayed)
{
    // Held notes are bits in 64-bit words: note 67 is word 67 >> 6 = 1, bit 67 & 63 = 3.
    const auto held = [this] (int note)
    { return ((ProcessorProbe::noteState (*processor).published().heldMask[(size_t) (note >> 6)].load() >> (note & 63)) & 1u) != 0; };
    // Returns the loudest peak over all the blocks, so a sound in just one of them still shows.
    const auto playBlocks = [this] (int count)
    {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            run();
            peak = std::max (peak, buffer.getMagnitude (0, kBlock));
        }
        return peak;
    };

    ports.inputs = FakeMidiPorts::list ({ { "Pads", "pads-1" }, { "Keys", "keys-1" } });
    auto& silent = processor->sources().silentMidiInputs();
    // The predicate picks which listed inputs to open: here the pads and not the keys.
    silent.syncInputs (ports, [] (const juce::MidiDeviceInfo& device)
                       { return device.identifier == "pads-1"; });
    EXPECT_EQ (silent.openInputs(), juce::StringArray ("pads-1"));
    EXPECT_TRUE (silent.isOpen ("pads-1"));
    EXPECT_FALSE (silent.isOpen ("keys-1"));

    ASSERT_EQ (ports.send ("pads-1", juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100)), 1);
    EXPECT_EQ (playBlocks (4), 0.0f) << "a silent input's note never reaches the instrument";
    EXPECT_TRUE (held (67));

    silent.closeAll();
    EXPECT_TRUE (silent.openInputs().isEmpty());
    EXPECT_EQ (ports.openInputCount ("pads-1"), 0);
    EXPECT_EQ (ports.send ("pads-1", juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100)), 0);
    // Blocks run first, so that a note which had slipped through would be visible to the check.
    playBlocks (2);
    EXPECT_FALSE (held (69));
}
