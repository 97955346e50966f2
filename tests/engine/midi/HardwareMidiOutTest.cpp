/*
 * Drives a MIDI output that takes note blocks on the audio side into a bounded queue and passes
 * them to a device from a drainer tick, and checks what reaches the fake ports. Most tests share a
 * fixture with a hand-set clock: they open a device, queue a block, call drainOnce themselves and
 * read the fake's record of sent messages, which takeSent also empties. Calling timerCallback
 * directly stands for one tick of the poll that notices a device vanish or come back. A few tests
 * build their own output with its default drainer, to see when that timer runs.
 */
#include "engine/midi/HardwareMidiOut.h"

#include "support/AllocationCounter.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Leaves the time stamp out, so that messages compare by their content alone.
Bytes bytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

/** The 32 messages that silence a device: sustain off, then all notes off, channel by channel. */
std::vector<Bytes> flushMessages()
{
    std::vector<Bytes> messages;

    for (juce::uint8 channel = 0; channel < 16; ++channel)
    {
        // The status byte carries the channel in its low four bits: channel 2 gives b2 40 00, then
        // b2 7b 00. Tests compare the whole list, so the order within a channel and across
        // channels counts.
        messages.push_back ({ (juce::uint8) (0xb0 | channel), 64, 0 });
        messages.push_back ({ (juce::uint8) (0xb0 | channel), 123, 0 });
    }

    return messages;
}

// Drops the send time and sample position of each record and keeps the sending order, ready to
// compare with flushMessages.
std::vector<Bytes> bytesOf (const std::vector<FakeMidiPorts::Sent>& sent)
{
    std::vector<Bytes> result;

    for (const auto& s : sent)
        result.push_back (bytesOf (s.message));

    return result;
}

// Note-ons three samples apart on channel 1. Note numbers wrap at 128, so a block may hold more
// events than there are keys: notes (0, 600) ends on note 87.
juce::MidiBuffer notes (int first, int count)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, (first + i) % 128, (juce::uint8) 100), i * 3);

    return midi;
}

/** A hardware output over fake devices, prepared at 48 kHz, whose drainer ticks are driven by
    the test (the real 4 ms timer never runs). */
class HardwareMidiOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ports.outputs = FakeMidiPorts::list ({ { "Synth A", "usb-a" }, { "Synth B", "usb-b" } });
        out.onIdentifierChanged = [this] (const juce::String& id)
        { reportedIds.add (id); };
        out.prepare (48000.0);
    }

    // Declared before the output, so it is destroyed after it: the output still sends its
    // silencing messages while it is being destroyed.
    FakeMidiPorts ports;
    // The output reads this through the lambda below at the time of the call, so a test moves time
    // on by assigning it.
    double nowMs = 5000.0;
    HardwareMidiOut out { ports, [this]
                          { return nowMs; },
                          HardwareMidiOut::Draining::byCaller };
    // Collects identifiers that the output took up in place of the wanted one. It stays empty as
    // long as devices open under the identifier asked for.
    juce::StringArray reportedIds;
};
} // namespace

TEST_F (HardwareMidiOutTest, OpensTheChosenDeviceAndRemembersItsName)
{
    out.openDevice ("usb-b", {});

    EXPECT_TRUE (out.open.load());
    EXPECT_EQ (out.openId, "usb-b");
    EXPECT_EQ (out.wantedName, "Synth B") << "an empty name is filled in from the device";
    EXPECT_EQ (out.getOpenDeviceName(), "Synth B");
    // One background thread goes with an open device. A count above one after a reopen would mean
    // the earlier device was not let go.
    EXPECT_EQ (ports.backgroundThreadsRunning, 1);
    EXPECT_TRUE (reportedIds.isEmpty());
}

TEST_F (HardwareMidiOutTest, DrainerSendsQueuedEventsInOrderOneMillisecondAhead)
{
    out.openDevice ("usb-a", "Synth A");
    out.queueBlock (notes (60, 3));
    out.queueBlock (notes (70, 2));

    // Set after queueing, so the expected start time can only come from the drain: 8123.5 + 1 =
    // 8124.5.
    nowMs = 8123.5;
    out.drainOnce();
    // Empties the record too, which lets the sentCount below count only what the second drain
    // sends.
    const auto sent = ports.takeSent();

    ASSERT_EQ (sent.size(), 5u);
    const int expectedNotes[] { 60, 61, 62, 70, 71 };

    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].message.getNoteNumber(), expectedNotes[i]);
        EXPECT_EQ (sent[i].samplePosition, 0) << "block offsets are not kept";
        EXPECT_DOUBLE_EQ (sent[i].startMs, 8124.5);
        EXPECT_DOUBLE_EQ (sent[i].sampleRate, 48000.0);
    }

    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 0u) << "an empty queue sends nothing";
}

