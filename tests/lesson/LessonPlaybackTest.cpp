#include "lesson/LessonPlayback.h"

#include "engine/midi/MidiTrack.h"

#include <gtest/gtest.h>

namespace
{
using LessonProtocol::HeldKey;
using LessonProtocol::NoteEvent;
using LessonProtocol::Notes;

Notes message (const juce::String& sid, juce::int64 seq, double t, std::vector<HeldKey> held = {}, std::vector<NoteEvent> events = {}, int pedal = 0)
{
    Notes n;
    n.sid = sid;
    n.seq = seq;
    n.t = t;
    n.held = std::move (held);
    n.events = std::move (events);
    n.pedal = pedal;
    return n;
}

/** Keeps the lines written to the application log. */
struct LogLines final : juce::Logger
{
    LogLines()
        : previous (juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger (this);
    }
    ~LogLines() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& line) override { lines.add (line); }
    juce::Logger* previous;
    juce::StringArray lines;
};

class LessonPlaybackTest : public ::testing::Test
{
protected:
    int velocity (int note) const { return track.velocity[(size_t) note].load(); }
    bool held (int note) const { return track.held[(size_t) note].load() != 0; }

    MidiTrack track { "track:test", "Lesson partner" };
    LessonPlayback playback { track };
};

// The sender's clock runs 1'000'000 ms ahead of ours; the first sample sets the offset.
constexpr double kSkew = 1.0e6;

TEST_F (LessonPlaybackTest, FirstMessagePlaysAfterTheChosenDelay)
{
    struct Case
    {
        int delay;
        double playsAt; // local ms after arrival at 100
    };
    for (auto c : { Case { 0, 0.0 }, Case { 300, 300.0 }, Case { 2000, 2000.0 }, Case { 5000, 2000.0 }, Case { -40, 0.0 } })
    {
        MidiTrack t { "track:t", "p" };
        LessonPlayback p { t };
        p.setDelayMs (c.delay);
        p.receive (message ("a", 1, 100.0 + kSkew, { { 60, 90 } }), 100.0);
        if (c.playsAt > 0.0)
        {
            p.pump (100.0 + c.playsAt - 1.0);
            EXPECT_EQ (t.velocity[60].load(), 0) << "delay " << c.delay;
        }
        p.pump (100.0 + c.playsAt);
        EXPECT_EQ (t.velocity[60].load(), 90) << "delay " << c.delay;
        EXPECT_EQ (t.held[60].load(), 1) << "delay " << c.delay;
    }
}

TEST_F (LessonPlaybackTest, EventsKeepTheSpacingTheyWerePlayedWith)
{
    playback.setDelayMs (500);
    // Three notes 40 ms apart, sent in one batch at sender time 1080 (arriving at local 80).
    const double t0 = 1000.0 + kSkew;
    playback.receive (message ("a", 1, t0 + 80.0, { { 60, 100 }, { 64, 100 }, { 67, 100 } }, { { t0, 0x90, 60, 100 }, { t0 + 40.0, 0x90, 64, 100 }, { t0 + 80.0, 0x90, 67, 100 } }),
                      80.0);
    // offset = 80 - (t0 + 80) so sender t0 lands at local 0, plus 500 ms of delay.
    struct Step
    {
        double now;
        bool n60, n64, n67;
    };
    for (auto s : { Step { 499.0, false, false, false }, Step { 500.0, true, false, false }, Step { 539.9, true, false, false }, Step { 540.0, true, true, false }, Step { 580.0, true, true, true } })
    {
        playback.pump (s.now);
        EXPECT_EQ (velocity (60) != 0, s.n60) << s.now;
        EXPECT_EQ (velocity (64) != 0, s.n64) << s.now;
        EXPECT_EQ (velocity (67) != 0, s.n67) << s.now;
    }
}

