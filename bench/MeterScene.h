#pragma once

#include "look/WidgetPaint.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareDevice.h"
#include "look/glow/Bloom.h"

#include <cmath>
#include <vector>

/** The meter benches' scene: a 600x300 meter of 150 bars with a smoothed trace, and the bar
    glow it wears, drawn on a switchboard of our software device. */
namespace MeterScene
{
inline constexpr int kWidth = 600, kHeight = 300, kBars = 150;

inline GpuFx::Switchboard& softwareBoard()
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

/** `phase` shifts the bars' wave along the meter: a new phase is a meter that moved. */
inline void buildScene (Scene& scene, float phase = 0.0f)
{
    scene.picture.clear();
    scene.emitters.clear();
    scene.points.clear();
    const auto barW = (float) kWidth / (float) kBars;
    for (int i = 0; i < kBars; ++i)
    {
        const auto level = 0.5f + 0.45f * std::sin ((float) i * 0.21f + phase);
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

inline GpuFx::LayerGlow barGlow()
{
    WidgetPaint::Scope scope (true, 1.0f, AccentPaint {});
    return Bloom::layerGlow (Bloom::Profile::Bar, 30.0f, 1.0f, 1.0f, 12);
}
} // namespace MeterScene
