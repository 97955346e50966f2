#include "lesson/LessonClient.h"

#include "LessonRelayFixture.h"
#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{
/** Two clients in one process, joined to one lesson through the relay. */
class LessonClientRelayTest : public LessonRelayFixture
{
protected:
    LessonClientRelayTest()
        : LessonRelayFixture ("relay-lesson-client-key", "RELAY1")
    {
    }

    void SetUp() override
    {
        LessonRelayFixture::SetUp();
        if (HasFatalFailure())
            return;
        startStudent();
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return teacher->isJoined() && student->isJoined(); },
                                        10000));
        // Each hears the other's once-a-second message.
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return teacher->getState() == LessonClient::connected
                                                 && student->getState() == LessonClient::connected; },
                                        5000));
    }

    /** The notes of the student's partner track whose entry in `values` is set. */
    static std::vector<int> notesSet (const std::array<std::atomic<juce::uint8>, 128>& values)
    {
        std::vector<int> notes;
        for (int n = 0; n < 128; ++n)
            if (values[(size_t) n].load() != 0)
                notes.push_back (n);
        return notes;
    }
    std::vector<int> sounding() const { return notesSet (studentTrack.velocity); }
    std::vector<int> heldOnTrack() const { return notesSet (studentTrack.held); }

    bool waitForSounding (std::vector<int> expected, int timeoutMs = 3000)
    {
        return pumpMessagesUntil ([&]
                                  { return sounding() == expected; },
                                  timeoutMs);
    }
};

TEST_F (LessonClientRelayTest, ChordsSustainAndReleaseArriveOnThePartnerTrack)
{
    teacher->setLocalState ({ 60, 64, 67 }, false);
    ASSERT_TRUE (waitForSounding ({ 60, 64, 67 }));
    EXPECT_EQ (heldOnTrack(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (studentTrack.velocity[64].load(), 100);

    // Pedal down and two keys up in one frame: they keep sounding, not held.
    teacher->setLocalState ({ 60 }, true);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return heldOnTrack() == std::vector<int> { 60 }; },
                                    3000));
    EXPECT_EQ (sounding(), (std::vector<int> { 60, 64, 67 }));

    // Pedal up with the last key: everything stops.
    teacher->setLocalState ({}, false);
    ASSERT_TRUE (waitForSounding ({}));

    // Leaving releases at once rather than after the silence limit.
    teacher->setLocalState ({ 48, 55 }, false);
    ASSERT_TRUE (waitForSounding ({ 48, 55 }));
    const auto leftAt = juce::Time::getMillisecondCounterHiRes();
    teacher->stop();
    ASSERT_TRUE (waitForSounding ({}));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - leftAt, LessonPlayback::kSilenceMs);
}

TEST_F (LessonClientRelayTest, NotesArriveInTheOrderPlayed)
{
    // The student plays on a clock of the test's, ticked by hand: held still while the notes
    // arrive, then stepped in 5 ms steps, finer than the 40 ms between the notes, so every note
    // sounds on its own in some step however the machine delayed their messages and ticks.
    // Shared with the clock: the fixture's tear-down stops the client, which reads the clock
    // after this body's locals are gone.
    auto heldAt = std::make_shared<std::optional<double>>();
    LessonClient::Environment handClock;
    handClock.now = [heldAt]
    { return heldAt->value_or (juce::Time::getMillisecondCounterHiRes()); };
    handClock.runTimer = false;
    startStudent (handClock);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    {
                                        student->tick();
                                        return student->getState() == LessonClient::connected; },
                                    10000));

    // The longest delay: replayed with their spacing, the notes start well after they all arrived.
    student->setDelayMs (LessonPlayback::kMaxDelayMs);
    *heldAt = juce::Time::getMillisecondCounterHiRes();
    const std::vector<int> melody { 60, 62, 64, 65, 67, 69, 71, 72 };
    for (auto note : melody)
    {
        teacher->setLocalState ({ note }, false);
        // 40 ms per note: the notes leave in separate messages (or, late, several in one).
        pumpMessagesUntil ([]
                           { return false; },
                           40);
    }
    const auto lastArrived = [this, last = melody.back()]
    {
        for (const auto& entry : student->streams().front().pending)
            if (entry.kind == 0 && (entry.status & 0xF0) == 0x90 && entry.data1 == last && entry.data2 > 0)
                return true;
        return false;
    };
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! student->streams().empty() && lastArrived(); },
                                    10000));

    std::vector<int> order;
    for (auto step = 0; step * 5 <= LessonPlayback::kMaxDelayMs + 3000 && order.size() < melody.size(); ++step)
    {
        *heldAt = **heldAt + 5.0;
        student->tick();
        const auto now = sounding();
        ASSERT_LE (now.size(), 1u) << "each note ends before the next starts";
        for (auto n : now)
            if (std::find (order.begin(), order.end(), n) == order.end())
                order.push_back (n);
    }
    EXPECT_EQ (order, melody);
}

