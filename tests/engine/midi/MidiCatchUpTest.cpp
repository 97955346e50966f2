#include "engine/midi/MidiCatchUp.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
constexpr double kCollectorRate = 48000.0;
constexpr int kShortBlock = 32; // 32 blocks of it are 21 ms: the collector's reach

/** A collector reset as a device's start resets it, with the catch-up started beside it. */
struct Collecting
{
    Collecting()
    {
        collector.reset (kCollectorRate);
        catchUp.restart (kCollectorRate);
    }

    void arrive (const juce::MidiMessage& message)
    {
        auto stamped = message;
        stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        collector.addMessageToQueue (stamped);
    }

    /** The next block's events as "note on|off" numbers (negative for a note-off), in order. */
    std::vector<int> nextBlock (bool catchingUp, int numSamples = kShortBlock)
    {
        if (catchingUp)
            catchUp.beforeBlock (collector, numSamples);
        juce::MidiBuffer block;
        collector.removeNextBlockOfMessages (block, numSamples);
        std::vector<int> notes;
        for (const auto event : block)
        {
            EXPECT_GE (event.samplePosition, 0);
            EXPECT_LT (event.samplePosition, numSamples);
            const auto message = event.getMessage();
            notes.push_back (message.isNoteOn() ? message.getNoteNumber() : -message.getNoteNumber());
        }
        return notes;
    }

    juce::MidiMessageCollector collector;
    MidiCatchUp catchUp;
};

void waitPastTheCollectorsReach()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (80));
}
} // namespace

TEST (MidiCatchUp, WhatArrivedDuringALongWaitIsPlayedWholeAndInOrder)
{
    struct Case
    {
        const char* name;
        bool blockBeforeTheWait; // a stall of a running device, else its late first block
    };
    const Case cases[] { { "the first block comes late", false }, { "a running device stands still", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto catchingUp : { false, true })
        {
            Collecting midi;
            if (c.blockBeforeTheWait)
                EXPECT_TRUE (midi.nextBlock (catchingUp).empty());

            // A chord struck, one key let go, then a long wait for the next block.
            midi.arrive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
            midi.arrive (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
            midi.arrive (juce::MidiMessage::noteOff (1, 60));
            waitPastTheCollectorsReach();

            const auto played = midi.nextBlock (catchingUp);
            if (catchingUp)
                EXPECT_EQ (played, (std::vector<int> { 60, 64, -60 }));
            else
                EXPECT_TRUE (played.empty()) << "the collector alone drops what is older than its reach";
        }
    }
}

TEST (MidiCatchUp, WhatArrivedSpreadOverALongWaitKeepsItsOrderAndDistances)
{
    // Played 40 ms apart into a wait of about 160 ms, past the collector's reach of 32 blocks of
    // 128 samples (85 ms): each lands as far into the block as it came into the wait.
    constexpr int kSpreadBlock = 128;
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> played;
        std::vector<int> expected;
    };
    const std::vector<Case> cases {
        { "a key struck and let go does not stick", { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), juce::MidiMessage::noteOff (1, 60) }, { 60, -60 } },
        { "a chord comes in the order it was struck", { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) }, { 60, 64, 67 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Collecting midi;
        for (const auto& message : c.played)
        {
            midi.arrive (message);
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (160 - 40 * (int) c.played.size()));

        ASSERT_TRUE (midi.catchUp.beforeBlock (midi.collector, kSpreadBlock));
        juce::MidiBuffer block;
        midi.collector.removeNextBlockOfMessages (block, kSpreadBlock);
        std::vector<int> notes, positions;
        for (const auto event : block)
        {
            const auto message = event.getMessage();
            notes.push_back (message.isNoteOn() ? message.getNoteNumber() : -message.getNoteNumber());
            positions.push_back (event.samplePosition);
        }
        EXPECT_EQ (notes, c.expected);
        ASSERT_EQ (positions.size(), c.played.size());
        // 40 ms of a wait of about 160 ms are a quarter of the block; a loaded machine may
        // lengthen any of the waits.
        for (size_t i = 1; i < positions.size(); ++i)
        {
            EXPECT_GT (positions[i] - positions[i - 1], kSpreadBlock / 16) << "spread as they arrived, event " << i;
            EXPECT_LE (positions[i] - positions[i - 1], kSpreadBlock / 2) << "event " << i;
        }
        EXPECT_LT (positions.front(), kSpreadBlock / 8) << "the first came at the wait's start";
    }
}

TEST (MidiCatchUp, AnOrdinaryWaitLeavesTheEventsWhereTheyArrived)
{
    // Two notes 30 ms apart, then a block: 16 blocks of 4096 samples are 1.4 s, which no machine
    // takes between these lines, so the notes keep their distance rather than meet at the end.
    Collecting midi;
    constexpr int kLongBlock = 4096;
    midi.arrive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    midi.arrive (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
    EXPECT_FALSE (midi.catchUp.beforeBlock (midi.collector, kLongBlock));

    juce::MidiBuffer block;
    midi.collector.removeNextBlockOfMessages (block, kLongBlock);
    std::vector<int> positions;
    for (const auto event : block)
        positions.push_back (event.samplePosition);
    ASSERT_EQ (positions.size(), 2u);
    EXPECT_GT (positions[1] - positions[0], 1000) << "30 ms apart at 48 kHz are 1440 samples";
}

TEST (MidiCatchUp, CatchingUpAllocatesNothing)
{
    Collecting midi;
    for (int note = 40; note < 80; ++note)
        midi.arrive (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90));
    waitPastTheCollectorsReach();

    bool caughtUp = false;
    {
        ScopedAllocationCount allocations;
        caughtUp = midi.catchUp.beforeBlock (midi.collector, kShortBlock);
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_TRUE (caughtUp);
    EXPECT_EQ (midi.nextBlock (false).size(), 40u);
}
