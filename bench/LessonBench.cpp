// Reading a partner's "n" frame on the message thread.
//
// Budget: a frame arrives inside the message loop between two display frames, so even the
// largest one the socket accepts (64 KB, about 5000 events) should take a small part of a
// 16 ms frame from text to queued playback entries.

#include "engine/midi/MidiTrack.h"
#include "online/lesson/LessonPlayback.h"
#include "online/lesson/LessonProtocol.h"

#include <benchmark/benchmark.h>

namespace
{
/** The largest "n" frame under the receive limit: events with long fractional times. */
juce::String worstCaseFrame()
{
    LessonProtocol::Notes n;
    n.sid = "9f3a0c2b7e5d1a46";
    n.seq = 123456;
    n.t = 1765432109876.125;
    for (int i = 0; n.events.size() < 20000; ++i)
    {
        n.events.push_back ({ n.t - 999.0 + i * 0.0625, i % 2 == 0 ? 0x90 : 0x80, 21 + i % 88, i % 2 == 0 ? 100 : 0 });
        if (n.events.size() % 64 == 0
            && LessonProtocol::broadcastFrame ("realtime:lesson-ABCDEF", "n", LessonProtocol::notesBody (n), 12345).length()
                   > LessonProtocol::kMaxFrameChars)
        {
            n.events.resize (n.events.size() - 64);
            break;
        }
    }
    for (int note = 21; note < 109; ++note)
        n.held.push_back ({ note, 100 });
    n.pedal = 127;
    return LessonProtocol::broadcastFrame ("realtime:lesson-ABCDEF", "n", LessonProtocol::notesBody (n), 12345);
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
    state.counters["events"] = (double) events;
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}
BENCHMARK (BM_LessonWorstCaseFrame)->Unit (benchmark::kMillisecond);
} // namespace