TEST_F (LessonClientRelayTest, LatencyOverFiveHundredNotes)
{
    student->setDelayMs (0);
    std::vector<double> latencies;
    for (int i = 0; i < 500; ++i)
    {
        const auto note = 36 + (i % 48);
        const auto before = studentTrack.generation.load();
        const auto changedAt = juce::Time::getMillisecondCounterHiRes();
        teacher->setLocalState ((i % 2) == 0 ? std::vector<int> { note } : std::vector<int> {}, false);
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return studentTrack.generation.load() != before; },
                                        3000))
            << i;
        latencies.push_back (juce::Time::getMillisecondCounterHiRes() - changedAt);
    }
    std::sort (latencies.begin(), latencies.end());
    const auto p50 = latencies[latencies.size() / 2];
    const auto p95 = latencies[latencies.size() * 95 / 100];
    RecordProperty ("latency_p50_ms", juce::String (p50, 1).toStdString());
    RecordProperty ("latency_p95_ms", juce::String (p95, 1).toStdString());
    std::printf ("lesson latency over %d changes: p50 %.1f ms, p95 %.1f ms\n", (int) latencies.size(), p50, p95);
}

TEST_F (LessonClientRelayTest, MutatedFramesThroughTheRelay)
{
    juce::Random random (5150);
    LessonProtocol::Notes n;
    n.sid = "intruder";
    n.seq = 3;
    n.t = 1.0e12;
    n.events = { { 1.0e12, 0x90, 61, 100 }, { 1.0e12, 0xB0, 64, 127 } };
    n.held = { { 61, 100 } };
    const juce::String seeds[] = {
        LessonProtocol::broadcastFrame ("realtime:lesson-RELAY1", "n", LessonProtocol::notesBody (n), 7),
        LessonProtocol::broadcastFrame ("realtime:lesson-RELAY1", "ping", LessonProtocol::object ({ { "t0", 5 } }), 8),
        "{\"topic\":\"realtime:lesson-RELAY1\",\"event\":\"phx_reply\",\"payload\":{\"status\":\"ok\"},\"ref\":\"1\"}",
    };
    const juce::String pieces[] = { "[", "}", "-1e309", "1e999", "4294967296", "\"", ",", "null", "-7" };
    for (int round = 0; round < 150; ++round)
    {
        auto text = seeds[random.nextInt (3)];
        for (int edits = random.nextInt (5); edits >= 0; --edits)
        {
            const auto at = random.nextInt (text.length() + 1);
            if (random.nextBool())
                text = text.substring (0, at) + pieces[random.nextInt (9)] + text.substring (at);
            else
                text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (3));
        }
        relay.inject (text);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    for (int note = 0; note < 128; ++note)
        EXPECT_LE (studentTrack.velocity[(size_t) note].load(), 127);

    // Both still play together (after a reconnect, where a mangled reply refused the join).
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return teacher->isJoined() && student->isJoined(); },
                                    10000));
    teacher->setLocalState ({ 70, 74 }, false);
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return studentTrack.velocity[70].load() == 100 && studentTrack.velocity[74].load() == 100; },
                                    5000));
}
} // namespace
