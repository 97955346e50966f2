// Chord detection runs for every widget whose notes changed, once per 16 ms frame at most, so it
// must stay in the low microseconds per call.
//
// Besides Google Benchmark's mean time per call, each benchmark reports the median and 99th
// percentile of single calls (median_ns, p99_ns), timed one by one before the measured loop; those
// include about 20 ns of clock overhead.
//
// Measured (Release, CPU time per call, median of 3 runs; 8 cores under a load of 20 to 40 from
// other builds, so absolute figures are high). Strings built for every candidate, then candidates
// measured without strings, then every root-holding interval set's quality, plausibility, cost
// and suffix looked up in a table built once:
//                     all 4095 sets               random 3-8 note voicings
//   detect            0.77 -> 0.57 -> 0.21 us     0.67 -> 0.52 -> 0.21 us
//   detectRanked (3)  2.04 -> 1.26 -> 0.51 us     1.82 -> 1.15 -> 0.47 us
//   makeMusicState    random voicings 0.66 us (rebuilt in place, earlier measure)

#include "music/ChordDetector.h"
#include "music/MusicState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace
{
constexpr const char* kBudgetLabel = "budget: 2000 ns per call (many widgets share a 16 ms frame)";
constexpr int kRandomVoicings = 4096;

using Inputs = std::vector<std::vector<int>>;

/** One close voicing of every non-empty pitch-class set, from C3 upward. */
const Inputs& allPitchClassSets()
{
    static const Inputs inputs = []
    {
        Inputs result;
        for (unsigned mask = 1; mask < 4096; ++mask)
        {
            std::vector<int> notes;
            for (int pc = 0; pc < 12; ++pc)
                if ((mask >> pc) & 1u)
                    notes.push_back (48 + pc);
            result.push_back (std::move (notes));
        }
        return result;
    }();
    return inputs;
}

/** Random voicings of 3 to 8 notes over four octaves, fixed seed. */
const Inputs& randomVoicings()
{
    static const Inputs inputs = []
    {
        std::mt19937 random (42);
        Inputs result;
        for (int i = 0; i < kRandomVoicings; ++i)
        {
            std::vector<int> notes ((size_t) (3 + random() % 6));
            for (auto& n : notes)
                n = 36 + (int) (random() % 48);
            std::sort (notes.begin(), notes.end());
            result.push_back (std::move (notes));
        }
        return result;
    }();
    return inputs;
}

template <typename Call>
void reportPercentiles (benchmark::State& state, const Inputs& inputs, Call&& call)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> nanoseconds;
    nanoseconds.reserve (inputs.size() * 2);

    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& notes : inputs)
        {
            const auto start = Clock::now();
            auto result = call (notes);
            const auto end = Clock::now();
            benchmark::DoNotOptimize (result);
            nanoseconds.push_back (std::chrono::duration<double, std::nano> (end - start).count());
        }
    }

    std::sort (nanoseconds.begin(), nanoseconds.end());
    state.counters["median_ns"] = nanoseconds[nanoseconds.size() / 2];
    state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
}

template <typename Call>
void runOver (benchmark::State& state, const Inputs& inputs, Call&& call)
{
    reportPercentiles (state, inputs, call);

    size_t next = 0;
    for (auto _ : state)
    {
        auto result = call (inputs[next]);
        benchmark::DoNotOptimize (result);
        next = next + 1 == inputs.size() ? 0 : next + 1;
    }

    state.SetItemsProcessed (state.iterations());
    state.SetLabel (kBudgetLabel);
}

const auto detectOne = [] (const std::vector<int>& notes)
{ return ChordDetector::detect (notes); };
const auto detectThree = [] (const std::vector<int>& notes)
{ return ChordDetector::detectRanked (notes, 3); };

void BM_DetectAllPitchClassSets (benchmark::State& state) { runOver (state, allPitchClassSets(), detectOne); }
void BM_DetectRankedAllPitchClassSets (benchmark::State& state) { runOver (state, allPitchClassSets(), detectThree); }
void BM_DetectRandomVoicings (benchmark::State& state) { runOver (state, randomVoicings(), detectOne); }
void BM_DetectRankedRandomVoicings (benchmark::State& state) { runOver (state, randomVoicings(), detectThree); }

// The frame loop's per-widget step: the music state rebuilt in place, as the main window does.
void BM_MakeMusicStateRandomVoicings (benchmark::State& state)
{
    MusicState music;
    const std::vector<int> held;
    runOver (state, randomVoicings(), [&] (const std::vector<int>& notes)
             {
        makeMusicState (music, notes, held, 0, {});
        return music.rootPc; });
}
} // namespace

BENCHMARK (BM_DetectAllPitchClassSets);
BENCHMARK (BM_DetectRankedAllPitchClassSets);
BENCHMARK (BM_DetectRandomVoicings);
BENCHMARK (BM_DetectRankedRandomVoicings);
BENCHMARK (BM_MakeMusicStateRandomVoicings);