TEST_F (LessonPlaybackTest, OutOfOrderMessagesPlayInSequenceOrder)
{
    playback.setDelayMs (200);
    // 8 (holding 64) arrives before 7 (holding 60); neither is due yet.
    playback.receive (message ("a", 8, 20.0 + kSkew, { { 64, 80 } }), 20.0);
    playback.receive (message ("a", 7, 10.0 + kSkew, { { 60, 70 } }), 25.0);
    ASSERT_EQ (playback.streams().size(), 1u);
    const auto& pending = playback.streams()[0].pending;
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[0].seq, 7);
    EXPECT_EQ (pending[1].seq, 8);

    // 7 sounds alone before 8 replaces it.
    const auto offset = playback.streams()[0].offsetMs;
    playback.pump (200.0 + 10.0 + kSkew + offset);
    EXPECT_EQ (velocity (60), 70);
    EXPECT_EQ (velocity (64), 0);
    playback.pump (200.0 + 20.0 + kSkew + offset);
    EXPECT_EQ (velocity (60), 0);
    EXPECT_EQ (velocity (64), 80);
    EXPECT_EQ (playback.streams()[0].lastSeq, 8);
}

TEST_F (LessonPlaybackTest, StaleMessageIsDroppedButRefreshesLastHeard)
{
    playback.receive (message ("a", 6, 0.0 + kSkew, { { 60, 100 } }), 0.0);
    ASSERT_EQ (velocity (60), 100);
    EXPECT_TRUE (playback.receive (message ("a", 5, 5.0 + kSkew, { { 72, 100 } }), 3000.0));
    EXPECT_EQ (velocity (72), 0);
    EXPECT_TRUE (playback.streams()[0].pending.empty());
    EXPECT_EQ (playback.streams()[0].lastHeardMs, 3000.0);
    // Refreshed: not released at 3500 ms after the first message.
    playback.sweep (4000.0);
    EXPECT_EQ (playback.streams().size(), 1u);
    // The same seq again is a duplicate too.
    playback.receive (message ("a", 6, 6.0 + kSkew, { { 73, 100 } }), 3100.0);
    EXPECT_EQ (velocity (73), 0);
}

TEST_F (LessonPlaybackTest, EventsStampedAfterTheirMessagePlayAtItsTime)
{
    playback.setDelayMs (100);
    const double t = 50.0 + kSkew;
    // readNotes clamps too, but the playback must not trust its caller for it.
    // The event holds up the snapshot behind it, so unclamped nothing would sound for 10 s.
    playback.receive (message ("a", 1, t, { { 62, 90 } }, { { t + 10000.0, 0x90, 62, 90 } }), 50.0);
    playback.pump (149.0);
    EXPECT_EQ (velocity (62), 0);
    playback.pump (150.0);
    EXPECT_EQ (velocity (62), 90);
}

TEST_F (LessonPlaybackTest, SustainKeepsVelocityWithHeldCleared)
{
    const double t = kSkew;
    playback.receive (message ("a", 1, t, {}, { { t, 0x90, 60, 77 }, { t, 0xB0, 64, 127 }, { t, 0x80, 60, 0 } }, 127), 0.0);
    EXPECT_EQ (velocity (60), 77);
    EXPECT_FALSE (held (60));
    // Still sustained after the next snapshot with the pedal down.
    playback.receive (message ("a", 2, t + 10.0, {}, {}, 127), 10.0);
    EXPECT_EQ (velocity (60), 77);
    // Pedal 63 counts as up.
    playback.receive (message ("a", 3, t + 20.0, {}, { { t + 20.0, 0xB3, 64, 63 } }, 63), 20.0);
    EXPECT_EQ (velocity (60), 0);
    EXPECT_FALSE (held (60));
}

TEST_F (LessonPlaybackTest, PedalValueThresholdInsideABatch)
{
    // The pedal event plays 100 ms before the snapshot that ends its message: between the two,
    // only the event decides. 64 is down, 63 is up.
    struct Case
    {
        int pedal;
        bool sustains;
    };
    for (auto c : { Case { 63, false }, Case { 64, true }, Case { 0, false }, Case { 127, true } })
    {
        MidiTrack t { "track:t", "p" };
        LessonPlayback p { t };
        p.receive (message ("a", 1, kSkew, {}, { { kSkew, 0x90, 60, 70 }, { kSkew, 0xB0, 64, 127 }, { kSkew, 0x80, 60, 0 } }, 127),
                   0.0);
        ASSERT_EQ (t.velocity[60].load(), 70);
        p.receive (message ("a", 2, kSkew + 200.0, {}, { { kSkew + 100.0, 0xB0, 64, c.pedal } }, 127), 0.0);
        p.pump (100.0);
        EXPECT_EQ (t.velocity[60].load() != 0, c.sustains) << c.pedal;
    }
}

