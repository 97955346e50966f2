#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

/** Reports a widget bench's per-frame times as counters: the mean, the median and the 95th and
    99th percentiles, in ms, their names after `prefix`. Sorts the times in place. */
inline void reportFrameTimes (benchmark::State& state, std::vector<double>& frameMs, const std::string& prefix = {})
{
    if (frameMs.empty())
        return;
    std::sort (frameMs.begin(), frameMs.end());
    double sum = 0.0;
    for (const auto ms : frameMs)
        sum += ms;
    state.counters[prefix + "mean_ms"] = sum / (double) frameMs.size();
    const auto at = [&frameMs] (double fraction)
    { return frameMs[std::min (frameMs.size() - 1, (size_t) ((double) frameMs.size() * fraction))]; };
    state.counters[prefix + "median_ms"] = at (0.5);
    state.counters[prefix + "p95_ms"] = at (0.95);
    state.counters[prefix + "p99_ms"] = at (0.99);
}

/** The processor time of the whole process so far, every thread's, in ms: beside a frame's wall
    time it tells the frame's own work from the time a busy machine kept it waiting. */
inline double processCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

/** The processor time of every thread since startMs (processCpuMs) per iteration, as the counter
    cpu_ms_all_threads: the encoders' threads' work shows there even when the wall time swings
    with the machine's load. */
inline void reportCpuPerIteration (benchmark::State& state, double startMs)
{
    if (state.iterations() > 0)
        state.counters["cpu_ms_all_threads"] = (processCpuMs() - startMs) / (double) state.iterations();
}
