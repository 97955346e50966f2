#include "engine/PluginProcessor.h"

#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kServiceRate = 48000.0;
constexpr int kServiceBlock = 256;

/** A prepared processor played block by block through the play service only. */
class PlayServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioPluginAudioProcessor::getAppPrefsFile().deleteFile();
        processor = std::make_unique<AudioPluginAudioProcessor> (ports);
        processor->play().metronome().controls().running = false;
        processor->prepareToPlay (kServiceRate, kServiceBlock);
        buffer.setSize (2, kServiceBlock);
        run(); // the restart's own panic
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    void run (std::initializer_list<juce::MidiMessage> messages = {})
    {
        buffer.clear();
        midi.clear();
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        processor->processBlock (buffer, midi);
    }

    bool sounding (int note)
    {
        const auto& shown = processor->play().noteState().published();
        return ((shown.soundingMask[(size_t) (note >> 6)].load() >> (note & 63)) & 1u) != 0;
    }

    static juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }

    FakeMidiPorts ports;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (PlayServiceTest, TheSustainSwitchReachesTheNextBlockAndReadsBackAsSet)
{
    auto& play = processor->play();

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on);
        play.setSustain (on);
        EXPECT_EQ (play.sustain(), on);

        run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), pedal (true) });
        run ({ juce::MidiMessage::noteOff (1, 60) });
        EXPECT_EQ (sounding (60), on) << "the pedal holds the released note only while the switch is on";

        run ({ pedal (false) });
        EXPECT_FALSE (sounding (60));
    }
}

TEST_F (PlayServiceTest, APanicReleasesTheHeldNotesAndTheFilesAtTheNextBlockAndCountsThem)
{
    auto& play = processor->play();
    run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    ASSERT_TRUE (sounding (60));
    const int before = play.notesReleased();

    play.panic();
    EXPECT_TRUE (processor->midiFile().transport().flushRequest.load()) << "the file's notes end too";
    EXPECT_EQ (play.notesReleased(), before) << "nothing happens before the block";

    run();
    EXPECT_FALSE (sounding (60));
    EXPECT_FALSE (sounding (64));
    EXPECT_EQ (play.notesReleased() - before, 2);
    EXPECT_FALSE (processor->midiFile().transport().flushRequest.load());

    run();
    EXPECT_EQ (play.notesReleased() - before, 2) << "one panic, one release";
}

TEST_F (PlayServiceTest, TheWatchdogsBlockCountFollowsTheCallback)
{
    const int before = processor->play().blocksProcessed();
    run();
    run();
    EXPECT_EQ (processor->play().blocksProcessed() - before, 2);
}
