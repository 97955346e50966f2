/*
 * Checks the set of functions and the metronome pointer that engineWidgetContext gives to widgets,
 * by comparing them with the play service of a real processor. A note sent through processBlock
 * has to come back as a pad level. The sustain switch has to write to and read from that same play
 * service, running the caller's follow-up once for each flip.
 */
#include "window/play/EngineWidgetContext.h"

#include "EditorTestSupport.h"

#include "engine/PluginProcessor.h"
#include "engine/services/PlayService.h"

namespace
{
class EngineWidgetContextTest : public EditorTest
{
};
} // namespace

TEST_F (EngineWidgetContextTest, ThePadLevelAnswersVelocitiesAnd100OutsideTheNotes)
{
    AudioPluginAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    const auto context = engineWidgetContext (processor.play(), processor.midiFile(), {});

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 0);
    processor.processBlock (buffer, midi);

    // Numbers just outside 0 to 127 and far outside it answer 100. Inside the range a key that is
    // not down answers 0, so 61 gives 0 while its neighbour 62 gives the 90 it was struck with
    // above.
    const std::pair<int, int> cases[] { { -1, 100 }, { -128, 100 }, { 128, 100 }, { 1000, 100 }, { 0, 0 }, { 127, 0 }, { 61, 0 }, { 62, 90 } };
    for (const auto& [note, expected] : cases)
        EXPECT_EQ (context.padLevel (note), expected) << "note " << note;
    EXPECT_EQ (context.metronome, &processor.play().metronome()) << "the metronome widgets show the one metronome";

    processor.releaseResources();
}

TEST_F (EngineWidgetContextTest, TheSustainSwitchIsTheSessionsAndEachFlipRunsTheFollowUp)
{
    AudioPluginAudioProcessor processor;
    int followUps = 0;
    const auto context = engineWidgetContext (processor.play(), processor.midiFile(), [&]
                                              { ++followUps; });

    for (bool on : { true, false, true })
    {
        SCOPED_TRACE (on);
        const auto before = followUps;
        context.setSustain (on);
        EXPECT_EQ (processor.play().sustain(), on);
        EXPECT_EQ (context.sustain(), on);
        EXPECT_EQ (followUps, before + 1);
    }

    processor.play().setSustain (false);
    EXPECT_FALSE (context.sustain()) << "read live, not copied";
}
