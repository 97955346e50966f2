/*
 * Checks a queue that receives MIDI events with their arrival times and hands them over in one
 * block, spread in proportion to when they arrived. Helpers describe events by how long before the
 * take they came, and takeWhole turns a taken block into plain status, data and position values.
 * When more arrives than the queue can hold, events may be thinned out, so those tests replay both
 * the played and the taken stream into a StatePicture and compare the end states. The clock is the
 * real one, so expected positions are computed from measured times and compared with a tolerance.
 */
#include "engine/midi/MidiArrivalQueue.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace
{
constexpr double kQueueRate = 48000.0;
// A block lasts 256 / 48000 s, about 5.33 ms, far less than most of the waits that are squeezed
// into it.
constexpr int kQueueBlock = 256;

double clockMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** A played event: its bytes and how long before the take it arrived. */
struct Played
{
    std::vector<juce::uint8> bytes;
    // Counts backwards, so a larger value is earlier and a list in playing order has falling
    // values.
    double msBeforeTake = 0.0;
};

// Both helpers use the first channel. The release is a true note-off, so its status byte tells it
// from a strike in the comparisons.
Played keyDown (int note, double msBefore) { return { { 0x90, (juce::uint8) note, 100 }, msBefore }; }
Played keyUp (int note, double msBefore) { return { { 0x80, (juce::uint8) note, 0 }, msBefore }; }
Played sensing (double msBefore) { return { { 0xfe }, msBefore }; }

/** An event of a taken block: its first two bytes and where it landed. */
struct TakenEvent
{
    int status;
    // Is -1 for a one-byte message such as active sensing, a value no data byte can have.
    int data1;
    int position;
};

std::vector<TakenEvent> takeWhole (MidiArrivalQueue& queue, int numSamples = kQueueBlock)
{
    juce::MidiBuffer block;
    // The block's storage is reserved before the take, as it is for each take in these tests. An
    // empty queue also gives true, with an empty block.
    block.ensureSize (MidiArrivalQueue::kBlockBytes);
    EXPECT_TRUE (queue.takeBlock (block, numSamples, kQueueRate));
    std::vector<TakenEvent> taken;
    for (const auto event : block)
        taken.push_back ({ event.data[0], event.numBytes > 1 ? event.data[1] : -1, event.samplePosition });
    return taken;
}

/** The state a stream of events leaves: each key's velocity (0 up), each controller's, the
    wheel's and the program's last value (-1 never set), per channel. */
struct ChannelPicture
{
    std::array<int, 128> keys {};
    std::array<int, 128> controllers;
    // Holds 14 bits, the low seven from the first data byte: bytes 0 and 64 give 64 << 7 = 8192,
    // the wheel's centre.
    int wheel = -1;
    int program = -1;

    // Zero is a real controller value, so starting from it would hide a lost message that set a
    // controller to 0.
    ChannelPicture() { controllers.fill (-1); }
    bool operator== (const ChannelPicture& other) const
    {
        return keys == other.keys && controllers == other.controllers && wheel == other.wheel && program == other.program;
    }
};

struct StatePicture
{
    std::array<ChannelPicture, 16> channels;

    // Data bytes index arrays of 128 entries, so they must lie between 0 and 127. Controller
    // numbers from 120 up release the channel's keys and are not stored as controllers. Pressure
    // messages leave no trace in the picture.
    void apply (const juce::uint8* data, int numBytes)
    {
        // Skips one-byte messages and system messages, which belong to no channel. Without the
        // upper bound, the low bits of 0xf8 would be read as channel 8.
        if (numBytes < 2 || data[0] < 0x80 || data[0] >= 0xf0)
            return;
        auto& channel = channels[(size_t) (data[0] & 0x0f)];
        const auto type = data[0] & 0xf0;
        // Handled before the check for three bytes, because a program change has only two.
        if (type == 0xc0)
            channel.program = data[1];
        if (numBytes < 3)
            return;
        // A note-on with velocity 0 stores 0 and so counts as a release, as MIDI has it.
        if (type == 0x90 || type == 0x80)
            channel.keys[data[1]] = type == 0x90 ? data[2] : 0;
        else if (type == 0xb0 && data[1] >= 120)
            channel.keys.fill (0); // a mode message: the flood's all-notes-off
        else if (type == 0xb0)
            channel.controllers[data[1]] = data[2];
        else if (type == 0xe0)
            channel.wheel = data[1] | (data[2] << 7);
    }

    void apply (const juce::MidiBuffer& block)
    {
        for (const auto event : block)
            apply (event.data, event.numBytes);
    }
};
} // namespace

