// The effects goal: one 1920 x 1080 frame with 700 particles under the stress switch, a live hit
// line across the width with a chord held, and a 600 x 300 meter with its glow, all stepped and
// painted into the frame. Budget: a 60 Hz frame (16.7 ms).
// Route 0 draws the particles with the CPU drawing; route 1 draws them as sprites on the device.
// Hit lines and the meter's glow draw through the device on both routes: they have no other
// drawing. The device is our software one on routes 0 and 1, OpenGL on route 2 (as route 1),
// whose wall time holds every upload and read-back. Reports the median and 95th percentile of
// single frames, and the process's processor time per frame: a rasteriser such as llvmpipe runs
// on several threads, so its wall time alone hides what it costs.
// Route 0, instructions a frame (callgrind on the Release build, the AVX2 copies): 197 M became
// 108 M once the software device summed its blurs, quads and meter combine eight lanes a step and
// images on whole device pixels were blended straight onto them; processor time a frame on one
// core at load 27 to 44, alternating: 26.3-27.6 ms became 17.7-18.9 ms. Left: rasterising the
// quads (19 M), the meter's three glows under a sigma of 4, summed tap by tap (16 M), the hit
// line's wide glows (16 M), the particles (15 M) and clearing the dirtied area (12 M). On
// llvmpipe route 2 takes about 1.2 s of processor time a frame.
// Then, counted with glibc's string copies kept off `rep` (GLIBC_TUNABLES
// glibc.cpu.x86_rep_stosb_threshold and _movsb_threshold set high, as callgrind counts every
// step of a `rep`): the meter repainted unchanged keeps its render (meter 54.8 M became 1.6 M,
// the frame 105 M became 50 M; processor time 15.5-16.6 ms became 7.1-8.6 ms at load 23 to 26,
// alternating); the meter moving every frame went from 106 M to 91 M (meter 55.7 M to 42.0 M:
// its quads sample once per row or once per quad, and its narrow blurs copy the sums of rows
// that repeat the row above), 14.9-16.4 ms to 10.1-14.4 ms. Left with the meter moving: the
// meter (42 M; its narrow glows summed down the columns are 9 M of it), the hit line (35 M:
// thousands of one-pixel quads, and its wide glows at a half and a quarter of the
// resolution), the two renders' combines (10 M between them), clearing the dirtied area
// (7.7 M) and the particles (6 M).
// Rows the glows' blurs have already summed, copied rather than summed again (the narrow
// Gaussian's vertical pass copies from the row above every block of columns whose sums its taps
// reach are unchanged; the box blur's horizontal pass copies a row that repeats the one above
// byte for byte), below the bars' tops: the moving frame 90.7 M became 82.4 M (meter 40.8 M to
// 32.3 M), the still frame 50.3 M and 50.5 M. Left with the meter moving: the hit line (35 M:
// its two wide glows 13.5 M, its 17 000 one-pixel quads about 9 M, its combine about 6 M, its
// narrow glow 3 M), the meter (32 M: the box blur of its widest glow about 13 M, its two narrow
// glows about 8 M, its combine about 6 M, its quads 4 M), clearing the dirtied area (7.7 M, the
// renderer's solid fill over the particles' tiles) and the particles (7.8 M).
#include "MeterScene.h"
#include "ParticleRig.h"
#include "look/fx/GlDevice.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/SoftwareTarget.h"

#include <sys/resource.h>

namespace
{
enum Route
{
    cpuParticles,
    softwareDevice,
    openGl
};

GpuFx::Switchboard& deviceBoard (Route route)
{
    const auto on = [] (const char* name)
    { return juce::String (name) == "TONARIUM_GPUFX" ? juce::String ("1") : juce::String(); };
    static GpuFx::Switchboard software (on, []() -> std::unique_ptr<GpuFx::Device>
                                        { return std::make_unique<SoftwareDevice>(); });
    static GpuFx::Switchboard gl (on, []() -> std::unique_ptr<GpuFx::Device>
                                  { return std::make_unique<GlDevice>(); });
    return route == openGl ? gl : software;
}

double processCpuUs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

/** The frame's meter: rendered through the device and drawn into the frame at its corner. */
struct GlowingMeter
{
    explicit GlowingMeter (GpuFx::Switchboard& board)
        : renderer (board)
    {
        MeterScene::buildScene (scene);
    }

    void paint (juce::Image& target)
    {
        if (moving)
            MeterScene::buildScene (scene, phase += 0.05f);
        const auto image = renderer.render (MeterScene::kWidth, MeterScene::kHeight, scene.picture, scene.emitters, &glow);
        // Drawn as the analysers draw a rendered meter on whole pixels.
        juce::Graphics g (target);
        SoftwareTarget::drawOnDevicePixels (g, image, { 40, 40 }, 1.0f);
    }

    MeterScene::Scene scene;
    bool moving = false; // new levels every frame, as a meter shows while music plays
    float phase = 0.0f;
    GpuFx::MeterRenderer renderer;
    GpuFx::LayerGlow glow = MeterScene::barGlow();
};
} // namespace

static void BM_EffectsFrame (benchmark::State& state)
{
    const auto route = (Route) state.range (0);
    auto& board = deviceBoard (route);
    if (! board.isAvailable())
    {
        state.SkipWithError ("no device on this route (no OpenGL ES 3 context?)");
        return;
    }
    const auto particlesOnDevice = route != cpuParticles;
    StressRig particles (particlesOnDevice ? &board : nullptr);
    // On the CPU route the hit line lives on a layer of its own that reaches the device.
    StressRig deviceLines (&board);
    auto& lines = particlesOnDevice ? particles : deviceLines;
    lines.holdChordOnHitLine();
    GlowingMeter meter (board);
    meter.moving = state.range (1) != 0;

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
    const auto cpuStart = processCpuUs();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        frameUs.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (particles.target.getPixelAt (960, 540));
    }
    state.counters["cpu_us_per_frame"] = (processCpuUs() - cpuStart) / (double) frameUs.size();
    std::sort (frameUs.begin(), frameUs.end());
    state.counters["median_us"] = frameUs[frameUs.size() / 2];
    state.counters["p95_us"] = frameUs[std::min (frameUs.size() - 1, frameUs.size() * 95 / 100)];
    state.counters["particles"] = particles.layer.particleCount();
    state.counters["failed"] = board.hasFailed() ? 1 : 0;
    const char* const labels[] { "particles on the CPU; budget 16.7 ms",
                                 "particles on the software device; budget 16.7 ms",
                                 "everything on OpenGL, read-backs included; budget 16.7 ms" };
    state.SetLabel (std::string (labels[route]) + (meter.moving ? ", the meter moving" : ", the meter still"));
}

// The second argument moves the meter every frame; still, it is repainted unchanged under the
// particles and its render is kept.
BENCHMARK (BM_EffectsFrame)
    ->Args ({ cpuParticles, 0 })
    ->Args ({ cpuParticles, 1 })
    ->Args ({ softwareDevice, 0 })
    ->Args ({ softwareDevice, 1 })
    ->Args ({ openGl, 0 })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (2.0);