TEST_F (LessonPlaybackTest, SnapshotReleaseUnderPedalSustainsAndReleaseWithoutPedalDoesNot)
{
    const double t = kSkew;
    playback.receive (message ("a", 1, t, { { 50, 40 }, { 52, 41 } }, {}, 0), 0.0);
    playback.receive (message ("a", 2, t + 10.0, {}, {}, 100), 10.0);
    EXPECT_EQ (velocity (50), 40);
    EXPECT_EQ (velocity (52), 41);
    EXPECT_FALSE (held (50));
    // A key down again under the pedal takes its new velocity and held flag.
    playback.receive (message ("a", 3, t + 20.0, { { 50, 90 } }, {}, 100), 20.0);
    EXPECT_EQ (velocity (50), 90);
    EXPECT_TRUE (held (50));
    playback.receive (message ("a", 4, t + 30.0, {}, {}, 0), 30.0);
    EXPECT_EQ (velocity (50), 0);
    EXPECT_EQ (velocity (52), 0);
}

TEST_F (LessonPlaybackTest, SnapshotVelocitiesAndNotesAreClamped)
{
    struct Case
    {
        int note, velocity;
        int expectedNote, expectedVelocity; // expectedNote -1: nothing sounds
    };
    for (auto c : { Case { 60, 200, 60, 127 }, Case { 60, 0, -1, 0 }, Case { 60, -5, -1, 0 }, Case { 130, 90, -1, 0 }, Case { -1, 90, -1, 0 }, Case { 127, 1, 127, 1 }, Case { 0, 127, 0, 127 } })
    {
        MidiTrack t { "track:t", "p" };
        LessonPlayback p { t };
        p.receive (message ("a", 1, kSkew, { { c.note, c.velocity } }), 0.0);
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ (t.velocity[(size_t) n].load(), n == c.expectedNote ? c.expectedVelocity : 0)
                << "note " << c.note << " velocity " << c.velocity << " at " << n;
    }
}

TEST_F (LessonPlaybackTest, TwoPartnersMergeToTheLargerVelocity)
{
    // Both arrive before either plays; a note already sounding would keep its first velocity.
    playback.setDelayMs (100);
    playback.receive (message ("a", 1, kSkew, { { 60, 60 } }), 0.0);
    playback.receive (message ("b", 1, 5.0, { { 60, 90 }, { 61, 30 } }), 0.0);
    playback.pump (99.0);
    EXPECT_EQ (velocity (60), 0);
    playback.pump (100.0);
    EXPECT_EQ (velocity (60), 90);
    EXPECT_TRUE (held (60));
    // One partner lets go: the other still holds it. Velocity changes of a sounding note are
    // not rewritten.
    playback.receive (message ("b", 2, 6.0, { { 61, 30 } }), 101.0);
    playback.pump (201.0);
    EXPECT_NE (velocity (60), 0);
    EXPECT_TRUE (held (60));
    playback.receive (message ("a", 2, kSkew + 1.0, {}), 101.0);
    playback.pump (201.0);
    EXPECT_EQ (velocity (60), 0);
    EXPECT_EQ (velocity (61), 30);
}

TEST_F (LessonPlaybackTest, UnchangedTickWritesNothing)
{
    playback.receive (message ("a", 1, kSkew, { { 60, 60 } }), 0.0);
    const auto before = track.generation.load();
    playback.pump (10.0);
    playback.receive (message ("a", 2, kSkew + 10.0, { { 60, 60 } }), 10.0);
    EXPECT_EQ (track.generation.load(), before);
}

TEST_F (LessonPlaybackTest, SilentPartnerIsLoggedOnceAndReleased)
{
    LogLines log;
    playback.receive (message ("a", 1, kSkew, { { 60, 60 } }), 1000.0);
    playback.receive (message ("b", 1, 0.0, { { 62, 60 } }), 2000.0);
    playback.sweep (4499.0);
    playback.pump (4499.0);
    EXPECT_EQ (playback.streams().size(), 2u);
    EXPECT_TRUE (log.lines.isEmpty());
    playback.sweep (4500.0);
    playback.pump (4500.0);
    ASSERT_EQ (playback.streams().size(), 1u);
    EXPECT_EQ (playback.streams()[0].sid, "b");
    EXPECT_EQ (velocity (60), 0);
    EXPECT_EQ (velocity (62), 60);
    playback.sweep (4600.0);
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_EQ (log.lines[0], "Lesson: nothing from a student for 3.5 s, releasing their notes");
}

