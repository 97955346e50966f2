/*
 * Tests the play service by handing the processor single blocks and reading the result back
 * through the service. Notes, pedal moves and a panic take effect in the next block, so those
 * tests act, call run() and only then look. The metronome, MIDI output and instrument tests
 * instead compare the service with the object behind it, reached through the probe or the fake
 * ports, and mostly need no block.
 */
#include "PreparedProcessor.h"

namespace
{
/** Played through the play service only. */
class PlayServiceTest : public PreparedProcessor
{
protected:
    void SetUp() override
    {
        PreparedProcessor::SetUp();
        // Gets that panic out of the way, so release counts in the tests see only their own.
        run(); // the restart's own panic
    }

    bool sounding (int note)
    {
        std::vector<int> notes;
        processor->play().soundingNotes (notes);
        return std::find (notes.begin(), notes.end(), note) != notes.end();
    }

    // Controller 64 is the MIDI sustain pedal: 127 is fully down, 0 is up.
    static juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }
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

        // The pedal goes down in the block before the key comes up, so at the note-off the switch
        // alone decides whether note 60 is held.
        run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), pedal (true) });
        run ({ juce::MidiMessage::noteOff (1, 60) });
        EXPECT_EQ (sounding (60), on) << "the pedal holds the released note only while the switch is on";

        // With the switch on, this pedal-up ends the held note; with it off, the note has ended
        // already. Either way the next pass starts with note 60 silent.
        run ({ pedal (false) });
        EXPECT_FALSE (sounding (60));
    }
}

TEST_F (PlayServiceTest, APanicReleasesTheHeldNotesAndTheFilesAtTheNextBlockAndCountsThem)
{
    auto& play = processor->play();
    run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    ASSERT_TRUE (sounding (60));
    // The counter runs on through the processor's life, so the test compares differences and not
    // totals.
    const int before = play.notesReleased();

    play.panic();
    // The flush request is raised inside panic() itself, while the release of the played notes
    // waits for the block.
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
    // SetUp has already run a block, so only the difference means anything.
    const int before = processor->play().blocksProcessed();
    run();
    run();
    EXPECT_EQ (processor->play().blocksProcessed() - before, 2);
}

TEST_F (PlayServiceTest, ThePublishedNotesReadBackThroughPlainCalls)
{
    auto& play = processor->play();
    play.setSustain (true);
    const int playedBefore = play.notesPlayed();

    // The pitch wheel is a 14-bit value centred on 8192, so 8492 must read back as a bend of 300.
    run ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 70), pedal (true), juce::MidiMessage::pitchWheel (1, 8192 + 300), juce::MidiMessage::controllerEvent (1, 1, 42) });

    std::vector<int> sounding { 1, 2, 3 }; // stale notes go: the vector is filled, not appended to
    std::vector<int> keys { 5 };
    play.soundingNotes (sounding);
    play.heldKeys (keys);
    // Vector equality also checks the order: notes are expected from low to high.
    EXPECT_EQ (sounding, (std::vector<int> { 60, 64 }));
    EXPECT_EQ (keys, (std::vector<int> { 60, 64 }));
    EXPECT_TRUE (play.pedalDown());
    EXPECT_EQ (play.heldCount(), 2);
    EXPECT_EQ (play.notesPlayed() - playedBefore, 2);
    EXPECT_EQ (play.velocityOf (60), 90);
    EXPECT_EQ (play.velocityOf (64), 70);
    EXPECT_EQ (play.pitchBend(), 300);
    EXPECT_EQ (play.modWheel(), 42);

    // Released under the pedal: no longer down, still sounding.
    run ({ juce::MidiMessage::noteOff (1, 60) });
    play.soundingNotes (sounding);
    play.heldKeys (keys);
    EXPECT_EQ (sounding, (std::vector<int> { 60, 64 }));
    EXPECT_EQ (keys, (std::vector<int> { 64 }));
    EXPECT_EQ (play.heldCount(), 1);

    // Pedal up ends note 60, whose key is already released, but not 64, whose key is still down.
    run ({ pedal (false) });
    play.soundingNotes (sounding);
    EXPECT_EQ (sounding, (std::vector<int> { 64 }));
    EXPECT_FALSE (play.pedalDown());
}

