// The meter renderer on our software device: one 600×300 frame of a 150-bar meter with a
// smoothed trace. Budget: a 60 Hz frame (16.7 ms) for everything a window paints. Baselines in
// the file: the picture alone (no blur) and building the spans, which every frame also pays.
#include "look/WidgetPaint.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareDevice.h"
#include "look/glow/Bloom.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int kWidth = 600, kHeight = 300, kBars = 150;

GpuFx::Switchboard& softwareBoard()
{
    static GpuFx::Switchboard board ([] (const char*)
                                     { return juce::String ("1"); },
                                     []() -> std::unique_ptr<GpuFx::Device>
                                     { return std::make_unique<SoftwareDevice>(); });
    return board;
}

struct Scene
{
    std::vector<GpuFx::Span> picture, emitters;
    std::vector<juce::Point<float>> points;
    std::vector<float> heights;
};

void buildScene (Scene& scene)
{
    scene.picture.clear();
    scene.emitters.clear();
    scene.points.clear();
    const auto barW = (float) kWidth / (float) kBars;
    for (int i = 0; i < kBars; ++i)
    {
        const auto level = 0.5f + 0.45f * std::sin ((float) i * 0.21f);
        const auto x0 = (float) i * barW;
        const auto top = (float) kHeight * (1.0f - level);
        const auto colour = juce::Colour::fromHSV (0.33f * (1.0f - level), 0.8f, 0.95f, 1.0f);
        MeterSpans::column (scene.picture, x0, x0 + barW - 1.0f, top, (float) kHeight, colour);
        MeterSpans::column (scene.emitters, x0, x0 + barW - 1.0f, top, (float) kHeight, colour);
        scene.points.push_back ({ x0 + barW / 2.0f, top - 20.0f });
    }
    MeterSpans::sampleSmoothCurve (scene.points, 0.0f, kWidth, scene.heights);
    for (int x = 0; x < kWidth; ++x)
        MeterSpans::strokeColumn (scene.picture, (float) x, (float) x + 1.0f, scene.heights[(size_t) x], scene.heights[(size_t) x + 1], 2.0f, juce::Colours::orange);
}

GpuFx::LayerGlow barGlow()
{
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    return Bloom::layerGlow (Bloom::Profile::Bar, 30.0f, 1.0f, 1.0f, 12);
}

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