TEST_F (HardwareMidiOutTest, AFullQueueKeepsFiveHundredTwelveEvents)
{
    out.openDevice ("usb-a", "Synth A");
    out.queueBlock (notes (0, 600));
    out.drainOnce();

    const auto sent = ports.takeSent();
    ASSERT_EQ (sent.size(), 512u);
    EXPECT_EQ (sent.front().message.getNoteNumber(), 0);
    // Event 511 carries note 127. The 88 events past the limit are thus the newest ones, and
    // nothing already queued is overwritten.
    EXPECT_EQ (sent.back().message.getNoteNumber(), 511 % 128);

    out.queueBlock (notes (0, 10));
    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 10u) << "a drained queue takes events again";
}

// Hours of playing pass many times the queue's storage through it: every drain and every release
// must give the whole queue back, or the output falls silent after a few hundred events.
TEST_F (HardwareMidiOutTest, QueueAccountingHoldsAcrossManyDrainsAndReleases)
{
    out.openDevice ("usb-a", "Synth A");

    struct Case
    {
        const char* name;
        int eventsPerDrain;
        int rounds;
    };
    // The sizes beside the cases come from nine bytes a note: 5 * 400 * 9 = 18000 and 512 * 20 * 9
    // = 92160. A full queue of 512 notes takes 4608 bytes, so the event limit is reached before
    // the storage runs out.
    const Case cases[] {
        { "a few notes per tick", 5, 400 },   // about 18 KB through an 8 KB queue
        { "a full queue per tick", 512, 20 }, // about 92 KB, each tick at the event limit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int round = 0; round < c.rounds; ++round)
        {
            out.queueBlock (notes (round, c.eventsPerDrain));
            out.drainOnce();
            ASSERT_EQ (ports.takeSent().size(), (size_t) c.eventsPerDrain) << "round " << round;
        }
    }

    // Here the queue is filled but not drained, so release itself must give back both the storage
    // and the count. A count left standing would make the last drain below send fewer than 512.
    for (int round = 0; round < 20; ++round)
    {
        out.queueBlock (notes (0, 512));
        out.release();
        // Discards the silencing messages that release sends, which would otherwise be added to
        // the final count.
        ports.takeSent();
        out.prepare (48000.0);
    }

    out.queueBlock (notes (0, 512));
    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 512u) << "a release empties the queue's count with the queue";
}

TEST_F (HardwareMidiOutTest, NothingIsQueuedWhileClosed)
{
    // Queued before any device is open: these notes must be dropped at once, not kept and played
    // late when the device opens.
    out.queueBlock (notes (60, 4));
    out.openDevice ("usb-a", "Synth A");
    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 0u);
}

TEST_F (HardwareMidiOutTest, ChoosingTheOpenDeviceAgainSilencesItInBetween)
{
    out.openDevice ("usb-a", "Synth A");
    // The same identifier still means a full close and reopen, which is why two openings are
    // counted. The single flush comes from the close, as a first open sends nothing.
    out.openDevice ("usb-a", "Synth A");

    EXPECT_EQ (bytesOf (ports.takeSent()), flushMessages());
    EXPECT_EQ (ports.outputsOpened, 2);
    EXPECT_TRUE (out.open.load());
    EXPECT_EQ (ports.backgroundThreadsRunning, 1);
}

TEST_F (HardwareMidiOutTest, UnplugAndReplugReopensOnThePoll)
{
    out.openDevice ("usb-a", "Synth A");
    ports.outputs.remove (0);

    // The first tick finds the open device gone from the list and closes it. Only the identifier
    // and name it wants survive, and later ticks search by them.
    out.timerCallback();
    EXPECT_FALSE (out.open.load());
    EXPECT_EQ (ports.takeSent().size(), 32u) << "closing silences the device first";
    EXPECT_EQ (out.wantedId, "usb-a") << "the device stays wanted";

    out.timerCallback();
    EXPECT_FALSE (out.open.load());

    ports.outputs.add ({ "Synth A", "usb-a" });
    out.timerCallback();
    EXPECT_TRUE (out.open.load());
    EXPECT_EQ (out.openId, "usb-a");
    // The device came back under the identifier already wanted, so there is no change to report.
    EXPECT_TRUE (reportedIds.isEmpty());
}

TEST_F (HardwareMidiOutTest, ReturningUnderANewIdentifierIsFoundByNameAndReported)
{
    out.openDevice ("usb-a", "Synth A");
    ports.outputs = FakeMidiPorts::list ({ { "Synth B", "usb-b" } });
    out.timerCallback();
    ASSERT_FALSE (out.open.load());

    // No identifier in the list matches now, but the name does. The new identifier replaces the
    // wanted one and is reported once.
    ports.outputs.add ({ "Synth A", "usb-a2" });
    out.timerCallback();

    EXPECT_TRUE (out.open.load());
    EXPECT_EQ (out.openId, "usb-a2");
    EXPECT_EQ (out.wantedId, "usb-a2");
    EXPECT_EQ (reportedIds, juce::StringArray { "usb-a2" });
}

