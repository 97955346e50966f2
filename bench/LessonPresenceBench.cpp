// Who is present in a lesson, on the message thread.
//
// Budget: that thread paints the window and plays the partner's notes, so presence must cost what
// each frame carries, not what is already listed: a change with a thousand sockets listed costs
// what it costs with sixteen, and a list costs its length.
//
// Through the real socket: 1,023 sockets listed by the test relay, one leaving and joining again
// 100 times a second (200 presence frames a second). The message thread's processor time over
// the wall time it ran is reported as `busy`; the run fails past kMostlyIdle.
//
// Measured (Debug tree, 8 shared cores at load 22 from other builds):
//   BM_LessonPresenceList, 16 / 1,100 / 8,000 sockets: 3.3 / 3.2 / 3.3 us a socket (flat)
//   BM_LessonPresenceChange, 16 / 1,023 / 8,000 listed: 36 / 49 / 45 us a leave and a join (flat)
//   BM_LessonPresenceChurnThroughTheSocket, 1,023 listed: message thread busy 0.096 at rest, 0.108
//   with 100 changes a second (918 presence frames in 5 s); 3 listed that tracked 70 KB each, 100
//   changes a second (14 MB of presence a second): 0.25-0.28, most of it the socket turning each
//   message into text, which an optimised build does several times faster.

#include "engine/midi/MidiTrack.h"
#include "lesson/LessonClient.h"
#include "lesson/LessonProtocol.h"
#include "lesson/LessonRelay.h"
#include "online/BuildSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>