TEST (MidiArrivalQueue, EverythingPlayedDuringAWaitComesOutInOrderSpreadAsItArrived)
{
    struct Case
    {
        const char* name;
        std::vector<Played> played;
    };
    // The wait starts at the oldest event; each lands as far into the block as it arrived into the wait.
    std::vector<Played> sensed { keyDown (60, 2000), keyDown (64, 2000), keyDown (67, 2000) };
    // Gives 1700, 1400 and so on down to 200 ms, which keeps the list in order before the key let
    // go at 100 ms.
    for (int i = 0; i < 6; ++i)
        sensed.push_back (sensing (1700 - 300 * i));
    sensed.push_back (keyUp (64, 100));

    // In the first case the release comes 1400 ms into a 2000 ms wait and lands near 256 * 1400 /
    // 2000 = 179. In the last the wait is shorter than the block, so time is not stretched: 2 ms
    // between the events stay 96 samples.
    const std::vector<Case> cases {
        { "a chord, one key let go 1.4 s later", { keyDown (60, 2000), keyDown (64, 2000), keyDown (67, 2000), keyUp (64, 600) } },
        { "a chord under active sensing every 300 ms", sensed },
        { "a key struck and let go, then a chord", { keyDown (50, 900), keyUp (50, 600), keyDown (60, 300), keyDown (64, 200), keyDown (67, 100) } },
        { "a wait shorter than the block", { keyDown (60, 4), keyUp (60, 2) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiArrivalQueue queue;
        const auto takeMs = clockMs();
        for (const auto& event : c.played)
            queue.push (event.bytes.data(), (int) event.bytes.size(), takeMs - event.msBeforeTake);

        const auto blockMs = kQueueBlock * 1000.0 / kQueueRate;
        // The clock is read again here, because the pushes took time and the wait runs until the
        // take. The lower bound of one block keeps a short wait from being spread out over the
        // whole block.
        const auto spanMs = std::max (c.played.front().msBeforeTake + clockMs() - takeMs, blockMs);
        const auto taken = takeWhole (queue);
        ASSERT_EQ (taken.size(), c.played.size()) << "nothing played is dropped";
        // The take comes a moment after takeMs, which moves every event as far towards the
        // block's start: their distances tell.
        EXPECT_LE (taken.front().position, kQueueBlock * (1.0 - c.played.front().msBeforeTake / spanMs) + 1.0);
        // Neighbouring distances must match the arrival gaps scaled to the block, within three
        // samples for rounding and for the time between reading the clock and taking.
        for (size_t i = 0; i < taken.size(); ++i)
        {
            EXPECT_EQ (taken[i].status, c.played[i].bytes[0]) << "event " << i;
            EXPECT_EQ (taken[i].data1, c.played[i].bytes.size() > 1 ? c.played[i].bytes[1] : -1) << "event " << i;
            if (i > 0)
                EXPECT_NEAR (taken[i].position - taken[i - 1].position, kQueueBlock * (c.played[i - 1].msBeforeTake - c.played[i].msBeforeTake) / spanMs, 3.0) << "event " << i;
        }
        EXPECT_EQ (queue.size(), 0);
        EXPECT_TRUE (takeWhole (queue).empty()) << "a taken event is taken once";
    }
}

TEST (MidiArrivalQueue, AFloodLeavesTheStateItPlayedWithinTheQueuesCapacity)
{
    struct Case
    {
        const char* name;
        int controllerShare; // per cent of the flood; the rest is notes, the wheel and timing
        int notesShare;
        int channels;
        bool keysBefore; // keys sound when the flood begins (an all-notes-off would end them too)
    };
    const Case cases[] {
        { "a stuck controller among a few notes", 90, 5, 1, true },
        { "mostly notes, with the pedal and the wheel", 20, 70, 2, true },
        { "notes on eight channels", 5, 90, 8, true },
        { "notes on every channel, more keys let go than room beside the keys held", 5, 90, 16, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE (round);
            // A fixed seed for each round, so a failing round plays the same flood again.
            juce::Random random (1000 + round);
            MidiArrivalQueue queue;
            // One picture receives every event as it is pushed, the other only what the queue
            // hands out. Thinning is allowed as long as the two end up equal.
            StatePicture played, heard;
            // The flood's 10000 events at 0.25 ms cover 2500 ms, so the last is stamped about half
            // a second before now and none lies in the future.
            const auto startMs = clockMs() - 3000.0;
            int most = 0;

            // Keys already sounding when the flood begins: most of them are let go in it, those
            // above 96 are left alone.
            for (int channel = 0; channel < (c.keysBefore ? c.channels : 0); ++channel)
                for (int note = 40; note < 110; note += 3)
                {
                    const juce::uint8 down[] { (juce::uint8) (0x90 | channel), (juce::uint8) note, 64 };
                    played.apply (down, 3);
                    queue.push (down, 3, startMs);
                }
            juce::MidiBuffer before;
            before.ensureSize (MidiArrivalQueue::kBlockBytes);
            // Takes the held keys out before the flood, so the queue no longer stores their
            // strikes. A key let go in the flood then needs its release to come through, or it
            // would sound on.
            ASSERT_TRUE (queue.takeBlock (before, kQueueBlock, kQueueRate));
            heard.apply (before);

            for (int i = 0; i < 10000; ++i)
            {
                const auto channel = random.nextInt (c.channels);
                const auto roll = random.nextInt (100);
                juce::uint8 bytes[3] {};
                int numBytes = 3;
                if (roll < c.controllerShare)
                {
                    // Controller 1 is drawn half the time and the other three a sixth each, so one
                    // controller repeats heavily while rarer ones must still keep their last
                    // value.
                    const int controllers[] { 1, 1, 1, 7, 64, 11 };
                    bytes[0] = (juce::uint8) (0xb0 | channel);
                    bytes[1] = (juce::uint8) controllers[random.nextInt (6)];
                    bytes[2] = (juce::uint8) random.nextInt (128);
                }
                else if (roll < c.controllerShare + c.notesShare)
                {
                    bytes[0] = (juce::uint8) ((random.nextBool() ? 0x90 : 0x80) | channel);
                    // Notes 36 to 96. The keys held before at 97, 100, 103, 106 and 109 are out of
                    // reach, so silencing everything to save room would show up as a difference.
                    bytes[1] = (juce::uint8) (36 + random.nextInt (61));
                    bytes[2] = (juce::uint8) random.nextInt (128);
                }
                else if (roll % 2 == 0)
                {
                    // Even rolls move the wheel and odd ones send a one-byte message. With shares
                    // of 90 and 5, rolls 96 and 98 go to the wheel and 95, 97 and 99 to timing or
                    // sensing.
                    bytes[0] = (juce::uint8) (0xe0 | channel);
                    bytes[1] = (juce::uint8) random.nextInt (128);
                    bytes[2] = (juce::uint8) random.nextInt (128);
                }
                else
                {
                    bytes[0] = random.nextBool() ? 0xfe : 0xf8;
                    numBytes = 1;
                }
                played.apply (bytes, numBytes);
                queue.push (bytes, numBytes, startMs + i * 0.25);
                // Measured after each push, since the limit must hold all through the flood and
                // not just at its end.
                most = std::max (most, queue.size());
            }

            EXPECT_LE (most, MidiArrivalQueue::kCapacity);
            juce::MidiBuffer block;
            block.ensureSize (MidiArrivalQueue::kBlockBytes);
            ASSERT_TRUE (queue.takeBlock (block, kQueueBlock, kQueueRate));
            heard.apply (block);
            for (size_t channel = 0; channel < 16; ++channel)
                EXPECT_TRUE (heard.channels[channel] == played.channels[channel]) << "channel " << channel;
        }
    }
}

TEST (MidiArrivalQueue, AFullQueueKeepsThePedalBetweenTheNotesItHolds)
{
    // The pedal goes down, a key is let go under it and the pedal comes up: the key must sound
    // until the pedal lets go of it, whatever flood of another controller follows.
    MidiArrivalQueue queue;
    const auto startMs = clockMs() - 1000.0;
    const std::vector<std::vector<juce::uint8>> opening { { 0x90, 60, 90 }, { 0xb0, 64, 127 }, { 0x80, 60, 0 }, { 0xb0, 64, 0 } };
    for (const auto& bytes : opening)
        queue.push (bytes.data(), 3, startMs);
    // With the four opening events this offers four more than the capacity, so the queue has to
    // make room.
    for (int i = 0; i < MidiArrivalQueue::kCapacity; ++i)
    {
        const juce::uint8 modWheel[] { 0xb0, 1, (juce::uint8) (i % 128) };
        queue.push (modWheel, 3, startMs + 1.0);
    }

    // Mod wheel events may be thinned freely, so they are left out of the comparison.
    std::vector<std::pair<int, int>> kept;
    for (const auto& event : takeWhole (queue))
        if (event.status != 0xb0 || event.data1 != 1)
            kept.push_back ({ event.status, event.data1 });
    // Both pedal messages must remain, on either side of the release. Keeping only the pedal's
    // last value would leave one of them, and the key would stop at its release instead of when
    // the pedal comes up.
    EXPECT_EQ (kept, (std::vector<std::pair<int, int>> { { 0x90, 60 }, { 0xb0, 64 }, { 0x80, 60 }, { 0xb0, 64 } }));
}

TEST (MidiArrivalQueue, AMessagesStampArrivesInOrderAndNeverInTheFuture)
{
    // A key goes down a second ago, another a quarter of a second ago (three quarters into the
    // block), then the first is let go, stamped as each case says.
    struct Case
    {
        const char* name;
        double stampSecondsFromNow; // the key let go; -1e9: never stamped
        double arrivesAt;           // where it counts as arriving, in seconds from now
    };
    constexpr double kArrivingNow = 0.0;
    constexpr double kWithTheKeyBefore = -0.25;
    // A stamp earlier than the event before it is moved up to that event, so -0.8 counts as -0.25.
    // Stamps in the future, an hour old or missing count as arriving now.
    const Case cases[] {
        { "stamped where it arrived", -0.125, -0.125 },
        { "stamped before the key before it", -0.8, kWithTheKeyBefore },
        { "stamped in the future", 5.0, kArrivingNow },
        { "stamped long ago", -3600.0, kArrivingNow },
        { "never stamped", -1.0e9, kArrivingNow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiArrivalQueue queue;
        // In seconds, the unit of the message stamps set below, whereas push takes milliseconds.
        const auto now = clockMs() * 0.001;
        auto first = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
        first.setTimeStamp (now - 1.0);
        auto next = juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90);
        next.setTimeStamp (now - 0.25);
        auto letGo = juce::MidiMessage::noteOff (1, 60);
        // The marker value becomes a stamp of 0, which is what a juce::MidiMessage has until one
        // is set.
        letGo.setTimeStamp (c.stampSecondsFromNow < -1.0e8 ? 0.0 : now + c.stampSecondsFromNow);
        for (const auto* message : { &first, &next, &letGo })
            queue.handleIncomingMidiMessage (nullptr, *message);

        // Where an arrival lands in a block taken now, spread over the wait since the first key.
        const auto takeAt = clockMs() * 0.001;
        // With a take right after now, -0.25 lands near 256 * 0.75 = 192 and -0.125 near 224. An
        // arrival at the moment of the take would give 256, hence the limit to 255, the last
        // sample of the block.
        const auto landing = [&] (double secondsFromNow)
        { return std::min (kQueueBlock - 1.0, kQueueBlock * (1.0 - (takeAt - now - secondsFromNow) / (takeAt - now + 1.0))); };
        const auto taken = takeWhole (queue);
        ASSERT_EQ (taken.size(), 3u);
        EXPECT_EQ (taken[0].status, 0x90);
        EXPECT_EQ (taken[1].status, 0x90);
        EXPECT_EQ (taken[2].status, 0x80) << "the key is let go after the keys before it";
        EXPECT_EQ (taken[0].position, 0);
        EXPECT_NEAR (taken[1].position, landing (kWithTheKeyBefore), 3);
        // One sample stands for about 4 ms of this one-second wait. An event counted as arriving
        // now gets a wider margin, as its handling happens a little later than the reading of now.
        EXPECT_NEAR (taken[2].position, landing (c.arrivesAt), c.arrivesAt == kArrivingNow ? 8 : 3);
    }
}

TEST (MidiArrivalQueue, PushingAndTakingAllocateNothing)
{
    MidiArrivalQueue queue;
    juce::MidiBuffer block;
    block.ensureSize (MidiArrivalQueue::kBlockBytes);
    const auto startMs = clockMs() - 2000.0;
    juce::uint8 sysex[200] { 0xf0 };
    sysex[199] = 0xf7;

    ScopedAllocationCount allocations;
    // Three times the capacity, so the count also covers the work of making room in a full queue.
    for (int i = 0; i < 3 * MidiArrivalQueue::kCapacity; ++i)
    {
        // Strikes fall on even notes and releases on odd ones, so no release here matches a struck
        // key.
        const juce::uint8 note[] { (juce::uint8) (i % 2 == 0 ? 0x90 : 0x80), (juce::uint8) (i % 128), 80 };
        queue.push (note, 3, startMs + i * 0.1);
        if (i % 100 == 0)
            queue.push (sysex, (int) sizeof (sysex), startMs + i * 0.1);
    }
    EXPECT_TRUE (queue.takeBlock (block, kQueueBlock, kQueueRate));
    EXPECT_EQ (allocations.count(), 0u);
    // Guards against a zero count that came only from nothing being taken.
    EXPECT_FALSE (block.isEmpty());
}

TEST (MidiArrivalQueue, MalformedInputIsQueuedOrDroppedWithinBounds)
{
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        juce::Random random (round);
        MidiArrivalQueue queue;
        const auto startMs = clockMs() - 500.0;
        std::vector<juce::uint8> bytes (600);
        for (int i = 0; i < 500; ++i)
        {
            // Every third round allows up to 599 bytes, the others up to 3. Both ranges include
            // empty input, and the buffer of 600 covers the longest.
            const auto numBytes = random.nextInt (round % 3 == 0 ? 600 : 4);
            for (auto& byte : bytes)
                byte = (juce::uint8) random.nextInt (256);
            // Stamps are spread at random from 500 ms before the start of the round to 500 ms
            // after it, so they run backwards as well as ahead of the clock.
            queue.push (bytes.data(), numBytes, startMs + random.nextDouble() * 1000.0);
            EXPECT_LE (queue.size(), MidiArrivalQueue::kCapacity);
        }
        juce::MidiBuffer block;
        block.ensureSize (MidiArrivalQueue::kBlockBytes);
        EXPECT_TRUE (queue.takeBlock (block, kQueueBlock, kQueueRate));
        for (const auto event : block)
        {
            // What survives of the random bytes is left open; the rules checked are that positions
            // fall inside the block and that one take empties the queue.
            EXPECT_GE (event.samplePosition, 0);
            EXPECT_LT (event.samplePosition, kQueueBlock);
        }
        EXPECT_EQ (queue.size(), 0);
    }
}
