/*
 * Shared drawing for the analyser widgets: theme colours, the panel behind them, and pictures made
 * of spans. A caller asks deviceDraws() whether the GPU path is open; presentSpans() then renders
 * the spans to an image and draws it. fillSpans() paints spans with plain Graphics calls under the
 * same pixel rule. Spans are in physical pixels, while picture bounds and the Graphics context are
 * in logical ones, so scale converts between them.
 */
#include "widgets/analysis/AnalyserLook.h"

#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/SoftwareTarget.h"
#include "look/glow/Bloom.h"

namespace AnalyserLook
{
namespace
{
    // 89 of 255, about 35 per cent. The chip colour uses the same alpha over bgBase, so it matches
    // the panel as seen on that background.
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
             .well = juce::Colour (theme.bgDeepest),
             .text = juce::Colour (theme.textPrimary),
             .label = juce::Colour (theme.textSecondary),
             .scale = juce::Colour (theme.textTertiary),
             .chip = juce::Colour (theme.bgBase).overlaidWith (juce::Colour (theme.bgElevated).withAlpha (kPanelAlpha)),
             .danger = juce::Colour (theme.danger),
             .light = theme.mode == Theme::Mode::light };
}

// Both -1 (none chosen) and 0 give mode 0. Higher indices move up by one, 1 to 2 and 2 to 3, so
// mode 1 is never returned.
int bandedColourMode (int mapIndex) noexcept
{
    return mapIndex <= 0 ? 0 : mapIndex + 1;
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Colours& colours)
{
    g.setColour (colours.panel);
    // The renderer blends a translucent fill one pixel at a time, about 1 ms over the panel at
    // pixel scale 2. Between the corners the panel covers whole rows, which are blended here in
    // four-pixel steps to the same bits; the corner rows stay the renderer's, antialiased.
    const auto whole = bounds.toNearestInt();
    const auto cornerRows = (int) std::ceil (kPanelCorner);
    const auto middle = whole.withTrimmedTop (cornerRows).withTrimmedBottom (cornerRows);
    // Only a panel on whole logical pixels qualifies, as fractional edges need antialiasing. With
    // 4 corner rows at each end, a panel 100 high leaves a middle of 92, and one of 8 or less
    // leaves none.
    const auto target = whole.toFloat() == bounds && ! middle.isEmpty() ? SoftwareTarget::of (g) : std::nullopt;
    const auto device = target ? target->deviceArea (middle) : std::nullopt;
    if (! device || ! target->reachKeptWithout (*device))
    {
        g.fillRoundedRectangle (bounds, kPanelCorner);
        return;
    }
    target->fillArea (*device, colours.panel);
    const juce::Graphics::ScopedSaveState saved (g);
    // The colour is translucent, so the middle must be clipped out or it would be blended twice
    // and come out denser.
    g.excludeClipRegion (middle);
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

// False means the render failed and the board was told. True with an invalid image means the area
// was too small to draw; drawRendered() skips such an image.
bool renderSpans (GpuFx::Switchboard& board, GpuFx::MeterRenderer& renderer, const SpanPicture& picture, juce::Image& rendered)
{
    // Cleared first, so that the early return cannot leave an earlier picture in it.
    rendered = {};
    const auto pw = juce::roundToInt ((float) picture.bounds.getWidth() * picture.scale);
    const auto ph = juce::roundToInt ((float) picture.bounds.getHeight() * picture.scale);
    if (pw < 1 || ph < 1)
        return true; // under one physical pixel: nothing to draw, and nothing failed
    const auto& glow = picture.glow;
    const auto layers = Bloom::layerGlow (Bloom::Profile::Bar, glow.size, picture.scale, glow.strength, glow.feather);
    rendered = renderer.render (pw, ph, picture.body, picture.glowSpans, &layers);
    if (! rendered.isValid())
    {
        board.reportFailure (picture.failureName);
        return false;
    }
    return true;
}

void drawRendered (juce::Graphics& g, const juce::Image& rendered, juce::Rectangle<int> bounds, float scale)
{
    if (! rendered.isValid())
        return;
    juce::Graphics::ScopedSaveState saved (g);
    // Images are drawn with the context's current opacity, so a translucent colour set earlier
    // would fade the picture.
    g.setOpacity (1.0f);
    // On whole device pixels laid straight onto them, to the renderer's bits.
    if (scale == std::floor (scale))
        SoftwareTarget::drawOnDevicePixels (g, rendered, bounds.getPosition() * (int) scale, scale);
    else
        g.drawImageTransformed (rendered, juce::AffineTransform::scale (1.0f / scale).translated ((float) bounds.getX(), (float) bounds.getY()));
}

// On false nothing has been drawn, so the caller can still paint the picture another way.
bool presentSpans (juce::Graphics& g, GpuFx::Switchboard& board, GpuFx::MeterRenderer& renderer, const SpanPicture& picture)
{
    juce::Image rendered;
    if (! renderSpans (board, renderer, picture, rendered))
        return false;
    drawRendered (g, rendered, picture.bounds, picture.scale);
    return true;
}

void fillSpans (juce::Graphics& g, const std::vector<GpuFx::Span>& spans, float scale)
{
    // As the device rasterises them: a device pixel is in a span when its centre is, and a soft
    // edge's alpha is its ramp at that centre; whole device pixels, so nothing is antialiased twice.
    const auto toLogical = 1.0f / scale;
    // Pixel n has its centre at n + 0.5. Edges 2.6 and 5.5 give 3 and 5, so pixels 3 and 4 are
    // filled. Spans that share an edge neither overlap nor leave a gap.
    auto firstCentreFrom = [] (float edge)
    { return (int) std::ceil (edge - 0.5f); };
    for (const auto& span : spans)
    {
        const int left = firstCentreFrom (span.x0), right = firstCentreFrom (span.x1);
        const int top = firstCentreFrom (span.y0), bottom = firstCentreFrom (span.y1);
        // A span that covers no centre draws nothing, such as 2.6 to 3.4, where both edges give 3.
        if (left >= right || top >= bottom)
            continue;
        const auto x = (float) left * toLogical, w = (float) (right - left) * toLogical;
        if (span.edge == 0)
        {
            g.setColour (span.colour);
            g.fillRect (juce::Rectangle<float> (x, (float) top * toLogical, w, (float) (bottom - top) * toLogical));
            continue;
        }
        const auto height = span.y1 - span.y0;
        for (int row = top; row < bottom; ++row)
        {
            // For y0 = 0 and y1 = 4 the rows get 0.125, 0.375, 0.625 and 0.875; edge 1 grows
            // downwards, other soft edges fade. The height is above zero, since at least one row
            // centre lies inside.
            const auto t = juce::jlimit (0.0f, 1.0f, ((float) row + 0.5f - span.y0) / height);
            g.setColour (MeterSpans::scaledAlpha (span.colour, span.edge == 1 ? t : 1.0f - t));
            g.fillRect (juce::Rectangle<float> (x, (float) row * toLogical, w, toLogical));
        }
    }
}

// Gives partly covered columns an alpha in proportion. From 2.25 to 5.5, column 2 gets 0.75,
// columns 3 and 4 the full colour and column 5 gets 0.5.
void fillAcross (std::vector<GpuFx::Span>& spans, float x0, float x1, float y0, float y1, juce::Colour colour)
{
    // Written as negations so that a NaN edge returns here too.
    if (! (x1 > x0) || ! (y1 > y0))
        return;
    // The range lies in one column, possibly ending on its right border: 2.25 to 2.75 gives column
    // 2 half the alpha, 2.25 to 3 gives it 0.75.
    if (std::floor (x0) == std::floor (x1) || (x1 == std::floor (x0) + 1.0f))
    {
        const auto left = std::floor (x0);
        MeterSpans::column (spans, left, left + 1.0f, y0, y1, MeterSpans::scaledAlpha (colour, x1 - x0));
        return;
    }
    const auto wholeFrom = std::ceil (x0), wholeTo = std::floor (x1);
    if (wholeFrom > x0)
        MeterSpans::column (spans, wholeFrom - 1.0f, wholeFrom, y0, y1, MeterSpans::scaledAlpha (colour, wholeFrom - x0));
    MeterSpans::column (spans, wholeFrom, wholeTo, y0, y1, colour);
    if (x1 > wholeTo)
        MeterSpans::column (spans, wholeTo, wholeTo + 1.0f, y0, y1, MeterSpans::scaledAlpha (colour, x1 - wholeTo));
}
} // namespace AnalyserLook