namespace
{
using namespace LessonProtocol;

constexpr const char* kBenchCode = "BENCH1";
/** The most of the message thread a lesson may take under presence changes while the window is
    to stay the user's. An unoptimised build turns each received frame into text several times
    slower (most of what a large frame costs there). */
#ifdef NDEBUG
constexpr double kMostlyIdle = 0.2;
#else
constexpr double kMostlyIdle = 0.5;
#endif

/** A presence list of `count` sockets as the service writes it: keys of 32 hexadecimal digits,
    each tracked with "online_at". */
juce::String presenceList (int count)
{
    juce::String list;
    for (int i = 0; i < count; ++i)
        list << (i == 0 ? "" : ",") << "\"" << juce::String::toHexString ((juce::int64) 0x1000000000000 + i).paddedLeft ('0', 32)
             << "\":{\"metas\":[{\"online_at\":\"2026-12-18T07:00:00.000Z\",\"phx_ref\":\"F" << i << "\"}]}";
    return "{" + list + "}";
}

juce::String presenceFrame (const juce::String& event, const juce::String& payload)
{
    return "{\"topic\":\"realtime:lesson-" + juce::String (kBenchCode) + "\",\"event\":\"" + event + "\",\"payload\":" + payload + ",\"ref\":null}";
}

/** A connection that hands the client what the bench says the service sent. */
class BenchLink final : public LessonClient::Link
{
public:
    void open (const juce::String&) override {}
    void send (const juce::String&) override {}
    void close() override {}
};

/** Reading a list of those present: the time per socket stays flat as the list grows. */
void BM_LessonPresenceList (benchmark::State& state)
{
    const auto text = presenceFrame ("presence_state", presenceList ((int) state.range (0)));
    size_t read = 0;
    Handlers handlers;
    handlers.onPresence = [&] (const Presence& presence)
    { read = presence.joins.size(); };
    for (auto _ : state)
        benchmark::DoNotOptimize (dispatch (text, handlers));
    if (read != (size_t) state.range (0))
        state.SkipWithError ("the list was not read whole");
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
    state.counters["s/socket"] = benchmark::Counter ((double) state.range (0) * (double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_LessonPresenceList)->Arg (16)->Arg (1100)->Arg (8000)->Unit (benchmark::kMicrosecond);

/** One socket leaving and joining again, as the client applies it with `range(0)` listed. */
void BM_LessonPresenceChange (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    BuildSettings::overrideSupabase ("http://127.0.0.1:9", "bench");
    MidiTrack track { "track:bench", "Lesson partner" };
    BenchLink* link = nullptr;
    LessonClient::Environment environment;
    environment.runTimer = false;
    environment.makeLink = [&]
    {
        auto made = std::make_unique<BenchLink>();
        link = made.get();
        return std::unique_ptr<LessonClient::Link> (std::move (made));
    };
    LessonClient client (track, environment);
    client.start (kBenchCode);
    link->onOpen();
    link->onMessage (frameText (topicFor (kBenchCode), "phx_reply", object ({ { "status", "ok" }, { "response", object ({}) } }), 1));
    const auto listed = (int) state.range (0);
    link->onMessage (presenceFrame ("presence_state", presenceList (listed)));
    if (client.acceptedPartners().size() != (size_t) listed)
        state.SkipWithError ("the list was not read");

    const auto entry = [] (int ref)
    { return "{\"00000000000000000001000000000000\":{\"metas\":[{\"online_at\":\"2026-12-18T07:00:00.000Z\",\"phx_ref\":\"F" + juce::String (ref) + "\"}]}}"; };
    int ref = 0;
    for (auto _ : state)
    {
        link->onMessage (presenceFrame ("presence_diff", "{\"joins\":{},\"leaves\":" + entry (ref) + "}"));
        ref = ref == 0 ? listed : ref + 1;
        link->onMessage (presenceFrame ("presence_diff", "{\"joins\":" + entry (ref) + ",\"leaves\":{}}"));
    }
    if (client.acceptedPartners().size() != (size_t) listed)
        state.SkipWithError ("the changes were not applied");
    client.stop();
    BuildSettings::overrideSupabase ({}, {});
}
BENCHMARK (BM_LessonPresenceChange)->Arg (16)->Arg (1023)->Arg (8000)->Unit (benchmark::kMicrosecond);

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

template <typename Condition>
bool pumpUntil (Condition condition, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** The client in a lesson of the test relay with `range(1)` other sockets listed, each tracked
    with `range(2)` characters, `range(0)` times a second one of them leaving and joining again;
    the message thread runs its loop for 5 s. */
void BM_LessonPresenceChurnThroughTheSocket (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The relay keeps its files in a scratch folder of the home folder: a temporary one here.
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const juce::TemporaryFile scratch;
    scratch.getFile().createDirectory();
    setenv ("HOME", scratch.getFile().getFullPathName().toRawUTF8(), 1);
    {
        LessonRelay relay ("bench-presence-key");
        if (! relay.isRunning())
        {
            state.SkipWithError ("the test relay did not start");
            setenv ("HOME", home.toRawUTF8(), 1);
            return;
        }
        BuildSettings::overrideSupabase (relay.serviceUrl(), relay.key());
        MidiTrack track { "track:bench", "Lesson partner" };
        LessonClient client (track);
        client.start (kBenchCode);
        const auto listed = (int) state.range (1);
        const auto ready = pumpUntil ([&]
                                      { return client.isJoined(); },
                                      60000.0)
                           && (relay.addPhantoms (kBenchCode, listed, (int) state.range (2)), true)
                           && pumpUntil ([&]
                                         { return client.acceptedPartners().size() == (size_t) listed; },
                                         60000.0);
        if (! ready)
            state.SkipWithError ("the client did not join, or not everyone listed was read");
        relay.churnPhantoms (kBenchCode, (double) state.range (0));

        double busy = 0.0;
        for (auto _ : state)
        {
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();
            const auto cpuStart = threadSeconds();
            pumpUntil ([]
                       { return false; },
                       5000.0);
            const auto cpu = threadSeconds() - cpuStart;
            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
            busy = cpu / wall;
            state.SetIterationTime (cpu);
        }
        relay.churnPhantoms (kBenchCode, 0.0);
        if (client.acceptedPartners().size() != (size_t) listed)
            state.SkipWithError ("a change was lost");
        state.counters["busy"] = busy;
        if (state.range (2) == 0) // the relay's record of large frames takes long to fetch
        {
            int changes = 0;
            for (const auto& frame : relay.frames())
                changes += frame["dir"] == "out" && frame["text"].toString().contains ("\"presence_diff\"") ? 1 : 0;
            state.counters["diffs"] = changes;
        }
        if (busy > kMostlyIdle)
        {
            static std::string why; // Google Benchmark keeps the pointer
            why = "presence took " + std::to_string (busy) + " of the message thread, more than it may";
            state.SkipWithError (why.c_str());
        }
        client.stop();
        BuildSettings::overrideSupabase ({}, {});
    }
    setenv ("HOME", home.toRawUTF8(), 1);
}
BENCHMARK (BM_LessonPresenceChurnThroughTheSocket)
    ->ArgNames ({ "perSecond", "listed", "trackedBytes" })
    ->Args ({ 0, 1023, 0 })
    ->Args ({ 100, 1023, 0 })
    ->Args ({ 100, 3, 70 * 1024 }) // 200 frames of 70 KB a second
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
} // namespace
