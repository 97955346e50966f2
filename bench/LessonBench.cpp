// Reading a partner's "n" frame on the message thread.
//
// Budget: a frame arrives inside the message loop between two display frames, so even the
// largest one the socket accepts (64 KB, about 5000 events) should take a small part of a
// 16 ms frame from text to queued playback entries.
//
// Intake: one partner's messages, each taken as it arrives, at a sender's pace (one every 25 ms)
// and as a flood (2000 a second). The time must grow with the number of messages, not its square.
//
// Measured (Release, 8 shared cores under load from other builds):
//   BM_LessonWorstCaseFrame       2.8 ms      (65.5 KB, 4575 events, 88 keys held)
//   BM_LessonIntake, 5k/10k/20k/40k messages: 0.36-0.50 us a message at a sender's pace,
//   0.06-0.09 us a message as a flood (most dropped at the cap): flat, so linear in the count
//   BM_LessonChordFrameRead       7.9 us CPU  (a 289-byte chord frame parsed, then capped)
//   BM_LessonChordFrameOverBudget 0.42 us CPU (the same frame past its sender's budget, unread)

#include "engine/midi/MidiTrack.h"
#include "lesson/LessonIntake.h"
#include "lesson/LessonPlayback.h"
#include "lesson/LessonProtocol.h"

#include <benchmark/benchmark.h>

namespace
{
/** The largest "n" frame under the receive limit with as many events as fit: written compactly
    by hand (a hostile sender need not use our writer), short times (any time up to "t" is
    allowed) and all 88 keys held. */
juce::String worstCaseFrame()
{
    juce::String held;
    for (int note = 21; note < 109; ++note)
        held << (held.isEmpty() ? "" : ",") << "[" << note << ",100]";
    const juce::String head ("{\"topic\":\"realtime:lesson-ABCDEF\",\"event\":\"broadcast\",\"payload\":{\"type\":"
                             "\"broadcast\",\"event\":\"n\",\"payload\":{\"v\":1,\"sid\":\"9f3a0c2b7e5d1a46\",\"seq\":123456,"
                             "\"t\":1765432109876.125,\"ev\":[");
    const auto tail = "],\"held\":[" + held + "],\"ped\":127}},\"ref\":null}";
    juce::String events;
    for (int i = 0;; ++i)
    {
        const auto next = juce::String (i == 0 ? "" : ",") + "[" + juce::String (i % 10) + (i % 2 == 0 ? ",144," : ",128,")
                          + juce::String (21 + i % 88) + (i % 2 == 0 ? ",100]" : ",0]");
        if (head.length() + events.length() + next.length() + tail.length() > LessonProtocol::kMaxFrameChars)
            break;
        events += next;
    }
    return head + events + tail;
}

void BM_LessonWorstCaseFrame (benchmark::State& state)
{
    const auto text = worstCaseFrame();
    MidiTrack track { "track:bench", "Lesson partner" };
    size_t events = 0;
    for (auto _ : state)
    {
        LessonPlayback playback { track };
        playback.setDelayMs (2000); // queued, not played: the reading is what is measured
        LessonProtocol::Handlers handlers;
        handlers.onNotes = [&] (const LessonProtocol::Notes& notes)
        {
            events = notes.events.size();
            playback.receive (notes, 0.0);
        };
        benchmark::DoNotOptimize (LessonProtocol::dispatch (text, handlers));
    }
    if (events == 0)
        state.SkipWithError ("the frame was not read");
    state.counters["events"] = (double) events;
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}
BENCHMARK (BM_LessonWorstCaseFrame)->Unit (benchmark::kMillisecond);

void BM_LessonIntake (benchmark::State& state)
{
    const auto messages = (int) state.range (0);
    const double gapMs = 1000.0 / (double) state.range (1);
    MidiTrack track { "track:bench", "Lesson partner" };
    juce::Random random (7);
    for (auto _ : state)
    {
        LessonPlayback playback { track };
        LessonProtocol::Notes notes;
        notes.sid = "9f3a0c2b7e5d1a46";
        for (int i = 0; i < messages; ++i)
        {
            const double now = (double) i * gapMs;
            notes.seq = i + 1;
            notes.t = 1.7e12 + now - 20.0 * random.nextDouble(); // a jittery transit
            notes.held = { { 60 + i % 12, 90 } };
            playback.receive (notes, now);
        }
        benchmark::DoNotOptimize (playback.streams().size());
    }
    state.counters["s/message"] = benchmark::Counter ((double) messages * (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
/** A partner's "n" frame as it comes through the service: a chord held, two key changes. */
juce::String chordFrame()
{
    return "{\"topic\":\"realtime:lesson-ABCDEF\",\"event\":\"broadcast\",\"payload\":{\"type\":\"broadcast\",\"event\":\"n\","
           "\"payload\":{\"v\":1,\"sid\":\"9f3a0c2b7e5d1a46\",\"seq\":123456,\"t\":1765432109876.125,"
           "\"ev\":[[1765432109870.5,144,64,90],[1765432109872.5,128,62,0]],\"held\":[[60,90],[64,90],[67,90]],\"ped\":0}},\"ref\":null}";
}

// What a frame past its sender's cap cost when it was read first (parsed, then dropped by the
// playback's cap after the first 200), against what it costs now: counted and dropped unread.
void BM_LessonChordFrameRead (benchmark::State& state)
{
    const auto text = chordFrame();
    MidiTrack track { "track:bench", "Lesson partner" };
    LessonPlayback playback { track };
    playback.setDelayMs (2000);
    LessonProtocol::Handlers handlers;
    handlers.onNotes = [&] (const LessonProtocol::Notes& notes)
    { playback.receive (notes, 0.0); };
    for (auto _ : state)
        benchmark::DoNotOptimize (LessonProtocol::dispatch (text, handlers));
}
BENCHMARK (BM_LessonChordFrameRead)->Unit (benchmark::kMicrosecond);

void BM_LessonChordFrameOverBudget (benchmark::State& state)
{
    const auto text = chordFrame();
    LessonIntake intake;
    while (intake.admit (text, 0.0))
    {
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (intake.admit (text, 0.0));
}
BENCHMARK (BM_LessonChordFrameOverBudget)->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_LessonIntake)->ArgNames ({ "messages", "perSecond" })->ArgsProduct ({ { 5000, 10000, 20000, 40000 }, { 40, 2000 } })->Unit (benchmark::kMillisecond);
} // namespace
