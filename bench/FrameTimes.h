#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

/** Reports a widget bench's per-frame times as counters: the mean, the median and the 95th and
    99th percentiles, in ms. Sorts the times in place. */
inline void reportFrameTimes (benchmark::State& state, std::vector<double>& frameMs)
{
    if (frameMs.empty())
        return;
    std::sort (frameMs.begin(), frameMs.end());
    double sum = 0.0;
    for (const auto ms : frameMs)
        sum += ms;
    state.counters["mean_ms"] = sum / (double) frameMs.size();
    const auto at = [&frameMs] (double fraction)
    { return frameMs[std::min (frameMs.size() - 1, (size_t) ((double) frameMs.size() * fraction))]; };
    state.counters["median_ms"] = at (0.5);
    state.counters["p95_ms"] = at (0.95);
    state.counters["p99_ms"] = at (0.99);
}