TEST_F (LessonPlaybackTest, PongRefreshesOnlyKnownPartners)
{
    playback.heard ("nobody", 10.0);
    EXPECT_TRUE (playback.streams().empty());
    playback.receive (message ("a", 1, kSkew, {}), 0.0);
    playback.heard ("a", 3000.0);
    playback.sweep (3600.0);
    EXPECT_EQ (playback.streams().size(), 1u);
}

TEST_F (LessonPlaybackTest, ClockOffsetFollowsTheFastestRecentTransit)
{
    // Transit 50, then 20, then 80 ms: the lower envelope is the 20 ms one until it ages out.
    playback.receive (message ("a", 1, kSkew, {}), 50.0);
    playback.receive (message ("a", 2, kSkew + 100.0, {}), 120.0);
    playback.receive (message ("a", 3, kSkew + 200.0, {}), 280.0);
    EXPECT_DOUBLE_EQ (playback.streams()[0].offsetMs, 20.0 - kSkew);
    playback.receive (message ("a", 4, kSkew + 40000.0, {}), 40080.0);
    EXPECT_DOUBLE_EQ (playback.streams()[0].offsetMs, 80.0 - kSkew);
}

TEST_F (LessonPlaybackTest, PartnerCountAndQueueAreBounded)
{
    using Standing = LessonPlayback::Standing;
    playback.setDelayMs (2000);
    for (size_t i = 0; i < LessonPlayback::kMaxPartners + 5; ++i)
        playback.receive (message ("p" + juce::String ((int) i), 1, 0.0, {}), 0.0);
    EXPECT_EQ (playback.streams().size(), LessonPlayback::kMaxStrangers) << "senders nobody accepted";
    for (size_t i = 0; i < LessonPlayback::kMaxPartners + 5; ++i)
        playback.receive (message ("a" + juce::String ((int) i), 1, 0.0, {}), 0.0, Standing::accepted);
    EXPECT_EQ (playback.streams().size(), LessonPlayback::kMaxPartners);

    MidiTrack t { "track:t", "p" };
    LessonPlayback p { t };
    p.setDelayMs (2000);
    std::vector<NoteEvent> many (4000, NoteEvent { 0.0, 0x90, 60, 50 });
    for (int seq = 1; seq <= 6; ++seq)
        p.receive (message ("a", seq, 0.0, { { 61, 70 } }, many), 0.0);
    EXPECT_LE (p.streams()[0].pending.size(), LessonPlayback::kMaxPendingPerStream);
    EXPECT_EQ (t.velocity[60].load(), 50); // the overflow was played, not lost
}

