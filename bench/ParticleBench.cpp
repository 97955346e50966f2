// The particle layer's frame under the stress switch on a 1920 x 1080 canvas: each frame stepped
// and its dirty tiles repainted, on the CPU path (700 particles, its limit) and as sprites on our
// software device (700 and 16000, the device path's limit). Reports the median and 95th
// percentile of single frames.
#include "ParticleRig.h"
#include "look/fx/SoftwareDevice.h"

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
