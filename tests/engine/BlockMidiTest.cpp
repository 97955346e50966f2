/*
 * Tests the buffer that carries a block's MIDI between the host and the engine within a fixed
 * reserve of bytes. take brings in the host's events, appended notes join them, and handBack gives
 * the result to the host, in that order. Once the storage has been swapped round, none of this may
 * allocate, and events that do not fit are dropped.
 */
#include "engine/BlockMidi.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kBlock = 256;
// JUCE stores a 4-byte time and a 2-byte size before the data: 4 + 2 + 3 = 9.
constexpr int kEventBytes = 9; // time, size and three bytes

// The mask keeps loop counters valid as note numbers: 200 becomes 72.
void addNoteOn (juce::MidiBuffer& midi, int note, int sample)
{
    const juce::uint8 bytes[] { 0x90, (juce::uint8) (note & 0x7f), 100 };
    midi.addEvent (bytes, 3, sample);
}

std::vector<int> samplesOf (const juce::MidiBuffer& midi)
{
    std::vector<int> samples;
    for (const auto event : midi)
        samples.push_back (event.samplePosition);
    return samples;
}
} // namespace

TEST (BlockMidi, TakesTheHostsEventsOfTheBlockAndDropsWhatLiesOutside)
{
    BlockMidi buffers;
    buffers.prepare();

    juce::MidiBuffer host;
    // Valid positions are 0 to 255, so -1, 256 and 296 are dropped.
    for (const int sample : { -1, 0, 17, kBlock - 1, kBlock, kBlock + 40 })
        addNoteOn (host, 60, sample);

    buffers.take (host, kBlock);
    EXPECT_EQ (samplesOf (buffers.block), (std::vector<int> { 0, 17, kBlock - 1 }));
}

TEST (BlockMidi, EventsBeyondTheReserveAreDroppedNotGrown)
{
    BlockMidi buffers;
    buffers.prepare();

    juce::MidiBuffer flood;
    const int events = BlockMidi::kBlockMidiBytes / kEventBytes + 500;
    // The remainder keeps every position inside the block, so only lack of room can drop an event.
    for (int i = 0; i < events; ++i)
        addNoteOn (flood, i, i % kBlock);

    juce::MidiBuffer host;
    host.ensureSize (BlockMidi::kBlockMidiBytes);
    buffers.take (host, kBlock);
    buffers.handBack (host);

    {
        ScopedAllocationCount allocations;
        BlockMidi::appendWithin (host, BlockMidi::kBlockMidiBytes, flood, kBlock);
        EXPECT_EQ (allocations.count(), 0u);
    }

    EXPECT_LE ((int) host.data.size(), BlockMidi::kBlockMidiBytes);
    EXPECT_EQ (host.getNumEvents(), BlockMidi::kBlockMidiBytes / kEventBytes) << "filled up to the reserve";

    // A note of the callback's own finds no room either.
    const auto before = host.getNumEvents();
    // Fewer than 9 bytes are left below the limit. Raising it by one event, as in the next call,
    // makes room for exactly one.
    BlockMidi::appendNote (host, BlockMidi::kBlockMidiBytes, 0x80, 60, 0);
    EXPECT_EQ (host.getNumEvents(), before);
    BlockMidi::appendNote (host, BlockMidi::kBlockMidiBytes + kEventBytes, 0x80, 60, 0);
    EXPECT_EQ (host.getNumEvents(), before + 1);
}

TEST (BlockMidi, AHostThatHandsItsBufferBackGetsTheReservedStorageSwappedInWithoutAllocating)
{
    BlockMidi buffers;
    buffers.prepare();

    juce::MidiBuffer host; // no storage of its own
    addNoteOn (host, 60, 3);
    buffers.take (host, kBlock);
    buffers.handBack (host);
    ASSERT_EQ (samplesOf (host), (std::vector<int> { 3 }));

    for (int block = 0; block < 8; ++block)
    {
        host.clear();
        addNoteOn (host, 61, block);

        // Counting starts after the host has written its note and is read before samplesOf, which
        // allocates a vector itself.
        ScopedAllocationCount allocations;
        buffers.take (host, kBlock);
        EXPECT_TRUE (buffers.hasRoomForPanic());
        BlockMidi::appendNote (buffers.block, BlockMidi::kBlockMidiBytes, 0x80, 61, 0);
        buffers.handBack (host);
        EXPECT_EQ (allocations.count(), 0u) << block;
        EXPECT_EQ (samplesOf (host), (std::vector<int> { 0, block })) << "the note-off at 0, then the host's note";
    }
}

TEST (BlockMidi, AFullBlockHasNoRoomForAPanic)
{
    BlockMidi buffers;
    buffers.prepare();

    juce::MidiBuffer host;
    // The smallest number of events that leaves less than the panic's share free. If 100 bytes lay
    // outside that share, 100 / 9 + 1 = 12 events would take 108.
    const int events = (BlockMidi::kBlockMidiBytes - BlockMidi::kPanicMidiBytes) / kEventBytes + 1;
    for (int i = 0; i < events; ++i)
        addNoteOn (host, i, 0);

    buffers.take (host, kBlock);
    EXPECT_FALSE (buffers.hasRoomForPanic());

    host.clear();
    addNoteOn (host, 1, 0);
    // take replaces the earlier block instead of adding to it, so a single event leaves room
    // again.
    buffers.take (host, kBlock);
    EXPECT_TRUE (buffers.hasRoomForPanic());
}