TEST_F (HardwareMidiOutTest, AnIdentifierAloneKeepsTheRememberedName)
{
    out.openDevice ("usb-a", "Synth A");
    // An unknown identifier without a name leaves the earlier name in place, and the search by
    // name then finds usb-a. As that is not the identifier asked for, it is reported.
    out.openDevice ("usb-gone", {});
    EXPECT_EQ (out.wantedName, "Synth A");
    EXPECT_EQ (out.openId, "usb-a") << "found again by the remembered name";
    EXPECT_EQ (reportedIds, juce::StringArray { "usb-a" });

    out.openDevice ({}, {});
    EXPECT_FALSE (out.open.load());
    EXPECT_TRUE (out.wantedName.isEmpty()) << "no identifier and no name: nothing wanted";
    out.timerCallback();
    EXPECT_FALSE (out.open.load());
}

// Listing the system's outputs can be slow (where no MIDI client can be made, each listing tries
// again), so with no device wanted the list is never asked for.
TEST (HardwareMidiOut, PollsTheDeviceListOnlyWhileADeviceIsWanted)
{
    FakeMidiPorts ports;
    ports.outputs = FakeMidiPorts::list ({ { "Synth A", "usb-a" } });
    HardwareMidiOut out (ports);
    EXPECT_FALSE (out.isPolling()) << "nothing chosen";

    out.openDevice ({}, {});
    // Called by hand although polling is off, to show that the tick itself also checks for a
    // wanted device before it lists anything.
    out.timerCallback();
    EXPECT_FALSE (out.isPolling());
    EXPECT_EQ (ports.outputListings, 0);

    out.openDevice ("usb-gone", "Synth Gone");
    EXPECT_TRUE (out.isPolling()) << "wanted but absent: the poll looks for it";
    out.openDevice ("usb-a", "Synth A");
    EXPECT_TRUE (out.isPolling()) << "open: the poll watches for it vanishing";
    // Closing keeps the device wanted, so the poll goes on. Only choosing an empty identifier and
    // name, as below, ends it.
    out.closeDevice();
    EXPECT_TRUE (out.isPolling()) << "closed, still wanted";

    out.openDevice ({}, {});
    EXPECT_FALSE (out.isPolling()) << "deselected";
    // The openings above have listed devices already, so the check is for no increase rather than
    // for zero.
    const auto listings = ports.outputListings;
    out.timerCallback();
    EXPECT_EQ (ports.outputListings, listings) << "a tick already queued lists nothing";
    EXPECT_FALSE (out.open.load());
}

TEST_F (HardwareMidiOutTest, AbsentOrRefusingDeviceIsRetriedByThePoll)
{
    ports.refuseToOpen = true;
    out.openDevice ("usb-a", "Synth A");
    EXPECT_FALSE (out.open.load());

    // The refusal is lifted first, so that only its absence from the list keeps Synth C closed.
    ports.refuseToOpen = false;
    out.openDevice ("usb-c", "Synth C");
    EXPECT_FALSE (out.open.load());

    ports.outputs.add ({ "Synth C", "usb-c" });
    out.timerCallback();
    EXPECT_TRUE (out.open.load());
}

TEST_F (HardwareMidiOutTest, ReleaseSilencesAndDropsQueuedEvents)
{
    out.openDevice ("usb-a", "Synth A");
    out.queueBlock (notes (60, 4));

    out.release();
    // Exactly the flush and nothing more: the four waiting notes must not go out before or after
    // it.
    EXPECT_EQ (bytesOf (ports.takeSent()), flushMessages());
    EXPECT_FALSE (out.drainer.isTimerRunning());
    EXPECT_TRUE (out.open.load()) << "the device stays open";

    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 0u);
}

TEST_F (HardwareMidiOutTest, DestructionSilencesTheDevice)
{
    // A second output on the fixture's ports. The fixture's own one has no device open, so the
    // messages and the thread count belong to this one.
    auto local = std::make_unique<HardwareMidiOut> (ports);
    local->openDevice ("usb-b", "Synth B");
    local.reset();

    EXPECT_EQ (bytesOf (ports.takeSent()), flushMessages());
    EXPECT_EQ (ports.backgroundThreadsRunning, 0);
}