TEST_F (PlayServiceTest, TheMetronomeToggleStartsFromADownbeatAndStops)
{
    auto& controls = ProcessorProbe::metronome (*processor).controls();
    // The fixture switched the metronome off before preparing the processor, so the first toggle
    // is a start.
    ASSERT_FALSE (controls.running.load());

    processor->play().toggleMetronome();
    EXPECT_TRUE (controls.running.load());
    EXPECT_TRUE (controls.resetRequest.load()) << "started, the count starts afresh";

    run();
    ASSERT_FALSE (controls.resetRequest.load()) << "the block takes the request";

    // The block before this cleared the request, so a flag seen now could only come from the stop.
    processor->play().toggleMetronome();
    EXPECT_FALSE (controls.running.load());
    EXPECT_FALSE (controls.resetRequest.load()) << "stopping asks for no restart";
}

TEST_F (PlayServiceTest, TheMeterIsTheMetronomes)
{
    auto& controls = ProcessorProbe::metronome (*processor).controls();
    // No block runs after these writes, so meter() has to report the controls as they stand.
    controls.bpm = 93.5;
    controls.numerator = 7;
    controls.denominator = 8;

    const auto meter = processor->play().meter();
    EXPECT_DOUBLE_EQ (meter.bpm, 93.5);
    EXPECT_EQ (meter.numerator, 7);
    EXPECT_EQ (meter.denominator, 8);
}

TEST_F (PlayServiceTest, TheMidiOutputOpensByIdentifierOrByNameWhenTheIdentifierChanged)
{
    auto& play = processor->play();
    EXPECT_TRUE (play.midiOutName().isEmpty());

    ports.outputs = FakeMidiPorts::list ({ { "Desk Synth", "out-2" } });
    play.openMidiOut ("out-2", "Desk Synth");
    EXPECT_EQ (play.midiOutName(), "Desk Synth");

    // The same port name comes back under a new identifier. Looking for out-2 finds nothing, so
    // the name has to find the port.
    ports.outputs = FakeMidiPorts::list ({ { "Desk Synth", "out-9" } });
    play.openMidiOut ("out-2", "Desk Synth");
    EXPECT_EQ (play.midiOutName(), "Desk Synth");
    EXPECT_EQ (processor->prefs().values().midi.hardwareMidiOutId, "out-9") << "the session keeps the new identifier";

    // An empty identifier and name close the output.
    play.openMidiOut ({}, {});
    EXPECT_TRUE (play.midiOutName().isEmpty());
}

TEST_F (PlayServiceTest, TheInstrumentLoadedListenerIsTheSampledInstrumentsUntilCleared)
{
    auto& sampled = ProcessorProbe::sampledInstrument (*processor);
    juce::String heard;
    // The listener refers to a local string, and the processor outlives this test body, so it must
    // be cleared before the test ends.
    processor->play().setInstrumentLoaded ([&heard] (const juce::String& id, bool ok)
                                           { heard = id + (ok ? " ok" : " failed"); });
    ASSERT_TRUE (sampled.onLoaded);
    sampled.onLoaded ("reed", false);
    EXPECT_EQ (heard, "reed failed");

    processor->play().setInstrumentLoaded (nullptr);
    EXPECT_FALSE (sampled.onLoaded);

    // Set by hand, so no real instrument load is needed to see the flag through the service.
    sampled.loading = true;
    EXPECT_TRUE (processor->play().instrumentLoading());
    sampled.loading = false;
    EXPECT_FALSE (processor->play().instrumentLoading());
}
