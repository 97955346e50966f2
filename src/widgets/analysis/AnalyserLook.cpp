#include "widgets/analysis/AnalyserLook.h"

#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/Bloom.h"

namespace AnalyserLook
{
namespace
{
    constexpr juce::uint8 kPanelAlpha = 0x59;
    constexpr float kPanelCorner = 4.0f;
} // namespace

Colours coloursFor (const juce::Component& component)
{
    const auto& theme = LookContext::of (component).theme();
    return { .panel = juce::Colour (theme.bgElevated).withAlpha (kPanelAlpha),
             .guide = juce::Colour (theme.border),
             .accent = juce::Colour (WidgetPaint::accent().representative()),
             .capture = juce::Colour (theme.bgBase),
             .light = theme.mode == Theme::Mode::light };
}

int bandedColourMode (int mapIndex) noexcept
{
    return mapIndex <= 0 ? 0 : mapIndex + 1;
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Colours& colours)
{
    g.setColour (colours.panel);
    g.fillRoundedRectangle (bounds, kPanelCorner);
}

float pixelScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

bool deviceDraws (GpuFx::Switchboard& board, bool forceCpu)
{
    return ! forceCpu && board.active() && WidgetPaint::gpuEffects() && board.metersSupported();
}

bool presentSpans (juce::Graphics& g,
                   GpuFx::Switchboard& board,
                   GpuFx::MeterRenderer& renderer,
                   juce::Rectangle<int> bounds,
                   float scale,
                   const std::vector<GpuFx::Span>& body,
                   const std::vector<GpuFx::Span>& glow,
                   float glowSize,
                   const char* failureName)
{
    const auto pw = juce::roundToInt ((float) bounds.getWidth() * scale);
    const auto ph = juce::roundToInt ((float) bounds.getHeight() * scale);
    if (pw < 1 || ph < 1)
        return true; // under one physical pixel: nothing to draw, and nothing failed
    const auto layers = Bloom::layerGlow (Bloom::Profile::Bar, glowSize, scale, 1.0f, 0);
    const auto image = renderer.render (pw, ph, body, glow, &layers);
    if (! image.isValid())
    {
        board.reportFailure (failureName);
        return false;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated ((float) bounds.getX(), (float) bounds.getY()));
    return true;
}
} // namespace AnalyserLook