// Made-up senders may take their share of places, and partners the rest, before a partner joins:
// an accepted partner takes the place of the made-up one heard from least lately, whose notes end;
// a sender not accepted never takes a place from anyone, nor does a partner take an accepted
// partner's.
TEST_F (LessonPlaybackTest, AnAcceptedPartnerTakesTheLeastLatelyHeardPlaceOfOneNotAccepted)
{
    using Standing = LessonPlayback::Standing;
    for (int i = 0; i < (int) LessonPlayback::kMaxStrangers; ++i)
        playback.receive (message ("made-up-" + juce::String (i), 1, kSkew + 100.0 + i, { { 40 + i, 90 } }), 100.0 + i);
    playback.receive (message ("made-up-0", 2, kSkew + 200.0, { { 40, 90 } }), 200.0); // heard again: made-up-1 is the least lately heard
    ASSERT_EQ (playback.streams().size(), LessonPlayback::kMaxStrangers);
    EXPECT_FALSE (playback.receive (message ("another", 1, kSkew + 210.0, { { 90, 90 } }), 210.0)) << "past the places of strangers";
    for (int i = 0; i < (int) (LessonPlayback::kMaxPartners - LessonPlayback::kMaxStrangers); ++i)
        ASSERT_TRUE (playback.receive (message ("listed-" + juce::String (i), 1, kSkew + 250.0, {}), 250.0, Standing::accepted)) << i;
    ASSERT_EQ (playback.streams().size(), LessonPlayback::kMaxPartners);
    ASSERT_EQ (velocity (41), 90);

    EXPECT_FALSE (playback.receive (message ("another", 1, kSkew + 300.0, { { 90, 90 } }), 300.0));
    EXPECT_TRUE (playback.receive (message ("partner", 1, kSkew + 300.0, { { 72, 100 } }), 300.0, Standing::accepted));
    EXPECT_EQ (velocity (72), 100);
    EXPECT_EQ (velocity (41), 0) << "the place given up ends its notes";
    EXPECT_EQ (velocity (40), 90);
    const auto sids = [this]
    {
        juce::StringArray names;
        for (const auto& s : playback.streams())
            names.add (s.sid);
        return names;
    };
    EXPECT_FALSE (sids().contains ("made-up-1"));
    EXPECT_TRUE (sids().contains ("made-up-0"));

    // Once every place is an accepted partner's, a further one waits for a place, and the log
    // names it once.
    LogLines log;
    for (int i = 0; i < (int) LessonPlayback::kMaxPartners; ++i)
        playback.receive (message ("partner-" + juce::String (i), 1, kSkew + 400.0, {}), 400.0, Standing::accepted);
    EXPECT_EQ (playback.streams().size(), LessonPlayback::kMaxPartners);
    EXPECT_FALSE (playback.receive (message ("late", 1, kSkew + 500.0, {}), 500.0, Standing::accepted));
    EXPECT_FALSE (playback.receive (message ("late", 2, kSkew + 600.0, {}), 600.0, Standing::accepted));
    EXPECT_TRUE (sids().contains ("partner"));
    int toldLate = 0;
    for (const auto& line : log.lines)
        toldLate += line.contains ("'late' is not played") ? 1 : 0;
    EXPECT_EQ (toldLate, 1) << log.lines.joinIntoString ("\n");
}

// A partner sending far faster than any sender does is read at the cap each second; the rest is
// dropped unread and said once. Its held keys come right with the next message taken.
TEST_F (LessonPlaybackTest, AFloodingPartnerIsReadAtTheCapEachSecond)
{
    LogLines log;
    int seq = 0;
    for (int i = 0; i < 3 * LessonPlayback::kMaxMessagesPerSecond; ++i)
        EXPECT_TRUE (playback.receive (message ("a", ++seq, kSkew + i, { { 60 + i % 2, 90 } }), 100.0 + i * 0.1));
    EXPECT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("messages in a second")) << log.lines[0];
    playback.pump (200.0);
    const auto lastTaken = playback.streams()[0].lastSeq;
    EXPECT_EQ (lastTaken, LessonPlayback::kMaxMessagesPerSecond);

    // A second later it is read again.
    playback.receive (message ("a", ++seq, kSkew + 2000.0, { { 64, 90 } }), 1200.0);
    EXPECT_EQ (playback.streams()[0].lastSeq, seq);
    EXPECT_TRUE (held (64));
    EXPECT_FALSE (held (60) || held (61));
    EXPECT_EQ (log.lines.size(), 1) << "said once";
}

TEST_F (LessonPlaybackTest, TrackIsActiveFromTheFirstStreamUntilTheLastEnds)
{
    EXPECT_FALSE (track.active.load());
    playback.receive (message ("a", 1, kSkew, {}), 0.0);
    EXPECT_TRUE (track.active.load());
    playback.receive (message ("b", 1, 0.0, {}), 2000.0);
    playback.sweep (3500.0); // "a" falls silent, "b" still plays
    EXPECT_EQ (playback.streams().size(), 1u);
    EXPECT_TRUE (track.active.load());
    playback.sweep (5500.0);
    EXPECT_TRUE (playback.streams().empty());
    EXPECT_FALSE (track.active.load());

    playback.receive (message ("c", 1, 0.0, {}), 6000.0);
    playback.clear();
    EXPECT_FALSE (track.active.load());
}

TEST_F (LessonPlaybackTest, ClearSilencesTheTrack)
{
    playback.receive (message ("a", 1, kSkew, { { 60, 60 }, { 72, 10 } }), 0.0);
    playback.clear();
    EXPECT_TRUE (playback.streams().empty());
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (velocity (n), 0);
}
} // namespace
