/*
 * Drives SilentMidiInputs through fake MIDI ports: a matcher picks which inputs are open, their
 * messages are collected per block, and removeSilentEvents() takes them out of the merged MIDI
 * before the instrument sees it. Collecting works between prepare() and release(), so the fixture
 * prepares once up front. The later tests follow a silent note through the note state to the
 * synth, check the subtraction event by event, and count allocations in the two steps meant for
 * the audio thread.
 */
#include "engine/midi/SilentMidiInputs.h"

#include "engine/instruments/HarmoSynth.h"
#include "engine/midi/NoteState.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kBlock = 512;

// The list is captured by value, so the returned matcher stays valid after the caller's temporary
// list is gone.
std::function<bool (const juce::MidiDeviceInfo&)> silentIds (juce::StringArray identifiers)
{
    return [identifiers] (const juce::MidiDeviceInfo& device)
    { return identifiers.contains (device.identifier); };
}

class SilentMidiInputsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ports.inputs = FakeMidiPorts::list ({ { "Pads", "pads-1" }, { "Keys", "keys-1" } });
        silent.prepare (48000.0);
    }

    // Declared before the inputs that use it, so it is destroyed after them.
    FakeMidiPorts ports;
    SilentMidiInputs silent;
};
} // namespace

TEST_F (SilentMidiInputsTest, OpensTheMarkedInputsAndClosesThoseUnmarkedOrGone)
{
    // "absent" matches no listed device, so asking for it opens nothing and does not disturb the
    // match for "pads-1".
    silent.syncInputs (ports, silentIds ({ "pads-1", "absent" }));
    EXPECT_TRUE (silent.isOpen ("pads-1"));
    EXPECT_FALSE (silent.isOpen ("keys-1"));
    EXPECT_EQ (ports.openInputCount ("pads-1"), 1);

    silent.syncInputs (ports, silentIds ({ "pads-1", "keys-1" }));
    EXPECT_EQ (ports.openInputCount ("pads-1"), 1) << "an open input is not opened twice";
    EXPECT_EQ (silent.openInputs(), (juce::StringArray { "pads-1", "keys-1" }));

    ports.inputs.remove (0); // the pads are unplugged
    // The matcher still accepts "pads-1"; it closes because the device has left the list.
    silent.syncInputs (ports, silentIds ({ "pads-1", "keys-1" }));
    EXPECT_FALSE (silent.isOpen ("pads-1"));

    // Here it is the other way round: "keys-1" is still listed but no longer accepted by the
    // matcher.
    silent.syncInputs (ports, silentIds ({}));
    EXPECT_TRUE (silent.openInputs().isEmpty());
    EXPECT_EQ (ports.openInputCount ("keys-1"), 0);

    // Back under a new identifier: the caller's matcher decides (here by name).
    ports.inputs.add ({ "Pads", "pads-2" });
    silent.syncInputs (ports, [] (const juce::MidiDeviceInfo& device)
                       { return device.name == "Pads"; });
    EXPECT_TRUE (silent.isOpen ("pads-2"));
    EXPECT_EQ (ports.send ("pads-2", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)), 1);
}

TEST_F (SilentMidiInputsTest, QueuesOnlyWhileEnabled)
{
    silent.syncInputs (ports, silentIds ({ "pads-1" }));
    juce::MidiBuffer block;

    ASSERT_EQ (ports.send ("pads-1", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90)), 1);
    silent.removeNextBlock (block, kBlock);
    ASSERT_EQ (block.getNumEvents(), 1);
    EXPECT_TRUE ((*block.begin()).getMessage().isNoteOn());

    silent.release();
    ports.send ("pads-1", juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90));
    // The block still holds the note from the first call, so finding it empty also shows that
    // removeNextBlock() replaces the contents instead of adding to them.
    silent.removeNextBlock (block, kBlock);
    EXPECT_TRUE (block.isEmpty());

    silent.prepare (48000.0);
    silent.removeNextBlock (block, kBlock);
    EXPECT_TRUE (block.isEmpty()) << "messages that arrived while disabled are lost";
}

