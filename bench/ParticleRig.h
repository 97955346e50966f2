#pragma once

#include "look/fx/Particles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

/** A 1920 x 1080 particle layer filled by stress bursts with a fixed clock and seed; `device` null keeps it on the CPU path. */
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

    /** Feeds a hit line across the whole width every frame: a keyboard of 52 white keys with a
        C major chord held in the middle octave. */
    void holdChordOnHitLine()
    {
        hitLine.width = (float) layer.getWidth();
        hitLine.keyWidth = hitLine.width / 52.0f;
        hitLine.y = (float) layer.getHeight() - 4.0f * hitLine.keyWidth;
        hitLine.argb = 0xFF5BC8FF;
        hitLine.notes.clear();
        for (const auto whiteKey : { 23, 25, 27 }) // C4, E4, G4 counted from A0
            hitLine.notes.push_back ({ ((float) whiteKey + 0.5f) * hitLine.keyWidth, hitLine.keyWidth, 0xFFFFC85B, whiteKey });
        feedsHitLine = true;
    }

    void frame (int particles, bool paint)
    {
        while (layer.particleCount() < particles)
            layer.addStressBurst (layer.getLocalBounds());
        nowMs += 1000.0 / 60.0;
        dirty.clear();
        if (feedsHitLine)
        {
            layer.beginFeeding();
            layer.feedHitLine (this, hitLine, {});
        }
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
    Fx::HitLineSpec hitLine;
    bool feedsHitLine = false;
};
