#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

/** Reports a widget bench's per-frame times as counters: the mean and the 99th percentile, in ms.
    Sorts the times in place. */
inline void reportFrameTimes (benchmark::State& state, std::vector<double>& frameMs)
{
    if (frameMs.empty())
        return;
    std::sort (frameMs.begin(), frameMs.end());
    double sum = 0.0;
    for (const auto ms : frameMs)
        sum += ms;
    state.counters["mean_ms"] = sum / (double) frameMs.size();
    state.counters["p99_ms"] = frameMs[(size_t) ((double) frameMs.size() * 0.99)];
}
