// The effects goal: one 1920 x 1080 frame with 700 particles under the stress switch, a live hit
// line across the width with a chord held, and a 600 x 300 meter with its glow, all stepped and
// painted into the frame. Budget: a 60 Hz frame (16.7 ms).
// Route 0 draws the particles with the CPU drawing; route 1 draws them as sprites on the device.
// Hit lines and the meter's glow draw through the device on both routes: they have no other
// drawing. The device is our software one. Reports the median and 95th percentile of single frames.
#include "MeterScene.h"
#include "ParticleRig.h"
#include "look/fx/MeterRenderer.h"

namespace
{
GpuFx::Switchboard& deviceBoard()
{
    static GpuFx::Switchboard board ([] (const char* name)
                                     { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                                     []() -> std::unique_ptr<GpuFx::Device>
                                     { return std::make_unique<SoftwareDevice>(); });
    return board;
}

/** The frame's meter: rendered through the device and drawn into the frame at its corner. */
struct GlowingMeter
{
    GlowingMeter() { MeterScene::buildScene (scene); }

    void paint (juce::Image& target)
    {
        const auto image = renderer.render (MeterScene::kWidth, MeterScene::kHeight, scene.picture, scene.emitters, &glow);
        juce::Graphics g (target);
        g.drawImageAt (image, 40, 40);
    }

    MeterScene::Scene scene;
    GpuFx::MeterRenderer renderer { deviceBoard() };
    GpuFx::LayerGlow glow = MeterScene::barGlow();
};
} // namespace

static void BM_EffectsFrame (benchmark::State& state)
{
    const auto particlesOnDevice = state.range (0) != 0;
    StressRig particles (particlesOnDevice ? &deviceBoard() : nullptr);
    // On the CPU route the hit line lives on a layer of its own that reaches the device.
    StressRig deviceLines (&deviceBoard());
    auto& lines = particlesOnDevice ? particles : deviceLines;
    lines.holdChordOnHitLine();
    GlowingMeter meter;

    constexpr int kWarmUpFrames = 60;
    const auto frame = [&]
    {
        particles.frame (Fx::ParticleLayer::kCpuLimit, true);
        if (! particlesOnDevice)
        {
            deviceLines.target = particles.target;
            deviceLines.frame (0, true);
        }
        meter.paint (particles.target);
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();

    std::vector<double> frameUs;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        frameUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (particles.target.getPixelAt (960, 540));
    }
    std::sort (frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p95_us"] = frameUs[std::min (frameUs.size() - 1, frameUs.size() * 95 / 100)];
    state.counters["particles"] = particles.layer.particleCount();
    state.counters["failed"] = deviceBoard().hasFailed() ? 1 : 0;
    state.SetLabel (particlesOnDevice ? "particles on the device; budget 16.7 ms" : "particles on the CPU; budget 16.7 ms");
}

BENCHMARK (BM_EffectsFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
