// The meter renderer on our software device: one 600×300 frame of a 150-bar meter with a
// smoothed trace. Budget: a 60 Hz frame (16.7 ms) for everything a window paints. Baselines in
// the file: the picture alone (no blur) and building the spans, which every frame also pays.
#include "MeterScene.h"
#include "look/fx/MeterRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace MeterScene;

void meterFrame (benchmark::State& state)
{
    const auto withGlow = state.range (0) != 0;
    Scene scene;
    buildScene (scene);
    GpuFx::MeterRenderer renderer (softwareBoard());
    const auto glow = barGlow();
    for (auto _ : state)
    {
        auto image = renderer.render (kWidth, kHeight, scene.picture, scene.emitters, withGlow ? &glow : nullptr);
        benchmark::DoNotOptimize (image);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) scene.picture.size());
    state.SetLabel (withGlow ? "600x300, glow; budget 16.7 ms frame" : "600x300, picture alone");
}

void meterSpans (benchmark::State& state)
{
    Scene scene;
    buildScene (scene);
    for (auto _ : state)
    {
        buildScene (scene);
        benchmark::DoNotOptimize (scene.picture.data());
    }
    state.SetLabel ("150 bars and a 600-column trace");
}
} // namespace

BENCHMARK (meterFrame)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (meterSpans)->Unit (benchmark::kMicrosecond);
