/*
 * Drives NoteState block by block and checks the masks, counts and controller values it publishes,
 * along with the keys lit in a juce::MidiKeyboardState. Each block goes through firstPass with the
 * device's events, then the keyboard state, then afterMerge with the merged events; held notes
 * come from the first step and sounding notes from the last. State carries over from block to
 * block, so tests that loop over cases end or begin a round by releasing notes and pedal. The
 * final tests count allocations and feed random bytes.
 */
#include "engine/midi/NoteState.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace
{
using Bytes = std::vector<juce::uint8>;

// A velocity of 0 builds a real 0x90 message with a zero, which JUCE reads as a note-off.
juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage pedal (bool down, int channel = 1) { return juce::MidiMessage::controllerEvent (channel, 64, down ? 127 : 0); }

// Each message lands one sample after the one before, so on, pedal, off sit at samples 0, 1 and 2
// and are handled in that order. A list must stay shorter than kBlock to fit into the block.
juce::MidiBuffer block (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& m : messages)
        midi.addEvent (m, position++);

    return midi;
}

// Two 64-bit words cover the 128 notes: note 72 is bit 8 of word 1.
bool bitSet (const NoteState::Mask& mask, int note)
{
    return ((mask[(size_t) (note / 64)].load() >> (note % 64)) & 1) != 0;
}

/** The note state with the keyboard state it relights, driven the way the audio callback does:
    first pass, then the merged pass with relight and publication. */
class NoteStateTest : public ::testing::Test
{
protected:
    void SetUp() override { state.prepare(); }

    void runBlock (const juce::MidiBuffer& midi, bool sustainEnabled = true)
    {
        state.firstPass (midi);
        // The keyboard state may inject its own queued key events into the buffer it processes, so
        // it works on a copy and firstPass sees the input without them.
        auto merged = midi;
        keyboard.processNextMidiBuffer (merged, 0, kBlock, true);
        state.afterMerge (merged, sustainEnabled, keyboard, kBlock);
    }

    void runBlock (std::initializer_list<juce::MidiMessage> messages, bool sustainEnabled = true)
    {
        runBlock (block (messages), sustainEnabled);
    }

    // The mask 0xffff asks about all 16 channels, so a key counts as lit whichever channel lit it.
    bool keyLit (int note) const { return keyboard.isNoteOnForChannels (0xffff, note); }

    static constexpr int kBlock = 256;
    NoteState state;
    juce::MidiKeyboardState keyboard;
};
} // namespace