// The road of a silent note through one block: collected, part of the note state, subtracted
// from the instrument's MIDI, so the synth stays silent.
TEST_F (SilentMidiInputsTest, SilentNoteIsShownButNotPlayed)
{
    silent.syncInputs (ports, silentIds ({ "pads-1" }));
    NoteState state;
    state.prepare();
    juce::MidiKeyboardState keyboard;
    HarmoSynth synth;
    synth.setCurrentPlaybackSampleRate (48000.0);

    juce::MidiBuffer midi, silentMidi, instrumentMidi;
    silentMidi.ensureSize (8192);
    instrumentMidi.ensureSize (8192);

    ports.send ("pads-1", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    silent.removeNextBlock (silentMidi, kBlock);
    // The silent events join the merged buffer so that the state and the keyboard see them, while
    // silentMidi stays intact as the list of what to subtract later.
    midi.addEvents (silentMidi, 0, kBlock, 0);

    state.firstPass (midi);
    keyboard.processNextMidiBuffer (midi, 0, kBlock, true);
    // The keyboard is passed in after it has processed the merged block, so it already has note 60
    // down at this point.
    state.afterMerge (midi, false, keyboard, kBlock);

    EXPECT_EQ (state.getActiveNotes(), std::vector<int> { 60 });
    EXPECT_TRUE (keyboard.isNoteOn (1, 60));

    SilentMidiInputs::removeSilentEvents (midi, silentMidi, instrumentMidi);
    EXPECT_TRUE (instrumentMidi.isEmpty());

    juce::AudioBuffer<float> out (2, kBlock);
    // A new AudioBuffer is not zeroed, so without this the magnitude check could pick up leftover
    // memory instead of the synth's output.
    out.clear();
    synth.renderNextBlock (out, instrumentMidi, 0, kBlock);
    EXPECT_EQ (out.getMagnitude (0, kBlock), 0.0f);
}

TEST_F (SilentMidiInputsTest, SubtractionRemovesOneCopyOfEachSilentEventInOrder)
{
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    juce::MidiBuffer midi, silentMidi, instrumentMidi;

    // A played note and a byte-identical silent one at the same position: one copy goes on.
    midi.addEvent (note, 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 10);
    midi.addEvent (note, 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 20);
    silentMidi.addEvent (note, 10);
    silentMidi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 20);

    SilentMidiInputs::removeSilentEvents (midi, silentMidi, instrumentMidi);

    std::vector<int> notes;

    for (const auto event : instrumentMidi)
        notes.push_back (event.getMessage().getNoteNumber());

    // From 60, 64, 60, 67 the subtraction takes the first 60 and the 67. Dropping the second 60
    // instead would give 60, 64, and dropping both would leave 64 alone.
    EXPECT_EQ (notes, (std::vector<int> { 64, 60 }));
}

TEST_F (SilentMidiInputsTest, AudioThreadStepsAllocateNothing)
{
    silent.syncInputs (ports, silentIds ({ "pads-1" }));
    juce::MidiBuffer block, instrumentMidi, midi;
    // Space is reserved before counting starts, so that storing the 20 short events does not make
    // the buffers grow inside the measured part.
    block.ensureSize (8192);
    instrumentMidi.ensureSize (8192);

    for (int i = 0; i < 20; ++i)
    {
        ports.send ("pads-1", juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90));
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90), i);
    }

    // Counting starts after the sends and the filling of midi, which may allocate; it covers the
    // two calls below.
    ScopedAllocationCount allocations;
    silent.removeNextBlock (block, kBlock);
    SilentMidiInputs::removeSilentEvents (midi, block, instrumentMidi);
    EXPECT_EQ (allocations.count(), 0u);
    // Shows that the measured call really moved the 20 events, since a call that did nothing would
    // also allocate nothing.
    EXPECT_EQ (block.getNumEvents(), 20);
}
