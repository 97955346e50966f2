// The particle layer's frame under the stress switch: 700 particles (the CPU path's limit) on a
// 1920 x 1080 canvas, each frame stepped, its dirty tiles repainted by the CPU drawing and the
// area counted (argument 1; 0 steps only). Reports the median and 95th percentile of single frames.
#include "look/fx/Particles.h"
#include "look/fx/SoftwareDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

static void BM_ParticleStressFrame (benchmark::State& state)
{
    const auto withPaint = state.range (0) != 0;
    Fx::ParticleLayer layer;
    layer.setSize (1920, 1080);
    layer.gpuActive = []
    { return false; };
    double nowMs = 1000.0;
    layer.clockMs = [&nowMs]
    { return nowMs; };
    juce::RectangleList<int> dirty;
    layer.repaintArea = [&dirty] (juce::Rectangle<int> r)
    { dirty.add (r); };
    layer.random.setSeed (42);

    juce::Image target (juce::Image::ARGB, 1920, 1080, true);
    const auto frame = [&]
    {
        while (layer.particleCount() < Fx::ParticleLayer::kCpuLimit)
            layer.addStressBurst (layer.getLocalBounds());
        nowMs += 1000.0 / 60.0;
        dirty.clear();
        layer.step();
        if (! withPaint)
            return;
        juce::Graphics g (target);
        g.reduceClipRegion (dirty);
        g.setColour (juce::Colours::transparentBlack);
        g.getInternalContext().fillRect (target.getBounds(), true);
        layer.paint (g);
    };
    for (int i = 0; i < 120; ++i) // reach the steady state: bursts dying and being replaced
        frame();

    std::vector<double> frameUs;
    double area = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        frameUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        for (const auto& r : dirty)
            area += (double) r.getWidth() * r.getHeight();
        benchmark::DoNotOptimize (target.getPixelAt (960, 540));
    }

    std::sort (frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p95_us"] = frameUs[std::min (frameUs.size() - 1, frameUs.size() * 95 / 100)];
    state.counters["particles"] = layer.particleCount();
    state.counters["repaint_px"] = area / (double) frameUs.size();
}

BENCHMARK (BM_ParticleStressFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

// The same stress frame drawn as sprites on our software device, at 700 particles (the CPU
// path's limit) and 16000 (the device path's), on a 1920 x 1080 canvas: each frame stepped, its
// dirty tiles repainted through the sprite renderer. Reports the median and 95th percentile.
static void BM_ParticleDeviceFrame (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    GpuFx::Switchboard device ([] (const char* name)
                               { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); },
                               []() -> std::unique_ptr<GpuFx::Device>
                               { return std::make_unique<SoftwareDevice>(); });
    Fx::ParticleLayer layer;
    layer.setSize (1920, 1080);
    layer.gpu = &device;
    layer.gpuActive = [&device]
    { return device.active(); };
    double nowMs = 1000.0;
    layer.clockMs = [&nowMs]
    { return nowMs; };
    juce::RectangleList<int> dirty;
    layer.repaintArea = [&dirty] (juce::Rectangle<int> r)
    { dirty.add (r); };
    layer.random.setSeed (42);

    juce::Image target (juce::Image::ARGB, 1920, 1080, true);
    const auto frame = [&]
    {
        while (layer.particleCount() < count)
            layer.addStressBurst (layer.getLocalBounds());
        nowMs += 1000.0 / 60.0;
        dirty.clear();
        layer.step();
        juce::Graphics g (target);
        g.reduceClipRegion (dirty);
        g.setColour (juce::Colours::transparentBlack);
        g.getInternalContext().fillRect (target.getBounds(), true);
        layer.paint (g);
    };
    for (int i = 0; i < 30; ++i)
        frame();

    std::vector<double> frameUs;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        frameUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (target.getPixelAt (960, 540));
    }

    std::sort (frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p95_us"] = frameUs[std::min (frameUs.size() - 1, frameUs.size() * 95 / 100)];
    state.counters["particles"] = layer.particleCount();
    state.counters["failed"] = device.hasFailed() ? 1 : 0;
}

BENCHMARK (BM_ParticleDeviceFrame)->Arg (700)->Arg (16000)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