// The message thread holds the output's lock while it opens or closes: the drainer skips the
// tick and the events go out at the next one. The audio side never takes that lock.
TEST_F (HardwareMidiOutTest, DrainerSkipsWhileTheLockIsHeldAndTheAudioSideNeverWaits)
{
    out.openDevice ("usb-a", "Synth A");
    juce::WaitableEvent locked, done;

    // The lock must be held by another thread: a juce::CriticalSection can be entered again by its
    // owner, so drainOnce would get through if this thread held it.
    std::thread holder ([&]
                        {
        const juce::ScopedLock sl (out.lock);
        locked.signal();
        done.wait (5000); });

    ASSERT_TRUE (locked.wait (5000));
    out.queueBlock (notes (60, 2)); // would hang here if it took the lock
    out.drainOnce();
    // Read before the holder is let go, so the count belongs to the time under the lock.
    const auto whileHeld = ports.sentCount();
    done.signal();
    holder.join();

    EXPECT_EQ (whileHeld, 0u);
    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 2u);
}

TEST_F (HardwareMidiOutTest, QueueingAllocatesNothing)
{
    out.openDevice ("usb-a", "Synth A");
    // Both buffers are built before counting starts, as filling them allocates. Together they
    // offer 616 events, so the path that drops events past 512 is measured as well.
    const auto big = notes (0, 600);
    const auto small = notes (60, 16);

    ScopedAllocationCount allocations;
    out.queueBlock (small);
    out.queueBlock (big);
    EXPECT_EQ (allocations.count(), 0u);

    out.drainOnce();
    // Starts after the drain, so only the audio side's work is counted.
    ScopedAllocationCount afterDrain;
    out.queueBlock (big);
    EXPECT_EQ (afterDrain.count(), 0u) << "the drainer's swap leaves reserved storage behind";
}

TEST_F (HardwareMidiOutTest, LongEventsBeyondTheReservedStorageAreDropped)
{
    out.openDevice ("usb-a", "Synth A");
    juce::MidiBuffer sysex;
    // With its start and end bytes each message is 3002 bytes, and about 3008 with its position
    // and size. Two take 6016 bytes of the 8 KB queue and a third would need 9024, so storage and
    // not the event limit decides here.
    std::vector<juce::uint8> body (3000, 0x11);
    const auto message = juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());

    for (int i = 0; i < 4; ++i)
        sysex.addEvent (message, i);

    ScopedAllocationCount allocations;
    out.queueBlock (sysex);
    EXPECT_EQ (allocations.count(), 0u);

    out.drainOnce();
    EXPECT_EQ (ports.sentCount(), 2u) << "two fit in the reserved storage";
}

TEST (HardwareMidiOut, RunningDrainerDeliversWithinAFewTicks)
{
    FakeMidiPorts ports;
    ports.outputs = FakeMidiPorts::list ({ { "Synth A", "usb-a" } });
    HardwareMidiOut out (ports);
    out.prepare (44100.0);
    EXPECT_FALSE (out.drainer.isTimerRunning()) << "no output open: nothing to drain";
    out.openDevice ("usb-a", "Synth A");
    out.prepare (44100.0); // a second prepare keeps the running drainer
    ASSERT_TRUE (out.drainer.isTimerRunning());
    ports.takeSent();

    out.queueBlock (notes (60, 3));

    // Real timer, real clock: the loop leaves as soon as three events have arrived, and the
    // deadline only bounds the wait when they do not.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

    while (ports.sentCount() < 3 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (1);

    EXPECT_EQ (ports.sentCount(), 3u);
    // Stops the drainer before the output and the ports go out of scope.
    out.release();
}

// The drainer wakes 250 times a second: it runs only while the audio device is prepared and an
// output is open, in whichever order the two arrive.
TEST (HardwareMidiOut, DrainerRunsOnlyWhilePreparedWithAnOutputOpen)
{
    FakeMidiPorts ports;
    ports.outputs = FakeMidiPorts::list ({ { "Synth A", "usb-a" } });
    HardwareMidiOut out (ports);

    out.openDevice ("usb-a", "Synth A");
    EXPECT_FALSE (out.drainer.isTimerRunning()) << "open before the audio device started";
    out.prepare (48000.0);
    EXPECT_TRUE (out.drainer.isTimerRunning());

    out.closeDevice();
    EXPECT_FALSE (out.drainer.isTimerRunning()) << "closed";
    // The output stays prepared while the list is empty, so a stopped drainer here shows that
    // being prepared is not enough by itself.
    ports.outputs.clear();
    out.openDevice ("usb-a", "Synth A");
    EXPECT_FALSE (out.drainer.isTimerRunning()) << "the wanted device is absent";

    ports.outputs = FakeMidiPorts::list ({ { "Synth A", "usb-a" } });
    out.timerCallback(); // the poll finds it plugged in again
    EXPECT_TRUE (out.drainer.isTimerRunning());

    out.release();
    EXPECT_FALSE (out.drainer.isTimerRunning()) << "the audio device stopped";
}