TEST_F (NoteStateTest, MaskBitsFollowNoteNumbers)
{
    struct Case
    {
        int note;
        size_t word;
        int bit;
    };
    // The edges of both words: 63 is the last bit of word 0 and 64 the first of word 1.
    const Case cases[] { { 0, 0, 0 }, { 63, 0, 63 }, { 64, 1, 0 }, { 127, 1, 63 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        runBlock ({ on (c.note) });

        // The 1 has to be 64 bits wide before the shift, since bit 63 does not fit an int.
        const auto expected = juce::uint64 { 1 } << c.bit;
        EXPECT_EQ (state.published().heldMask[c.word].load(), expected);
        // 1 - word is the other word, which must stay empty: no note may show up twice, 64 apart.
        EXPECT_EQ (state.published().heldMask[1 - c.word].load(), 0u);
        EXPECT_EQ (state.published().soundingMask[c.word].load(), expected);
        EXPECT_EQ (state.rawHeld()[c.word], expected);
        EXPECT_EQ (state.published().heldCount.load(), 1);
        EXPECT_EQ (state.getActiveNotes(), std::vector<int> { c.note });

        runBlock ({ off (c.note) });
        EXPECT_EQ (state.published().heldMask[c.word].load(), 0u);
        EXPECT_TRUE (state.getActiveNotes().empty());
    }
}

TEST_F (NoteStateTest, ChordIsHeldAndCountedAndListedAscending)
{
    // Struck out of order and on two channels: note 64 comes on channel 2 and still counts towards
    // the same three held notes.
    runBlock ({ on (67, 80), on (60, 90), on (64, 70, 2) });

    EXPECT_EQ (state.published().heldCount.load(), 3);
    EXPECT_EQ (state.published().notesPlayed.load(), 3);
    EXPECT_EQ (state.getActiveNotes(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (state.published().noteVelocity[60].load(), 90);
    EXPECT_EQ (state.published().noteVelocity[64].load(), 70);
}

TEST_F (NoteStateTest, NoteOnWithVelocity0IsANoteOffEverywhere)
{
    runBlock ({ on (60), on (62) });
    runBlock ({ on (60, 0) });

    EXPECT_FALSE (bitSet (state.published().heldMask, 60));
    EXPECT_FALSE (bitSet (state.published().soundingMask, 60));
    EXPECT_TRUE (bitSet (state.published().heldMask, 62));
    EXPECT_EQ (state.published().heldCount.load(), 1);
    EXPECT_EQ (state.published().notesPlayed.load(), 2) << "a zero-velocity note-on is not a note played";
    EXPECT_EQ (state.published().noteVelocity[60].load(), 100) << "the last struck velocity stays";
    EXPECT_FALSE (keyLit (60));
}

// Note 60 down, pedal down, note 60 up, pedal up: with sustain on the note keeps sounding (and
// its key lit) until the pedal comes up; with sustain off it ends with the key.
TEST_F (NoteStateTest, SustainPedalKeepsReleasedNotesSoundingOnlyWhenEnabled)
{
    // Both rounds share one state. The pedal-up block at the end of the first leaves nothing held
    // or sounding for the second.
    for (const bool sustainEnabled : { true, false })
    {
        SCOPED_TRACE (sustainEnabled);
        runBlock ({ on (60), pedal (true) }, sustainEnabled);
        EXPECT_TRUE (state.published().pedalDown.load());

        runBlock ({ off (60) }, sustainEnabled);
        EXPECT_FALSE (bitSet (state.published().heldMask, 60));
        EXPECT_EQ (bitSet (state.published().soundingMask, 60), sustainEnabled);
        EXPECT_EQ (state.getActiveNotes(), sustainEnabled ? std::vector<int> { 60 } : std::vector<int> {});
        EXPECT_EQ (keyLit (60), sustainEnabled) << "the on-screen key stays lit while the pedal holds it";
        // With sustain off, the first block shows the pedal down because it ends that way. This
        // block carries no pedal event, so the flag falls back to up.
        EXPECT_EQ (state.published().pedalDown.load(), sustainEnabled) << "without sustain only a block ending pedal-down shows it";

        runBlock ({ pedal (false) }, sustainEnabled);
        EXPECT_FALSE (bitSet (state.published().soundingMask, 60));
        EXPECT_FALSE (bitSet (state.published().heldMask, 60));
        EXPECT_FALSE (state.published().pedalDown.load());
        EXPECT_FALSE (keyLit (60)) << "the key goes dark in the same block";
    }
}

// A pedal is down from value 64 on: 63 lets go, 64 and above hold.
TEST_F (NoteStateTest, PedalIsDownFromValue64)
{
    struct Case
    {
        int value;
        bool down;
    };
    const Case cases[] { { 0, false }, { 63, false }, { 64, true }, { 127, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The release comes after the pedal value, so the note goes on sounding only if that value
        // counted as down: 63 ends it, 64 keeps it.
        runBlock ({ on (60), juce::MidiMessage::controllerEvent (1, 64, c.value), off (60) });
        EXPECT_EQ (state.published().pedalDown.load(), c.down);
        EXPECT_EQ (bitSet (state.published().soundingMask, 60), c.down);
        EXPECT_EQ (state.pedalChannels(), c.down ? 1 : 0);

        // Lifts the pedal and ends the sustained note, so the next case starts from silence.
        runBlock ({ pedal (false) });
    }
}

TEST_F (NoteStateTest, StrikingASustainedNoteAgainMakesItHeld)
{
    runBlock ({ on (60), pedal (true), off (60) });
    ASSERT_TRUE (state.isSustained (60));

    // The pedal is still down here. The new strike moves the note from sustained to held, which is
    // why the pedal-up below, which ends sustained notes only, leaves it sounding.
    runBlock ({ on (60, 50) });
    EXPECT_TRUE (bitSet (state.published().heldMask, 60));
    EXPECT_FALSE (state.isSustained (60));
    EXPECT_FALSE (state.isLitByPedal (60));

    runBlock ({ pedal (false) });
    EXPECT_TRUE (bitSet (state.published().soundingMask, 60)) << "still held after the pedal";
    EXPECT_TRUE (keyLit (60));
}

TEST_F (NoteStateTest, AnyChannelsPedalSustainsAndSustainChannelsTrackEach)
{
    runBlock ({ on (60, 100, 1), pedal (true, 3), pedal (true, 16), off (60, 1) });
    EXPECT_TRUE (bitSet (state.published().soundingMask, 60));
    // Channel n is bit n - 1, so channels 3 and 16 give bits 2 and 15.
    EXPECT_EQ (state.pedalChannels(), (1 << 2) | (1 << 15));

    // Channel 3 still has its pedal down and keeps its bit, yet the sustained note ends: the bits
    // are kept per channel, while sustain is shared by all of them.
    runBlock ({ pedal (false, 16) });
    EXPECT_EQ (state.pedalChannels(), 1 << 2);
    EXPECT_FALSE (bitSet (state.published().soundingMask, 60)) << "any pedal-up ends sustained notes";
}

TEST_F (NoteStateTest, WheelsAreKeptAndReset)
{
    struct Case
    {
        int lsb;
        int msb;
        int bend;
    };
    // The bend is lsb + 128 * msb - 8192: 0 and 64 give 8192 - 8192 = 0, while 127 and 127 give
    // 16383 - 8192 = 8191.
    const Case cases[] { { 0, 64, 0 }, { 0, 0, -8192 }, { 127, 127, 8191 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bend);
        // 0xe3 is a pitch bend on channel 4, so the wheel is followed on channels other than the
        // first.
        const juce::uint8 bytes[] { 0xe3, (juce::uint8) c.lsb, (juce::uint8) c.msb };
        runBlock ({ juce::MidiMessage (bytes, 3) });
        EXPECT_EQ (state.published().pitchBend.load(), c.bend);
    }

    runBlock ({ juce::MidiMessage::controllerEvent (1, 1, 93) });
    EXPECT_EQ (state.published().modWheel.load(), 93);

    // Controller 121 resets both wheels. The bend still stood at 8191 from the last case, and it
    // came on channel 4 while this reset comes on channel 1.
    runBlock ({ juce::MidiMessage::controllerEvent (1, 121, 0) });
    EXPECT_EQ (state.published().modWheel.load(), 0);
    EXPECT_EQ (state.published().pitchBend.load(), 0);
}

TEST_F (NoteStateTest, PanicReleasesEveryNoteOnEveryChannel)
{
    runBlock ({ on (60), on (64), pedal (true), off (64) });
    runBlock ({ juce::MidiMessage::controllerEvent (1, 1, 50) });

    juce::MidiBuffer midi;
    // The result counts the notes released, the held 60 and the pedal-sustained 64, not the events
    // added.
    EXPECT_EQ (state.appendPanic (midi), 2);
    // Two notes times 16 channels of note-offs, then two controllers times 16 channels: 32 + 32 =
    // 64 events.
    EXPECT_EQ (midi.getNumEvents(), 2 * 16 + 2 * 16);
    EXPECT_EQ (state.published().modWheel.load(), 0);

    std::vector<Bytes> events;

    for (const auto event : midi)
    {
        EXPECT_EQ (event.samplePosition, 0);
        events.emplace_back (event.data, event.data + event.numBytes);
    }

    // Note-offs come first, 16 channels for each note, so note 64 begins at index 16. From index
    // 32 on, each channel has its pedal-up followed by controller 123, which puts channel 16's
    // last event at 63.
    EXPECT_EQ (events[0], (Bytes { 0x80, 60, 0 }));
    EXPECT_EQ (events[15], (Bytes { 0x8f, 60, 0 }));
    EXPECT_EQ (events[16], (Bytes { 0x80, 64, 0 }));
    EXPECT_EQ (events[32], (Bytes { 0xb0, 64, 0 }));
    EXPECT_EQ (events[33], (Bytes { 0xb0, 123, 0 }));
    EXPECT_EQ (events[63], (Bytes { 0xbf, 123, 0 }));

    // The buffer has to run through a block like any other input; that is what empties the masks
    // and darkens the keys.
    runBlock (midi);
    EXPECT_TRUE (state.getActiveNotes().empty());
    EXPECT_EQ (state.published().heldMask[0].load() | state.published().heldMask[1].load(), 0u);
    EXPECT_EQ (state.published().heldCount.load(), 0);
    EXPECT_FALSE (state.published().pedalDown.load());
    EXPECT_FALSE (keyLit (60));
    EXPECT_FALSE (keyLit (64));
}

// A panic is a reset: the pedal is up as soon as it is asked for, not only once the sustain-off it
// queues has passed through, so a note let go straight after it stops.
TEST_F (NoteStateTest, AllNotesOffAndAllSoundOffEndEveryShownNoteOnAnyChannel)
{
    // Both controllers are tried on channel 1, where some of the notes are, and on channel 9,
    // which has none. Either way notes on all channels must end.
    for (const auto controller : { 123, 120 })
        for (const auto channel : { 1, 9 })
        {
            SCOPED_TRACE (juce::String (controller) + " on channel " + juce::String (channel));
            // The rounds share one state, so each starts by ending what the last one left: the
            // held 72 and the pedal. The keyboard state is reset as well, so no key stays lit.
            runBlock ({ juce::MidiMessage::controllerEvent (1, 123, 0), pedal (false) });
            keyboard.reset();

            // Held on two channels, one more sustained by the pedal and lit for it.
            runBlock ({ pedal (true), on (60), on (64, 90, 5), on (67) });
            runBlock ({ off (67) });
            ASSERT_TRUE (state.isSustained (67));
            ASSERT_TRUE (keyLit (60) && keyLit (64) && keyLit (67));

            // A note struck after the controller in the same block stays.
            runBlock ({ juce::MidiMessage::controllerEvent (channel, controller, 0), on (72) });
            const auto& shown = state.published();
            for (const auto note : { 60, 64, 67 })
            {
                SCOPED_TRACE (note);
                EXPECT_FALSE (bitSet (shown.soundingMask, note));
                EXPECT_FALSE (bitSet (shown.heldMask, note));
                EXPECT_FALSE (keyLit (note));
            }
            EXPECT_TRUE (bitSet (shown.heldMask, 72));
            EXPECT_TRUE (keyLit (72));
            EXPECT_EQ (shown.heldCount.load(), 1);
            // Note 72 is bit 8 of word 1. Comparing the whole word also shows that 64 and 67 have
            // left it, and word 0 shows the same for 60.
            EXPECT_EQ (state.rawHeld()[1], juce::uint64 { 1 } << (72 - 64));
            EXPECT_EQ (state.rawHeld()[0], 0u);

            // The next block relights nothing.
            runBlock ({});
            // A note still marked as lit by the pedal would come back here, since the relight runs
            // again in each block.
            EXPECT_FALSE (keyLit (67));
        }
}

TEST_F (NoteStateTest, APanicPutsThePedalUpAtOnce)
{
    runBlock ({ on (60), pedal (true), off (60) });
    ASSERT_TRUE (state.published().pedalDown.load());
    ASSERT_EQ (state.getActiveNotes(), (std::vector<int> { 60 }));

    juce::MidiBuffer panic;
    state.appendPanic (panic);
    // The panic buffer is not played in this test. Publishing by hand, with no block in between,
    // shows that appendPanic itself put the pedal up.
    state.publish();
    EXPECT_FALSE (state.published().pedalDown.load());

    // If the pedal still counted as down, the release would turn 62 into a sustained note and the
    // list below would hold it.
    runBlock ({ on (62), off (62) }); // played after the reset, in a block of its own
    EXPECT_TRUE (state.getActiveNotes().empty());
    EXPECT_FALSE (state.published().pedalDown.load());
    EXPECT_FALSE (keyLit (62));
}

TEST_F (NoteStateTest, OnlyEventsBeforeTheMergeCountAsRawHeld)
{
    state.firstPass (block ({ on (60) }));
    // The merged buffer repeats the device's 60 and adds 72. Since firstPass saw only 60, the held
    // count is 1 while both notes sound.
    auto merged = block ({ on (60), on (72) }); // 72 came from the file player
    keyboard.processNextMidiBuffer (merged, 0, kBlock, true);
    state.afterMerge (merged, true, keyboard, kBlock);

    EXPECT_EQ (state.published().heldCount.load(), 1);
    EXPECT_EQ (state.getActiveNotes(), (std::vector<int> { 60, 72 }));
}

// The pedal's threshold is 64: 64 is down and 63 is up, in the first pass's per-channel bits as
// in the second pass's sustain.
TEST_F (NoteStateTest, PedalIsDownFrom64AndUpBelow)
{
    struct Case
    {
        int down, up;
    };
    const Case cases[] { { 64, 63 }, { 127, 0 }, { 100, 20 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.down) + "/" + juce::String (c.up));
        const auto pedalAt = [] (int value)
        { return juce::MidiMessage::controllerEvent (2, 64, value); };

        runBlock ({ on (60), pedalAt (c.down), off (60) });
        EXPECT_TRUE (state.published().pedalDown.load());
        // Channel 2 is bit 1.
        EXPECT_EQ (state.pedalChannels(), 1 << 1);
        EXPECT_TRUE (bitSet (state.published().soundingMask, 60)) << "the pedal holds the released note";
        EXPECT_TRUE (keyLit (60));

        runBlock ({ pedalAt (c.up) });
        EXPECT_FALSE (state.published().pedalDown.load());
        EXPECT_EQ (state.pedalChannels(), 0);
        EXPECT_FALSE (bitSet (state.published().soundingMask, 60)) << "the pedal let the note go";
        EXPECT_FALSE (keyLit (60));
    }
}

// Each block runs the steps the audio callback runs, the keyboard state's own processing and
// the pedal relight included: the first counted block lights released key 60 again, the second
// puts it out, the third is a panic.
TEST_F (NoteStateTest, BlockStepsAllocateNothing)
{
    // Runs before the counting, so that key 60 is held with the pedal down when the counted blocks
    // begin.
    runBlock ({ on (60), pedal (true) });

    auto release = block ({ on (62), off (60), on (64), juce::MidiMessage::pitchWheel (1, 9000) });
    auto pedalUp = block ({ pedal (false) });
    juce::MidiBuffer panic;
    // Room is reserved up front because appendPanic adds to this buffer inside the counted scope.
    // With 62 and 64 still held it adds 64 events of three bytes each.
    panic.ensureSize (4096);
    std::vector<int> notes;
    notes.reserve (128);

    // Works on the caller's buffer in place. runBlock copies its input, and that copy would itself
    // allocate and spoil the count.
    const auto stepBlock = [this] (juce::MidiBuffer& midi)
    {
        state.firstPass (midi);
        keyboard.processNextMidiBuffer (midi, 0, kBlock, true);
        state.afterMerge (midi, true, keyboard, kBlock);
    };

    bool relit = false;
    bool darkAfterPedal = false;

    {
        ScopedAllocationCount allocations;

        stepBlock (release);
        // Results go into plain bools and are checked after the scope, which keeps the test
        // framework's own work out of the count.
        relit = keyLit (60) && state.isLitByPedal (60);
        stepBlock (pedalUp);
        darkAfterPedal = ! keyLit (60) && ! state.isLitByPedal (60);
        state.appendPanic (panic);
        stepBlock (panic);
        NoteState::notesOf (state.published().soundingMask, notes);

        EXPECT_EQ (allocations.count(), 0u);
    }

    EXPECT_TRUE (relit) << "the counted block relit the pedal-held key";
    EXPECT_TRUE (darkAfterPedal);
    EXPECT_TRUE (notes.empty());
}

// Device MIDI is outside input: random and malformed events (stray status bytes, data bytes
// with the top bit set, short messages, system exclusive) must leave a consistent state.
TEST_F (NoteStateTest, RandomEventsKeepTheStateConsistent)
{
    // A fixed seed repeats the same events on each run, so a failing block can be reproduced.
    juce::Random random (20261213);
    std::vector<int> notes;

    for (int blockIndex = 0; blockIndex < 3000; ++blockIndex)
    {
        juce::MidiBuffer midi;
        const auto numEvents = random.nextInt (12);

        for (int i = 0; i < numEvents; ++i)
        {
            juce::uint8 bytes[8];
            const juce::uint8 statuses[] { 0x80, 0x90, 0xb0, 0xe0, 0xc0, 0xf0 };
            // The low four bits are the channel for the first five statuses. For 0xf0 they pick
            // any byte from 0xf0 to 0xff, system common and real-time included.
            bytes[0] = (juce::uint8) (statuses[random.nextInt (6)] | random.nextInt (16));

            // Half the bytes are valid data and half can be any value, so about one in four has
            // its top bit set.
            for (int b = 1; b < 8; ++b)
                bytes[b] = (juce::uint8) (random.nextBool() ? random.nextInt (128) : random.nextInt (256));

            if (random.nextInt (4) == 0)
                bytes[1] = (juce::uint8) (random.nextBool() ? 64 : 1); // pedal and mod wheel often

            // The length is drawn without regard to the status, so a note-on may arrive with one
            // or two bytes instead of three.
            midi.addEvent (bytes, 1 + random.nextInt (8), random.nextInt (kBlock));
        }

        // Sustain is off in about one block in eight, so it also switches off while notes are
        // being held by the pedal.
        const bool sustainEnabled = random.nextInt (8) != 0;
        runBlock (midi, sustainEnabled);

        const auto& raw = state.rawHeld();
        ASSERT_EQ (state.published().heldCount.load(), std::popcount (raw[0]) + std::popcount (raw[1]));
        // The bend runs from -8192 to 8191, so adding 8192 must give 0 to 16383.
        ASSERT_TRUE (juce::isPositiveAndBelow (state.published().pitchBend.load() + 8192, 16384));
        ASSERT_TRUE (juce::isPositiveAndBelow (state.published().modWheel.load(), 128));

        for (size_t word = 0; word < 2; ++word)
        {
            const auto held = state.published().heldMask[word].load(), sounding = state.published().soundingMask[word].load();
            // Picks out bits that are held but not sounding; a single one breaks the rule.
            ASSERT_EQ (held & ~sounding, 0u) << "a held note always sounds";

            if (! sustainEnabled)
            {
                // Without sustain only held keys may sound, so the masks are equal. This can be
                // asked here because each block has the same events before and after the merge.
                ASSERT_EQ (held, sounding);
            }
        }

        // The same vector serves all rounds, so notesOf must replace its contents; notes left from
        // an earlier block would break the order checked next.
        NoteState::notesOf (state.published().soundingMask, notes);
        ASSERT_TRUE (std::is_sorted (notes.begin(), notes.end()));

        for (const auto note : notes)
            ASSERT_TRUE (state.isHeld (note) || keyLit (note)) << "a sounding note shows on the keyboard";
    }
}
