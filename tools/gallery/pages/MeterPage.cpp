// A meter drawn by the meter renderer on our software device, whatever TONARIUM_GPUFX says:
// level bars, a smoothed trace and flat peak lines as spans, with the bars' glow on (left) and
// the picture alone (right).

#include "GalleryPage.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareDevice.h"
#include "look/glow/Bloom.h"

#include <cmath>

namespace
{
// Draws one synthetic meter twice, with and without glow, through a software rendering device.
// levelOf and colourOf give each bar its height and colour, buildScene turns them into two lists
// of spans, and paint hands both lists to the renderer, which returns an image for each panel. The
// scene is computed from constants and the theme alone, so each paint builds it anew and keeps
// nothing between calls.
constexpr int kPanelW = 300, kPanelH = 220, kPanelGap = 24;
constexpr int kBars = 24;
constexpr float kBarGap = 3.0f, kPeakWidth = 2.0f, kTraceWidth = 2.0f, kGlowSize = 30.0f;

/** A level 0..1 per bar, shaped like a music frequency view: strong lows, a hump, quiet highs. */
float levelOf (int bar)
{
    // Runs from 0 at the first bar to exactly 1 at the last, hence kBars - 1.
    const auto t = (float) bar / (float) (kBars - 1);
    // Bar 0 gives 0.72 and bar 23 gives 0.72 - 0.5 + 0.006 = 0.226. Bar 4, on the hump, would
    // reach about 0.84 and is cut to 0.8, which leaves room above it for the peak and the trace.
    return juce::jlimit (0.04f, 0.8f, 0.72f - 0.5f * t + 0.25f * std::sin (t * 9.0f) * (1.0f - t) + 0.003f * (float) (bar % 3));
}

// The hue is 0.33 at level 0 and would be 0 at level 1. Since levelOf stops at 0.8, the warmest
// bar here has hue 0.066, an orange.
juce::Colour colourOf (float level)
{
    // Green through yellow to red as the level climbs.
    return juce::Colour::fromHSV (0.33f * (1.0f - level), 0.8f, 0.95f, 1.0f);
}

struct MeterScene
{
    // What is seen, and what gives off glow. Bars and trace go into both lists, the held peaks
    // only into picture, so they stay without a halo.
    std::vector<GpuFx::Span> picture, emitters;
};

MeterScene buildScene (int width, int height, const Theme& theme)
{
    MeterScene scene;
    // One gap before each bar and one after the last: at width 300 that is 25 gaps of 3, which
    // leaves 225 / 24 = 9.375 per bar.
    const auto barW = ((float) width - kBarGap * (float) (kBars + 1)) / (float) kBars;
    std::vector<juce::Point<float>> tops;
    for (int i = 0; i < kBars; ++i)
    {
        const auto level = levelOf (i);
        const auto x0 = kBarGap + (float) i * (barW + kBarGap);
        // y grows downwards, so a level of 0.72 in a height of 220 puts the top at 61.6.
        const auto top = (float) height * (1.0f - level);
        const auto colour = colourOf (level);
        MeterSpans::column (scene.picture, x0, x0 + barW, top, (float) height, colour.withAlpha (0.85f));
        // The emitter has full alpha, while the visible bar is slightly see-through.
        MeterSpans::column (scene.emitters, x0, x0 + barW, top, (float) height, colour);

        // The held peak a little above the bar.
        const auto peak = juce::jmax (kPeakWidth, top - 10.0f - 6.0f * (float) (i % 4));
        // The same y at both ends makes the stroke flat. The peaks stand 10 to 28 above their bars
        // in a cycle of four, and the clamp keeps them from leaving the picture at the top.
        MeterSpans::strokeColumn (scene.picture, x0, x0 + barW, peak, peak, kPeakWidth, juce::Colour (theme.textPrimary).withAlpha (0.9f));
        tops.push_back ({ x0 + barW / 2.0f, top - 22.0f });
    }

    // A smoothed trace through the bar tops, one stroked piece per pixel column.
    std::vector<float> heights;
    // The loop below reads heights[x + 1] up to x = width - 1, so the curve must supply width + 1
    // samples, 301 for this panel.
    MeterSpans::sampleSmoothCurve (tops, 0.0f, width, heights);
    const auto trace = juce::Colour (theme.accent);
    for (int x = 0; x < width; ++x)
    {
        // Each piece ends at the height where the next one begins, which keeps the trace unbroken
        // on steep stretches.
        MeterSpans::strokeColumn (scene.picture, (float) x, (float) x + 1.0f, heights[(size_t) x], heights[(size_t) x + 1], kTraceWidth, trace);
        MeterSpans::strokeColumn (scene.emitters, (float) x, (float) x + 1.0f, heights[(size_t) x], heights[(size_t) x + 1], kTraceWidth, trace);
    }
    return scene;
}

class MeterPage final : public juce::Component
{
public:
    // The first function answers "1" whatever name it is asked for, so the user's own setting
    // plays no part. The second supplies the software device.
    MeterPage()
        : board ([] (const char*)
                 { return juce::String ("1"); },
                 []() -> std::unique_ptr<GpuFx::Device>
                 { return std::make_unique<SoftwareDevice>(); })
        , renderer (board)
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = LookContext::of (*this).theme();
        g.fillAll (juce::Colour (theme.bgBase));
        const auto scene = buildScene (kPanelW, kPanelH, LookContext::of (*this).theme());
        for (bool glow : { true, false })
        {
            const auto x = kMargin + (glow ? 0 : kPanelW + kPanelGap);
            g.setColour (juce::Colour (theme.textSecondary));
            g.setFont (HarmoFonts::sans ({}, 12.0f, 500));
            g.drawText (glow ? "software device: bars, peaks, trace, glow" : "software device: the picture alone", x, kMargin, kPanelW, kLabelH - 4, juce::Justification::centredLeft);

            const juce::Rectangle<int> panel (x, kMargin + kLabelH, kPanelW, kPanelH);
            g.setColour (juce::Colour (theme.bgSurface));
            g.fillRect (panel);

            WidgetPaint::Scope scope (glow, 1.0f, theme.accentPaint);
            const auto layers = Bloom::layerGlow (Bloom::Profile::Bar, kGlowSize, 1.0f, 1.0f, 12);
            // A failure is written into the panel itself, and continue still gives the other panel
            // its turn.
            if (! board.metersSupported())
            {
                g.setColour (juce::Colour (theme.danger));
                g.drawText ("the software device is not ready", panel, juce::Justification::centred);
                continue;
            }
            // The emitters are passed both times; a null layer pointer is what asks for the
            // picture without glow.
            const auto image = renderer.render (kPanelW, kPanelH, scene.picture, scene.emitters, glow ? &layers : nullptr);
            if (image.isNull())
            {
                g.setColour (juce::Colour (theme.danger));
                g.drawText ("the meter renderer failed", panel, juce::Justification::centred);
                continue;
            }
            g.drawImageAt (image, panel.getX(), panel.getY());
        }
    }

private:
    // Must stay above renderer, which is constructed from it.
    GpuFx::Switchboard board;
    GpuFx::MeterRenderer renderer;
};
} // namespace

GalleryPage meterPage()
{
    return { "meter-software-device", 2 * kMargin + 2 * kPanelW + kPanelGap, 2 * kMargin + kLabelH + kPanelH, []
             { return std::make_unique<MeterPage>(); } };
}
