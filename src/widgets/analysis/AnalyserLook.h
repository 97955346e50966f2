#pragma once

#include "look/fx/LayerGlow.h"
#include "look/fx/PassRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace GpuFx
{
class MeterRenderer;
class Switchboard;
} // namespace GpuFx

/** What the analysers share when they paint: the theme colours they read, the backdrop panel,
    the mapping of the application's meter colour map and the device path's last steps.
    [[ message_thread ]]
*/
namespace AnalyserLook
{
/** The theme colours an analyser paints with, read once per paint. */
struct Colours
{
    juce::Colour panel;   // the background panel, alpha already 0x59
    juce::Colour guide;   // guide lines
    juce::Colour accent;  // the effective accent (the widget's own inside its paint scope)
    juce::Colour capture; // the backdrop of a comparison capture
    juce::Colour well;    // the meters' bar backgrounds (the deepest background)
    juce::Colour text;    // readings and peak lines
    juce::Colour label;   // labels under and beside bars
    juce::Colour scale;   // scale marks at the ends of a bar
    juce::Colour chip;    // behind a label over a plot: the panel as it shows on the background, opaque
    juce::Colour danger;  // the clip indicator
    bool light = false;   // the light theme is on
};

/** The colours for a component painted now, from the theme of the look context it is shown in
    and the accent of its paint scope. The one place analysers read the theme. */
Colours coloursFor (const juce::Component& component);

/** A colour setting for the application's meter colour map m (0 accent ramp, 1 Magma …): 0 for
    m ≤ 0, else m + 1, as value 1 is the multi-band colouring in these widgets. */
int bandedColourMode (int mapIndex) noexcept;

/** The background panel: the bounds as a rounded rectangle of corner 4 in the panel colour. */
void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const Colours& colours);

/** The graphics context's physical pixel scale, at least 1. */
float pixelScale (juce::Graphics& g);

/** How the device path's glow layers are made: their size, strength and the pixels of fade at
    the picture's border. */
struct DeviceGlow
{
    float size = 0.0f;
    float strength = 1.0f;
    int feather = 0;
};

/** What the device path's picture is made of: the spans (glow layers as `glow` says, at
    `scale`) over the bounds, and the name a failure is reported by. */
struct SpanPicture
{
    juce::Rectangle<int> bounds;
    float scale = 1.0f;
    const std::vector<GpuFx::Span>& body;
    const std::vector<GpuFx::Span>& glowSpans;
    DeviceGlow glow;
    const char* failureName;
};

/** The device path's picture, rendered into `rendered` in device pixels; an invalid image for a
    target under one physical pixel. False when the renderer gave no image: the failure is
    reported once through the board and the caller paints on the CPU. */
bool renderSpans (GpuFx::Switchboard& board, GpuFx::MeterRenderer& renderer, const SpanPicture& picture, juce::Image& rendered);

/** Draws what `renderSpans` gave over the bounds, scaled down by `scale`; nothing for an
    invalid image. */
void drawRendered (juce::Graphics& g, const juce::Image& rendered, juce::Rectangle<int> bounds, float scale);

/** The device path's end: `renderSpans`, then `drawRendered` when it succeeded; false when the
    device failed and the caller paints on the CPU. */
bool presentSpans (juce::Graphics& g, GpuFx::Switchboard& board, GpuFx::MeterRenderer& renderer, const SpanPicture& picture);

/** Appends a filled rectangle x0..x1 by y0..y1 (device pixels) as whole pixel columns: a
    rectangle within one column is that column with its alpha scaled by the covered width;
    otherwise partial columns at a left or right edge that is not whole, alpha scaled by their
    coverage, around one span of the whole columns. Nothing when either extent is empty. */
void fillAcross (std::vector<GpuFx::Span>& spans, float x0, float x1, float y0, float y1, juce::Colour colour);

/** The CPU's drawing of spans (device pixels at `scale`) into g, pixel for pixel as the device
    draws them: plain-coloured rectangles, which allocate nothing. */
void fillSpans (juce::Graphics& g, const std::vector<GpuFx::Span>& spans, float scale);

/** The device path is taken: not forced onto the CPU, effects active and meters supported. */
bool deviceDraws (GpuFx::Switchboard& board, bool forceCpu);
} // namespace AnalyserLook
