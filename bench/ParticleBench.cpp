// The particle layer's frame under the stress switch on a 1920 x 1080 canvas: each frame stepped
// and its dirty tiles repainted, on the CPU path (700 particles, its limit) and as sprites on our
// software device (700 and 16000, the device path's limit). Reports the median and 95th
// percentile of single frames.
#include "look/fx/Particles.h"
#include "look/fx/SoftwareDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
/** A stress-filled layer with a fixed clock and seed; `device` null keeps it on the CPU path. */
struct StressRig
{
    explicit StressRig (GpuFx::Switchboard* device)
    {
        layer.setSize (1920, 1080);
        layer.gpu = device;
        layer.gpuActive = [device]
        { return device != nullptr && device->active(); };
        layer.clockMs = [this]
        { return nowMs; };
        layer.repaintArea = [this] (juce::Rectangle<int> r)
        { dirty.add (r); };
        layer.random.setSeed (42);
    }

    void frame (int particles, bool paint)
    {
        while (layer.particleCount() < particles)
            layer.addStressBurst (layer.getLocalBounds());
        nowMs += 1000.0 / 60.0;
        dirty.clear();
        layer.step();
        if (! paint)
            return;
        juce::Graphics g (target);
        g.reduceClipRegion (dirty);
        g.setColour (juce::Colours::transparentBlack);
        g.getInternalContext().fillRect (target.getBounds(), true);
        layer.paint (g);
    }

    /** Times single frames after `warmUp` untimed ones; returns the mean repainted area. */
    double run (benchmark::State& state, int particles, bool paint, int warmUp)
    {
        for (int i = 0; i < warmUp; ++i) // reach the steady state: bursts dying and being replaced
            frame (particles, paint);

        std::vector<double> frameUs;
        double area = 0.0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            frame (particles, paint);
            frameUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
            for (const auto& r : dirty)
                area += (double) r.getWidth() * r.getHeight();
            benchmark::DoNotOptimize (target.getPixelAt (960, 540));
        }

        std::sort (frameUs.begin(), frameUs.end());
        state.counters["median_us"] = frameUs[frameUs.size() / 2];
        state.counters["p95_us"] = frameUs[std::min (frameUs.size() - 1, frameUs.size() * 95 / 100)];
        state.counters["particles"] = layer.particleCount();
        return area / (double) frameUs.size();
    }

    Fx::ParticleLayer layer;
    double nowMs = 1000.0;
    juce::RectangleList<int> dirty;
    juce::Image target { juce::Image::ARGB, 1920, 1080, true };
};
} // namespace

// Argument 1 paints the dirty tiles with the CPU drawing; 0 steps only.
static void BM_ParticleStressFrame (benchmark::State& state)
{
    StressRig rig (nullptr);
    state.counters["repaint_px"] = rig.run (state, Fx::ParticleLayer::kCpuLimit, state.range (0) != 0, 120);
}

BENCHMARK (BM_ParticleStressFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

static void BM_ParticleDeviceFrame (benchmark::State& state)
{
    GpuFx::Switchboard device ([] (const char* name)
                               { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                               []() -> std::unique_ptr<GpuFx::Device>
                               { return std::make_unique<SoftwareDevice>(); });
    StressRig rig (&device);
    rig.run (state, (int) state.range (0), true, 30);
    state.counters["failed"] = device.hasFailed() ? 1 : 0;
}

BENCHMARK (BM_ParticleDeviceFrame)->Arg (700)->Arg (16000)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
