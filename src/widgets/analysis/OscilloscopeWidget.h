#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/Halo.h"
#include "widgets/analysis/BandSplit.h"
#include "widgets/analysis/MeterCompare.h"
#include "widgets/analysis/PictureInputs.h"
#include "widgets/analysis/SilenceRest.h"

#include <vector>

class AudioTap;

/** The trace of the newest output samples (mid of left and right) across the widget, optionally
    triggered on a rising zero crossing so that periodic sounds stand still. Drawn in the accent,
    in a colour map graded from the centre line out, or in multi-band colour (lows red, mids
    green, highs blue per sample); on the device through the meter renderer when effects are
    active, else on the CPU, with a glow.

    The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class OscilloscopeWidget final : public VizWidget
{
public:
    static constexpr int kMinWindow = 64;    // frames shown at least
    static constexpr int kMaxWindow = 16384; // frames shown at most: twice this fits the tap

    /** Colour settings: 0 accent, 1 multi-band, 2 to 6 the maps Magma … Neon (map index − 1). */
    static constexpr int kAccent = 0;
    static constexpr int kMultiBand = 1;

    explicit OscilloscopeWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global());
    ~OscilloscopeWidget() override;

    static WidgetType widgetType();

    /** The window in frames for a width in ms at a rate: round (ms × rate / 1000), limited to
        64..16384 before it becomes an int. */
    static int windowFrames (double timeMs, double sampleRate);

    float timeMs = 20.0f;
    bool trigger = true;
    int colorMode = kAccent;
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back

    /** The samples a paint shows: `count` of the mid buffer from `start`. */
    struct Shown
    {
        int start = 0;
        int count = 0;
    };

    /** From the newest window back to the most recent rising zero crossing (at most one window
        back) when the trigger is on and there is one; the newest window otherwise. */
    Shown shown() const;

    int window() const noexcept { return windowSize; }
    const std::vector<float>& midSamples() const noexcept { return mid; }
    /** One ARGB per mid sample in multi-band mode; stale or empty otherwise. */
    const std::vector<juce::uint32>& sampleColours() const noexcept { return colours; }
    const BandSplit& bands() const noexcept { return split; }

    /** Reads 2 × window frames, recolours them in multi-band mode and repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    /** The window choices in ms, as the editor lists them. */
    static constexpr int kWindowChoicesMs[] { 5, 10, 20, 50, 100 };

private:
    struct Geometry;

    Geometry geometry() const;
    bool multiBandReady() const noexcept;
    juce::Colour columnColour (float centreY, float scale, int column, const Geometry& geo) const;
    /** The trace's extent in each device column at `scale`: `columnMin` .. `columnMax`. */
    void traceColumns (const Geometry& geo, float scale);
    /** The trace's spans in device pixels at `scale`, a column each: the body and, with
        `withGlow`, the glow's. */
    void traceSpans (const Geometry& geo, float scale, juce::Colour accent, bool withGlow);
    /** The stroked trace as a span a column of pixels at `scale`, for its worked-out glow. */
    void traceGlowColumns (const Geometry& geo, float scale);
    void paintDevice (juce::Graphics& g, const Geometry& geo, juce::Colour accent);
    void paintCpu (juce::Graphics& g, const Geometry& geo, juce::Colour accent);
    /** Strokes `trace`, built by paintCpu, through `g` in the fill it holds. */
    void strokeTrace (juce::Graphics& g, const Geometry& geo);

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    // The element the layout last gave: what this widget does not read (a stand-in's era kept
    // every attribute) is saved back where it stood.
    std::unique_ptr<juce::XmlElement> fromLayout;
    MeterCompare& compare;

    int windowSize = 0;
    BandSplit split;
    std::vector<juce::uint32> colours;
    std::vector<float> left, right, mid;
    PictureInputs painted; // what the last repaint showed
    SilenceRest silenceRest;

    bool forceCpu = false;
    Bloom::Halo halo { Bloom::Profile::Bar };
    GpuFx::MeterRenderer renderer;
    std::vector<GpuFx::Span> bodySpans, glowSpans;
    std::vector<juce::Point<float>> points; // the trace's points, on the device for its columns
    std::vector<float> columnMin, columnMax;
    std::vector<ColumnGlow::Column> glowColumns;
    juce::Path trace, band; // the whole trace and the piece of it one band of columns strokes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeWidget)
};
