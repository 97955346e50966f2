// Reading a partner's "n" frame on the message thread.
//
// Budget: a frame arrives inside the message loop between two display frames, so even the
// largest one the socket accepts (64 KB, about 5000 events) should take a small part of a
// 16 ms frame from text to queued playback entries.
//
// Measured (Release, 8 shared cores under load from other builds):
//   BM_LessonWorstCaseFrame       2.8 ms      (65.5 KB, 4575 events, 88 keys held)

#include "engine/midi/MidiTrack.h"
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
} // namespace
