// Writing the built-in instrument packs, as the build does once per fresh tree, and their size.
// Budget: the build grows by no more than a few seconds; the packs stay within a few tens of MB.
// Baseline (Release, 8-core build machine, 2026-12): about 1.2 s for all three, 25.8 MB.

#include "PackWriter.h"

#include <benchmark/benchmark.h>

namespace
{
void PackGeneration (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("packgen-bench");
    juce::int64 bytes = 0;
    int packs = 0;

    for (auto _ : state)
    {
        bytes = 0;
        packs = 0;
        juce::String failed;
        if (! packgen::writeAllPacks (
                folder, [&] (const packgen::PackReport& pack)
                {
                                          bytes += pack.bytes;
                                          ++packs; },
                failed))
            state.SkipWithError (("cannot write " + failed).toRawUTF8());
    }

    state.counters["MB"] = (double) bytes / (1024.0 * 1024.0);
    state.counters["packs"] = packs;
    state.SetLabel ("all built-in packs (budget: a few seconds, a few tens of MB)");
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (PackGeneration)->Unit (benchmark::kMillisecond)->Iterations (3);
