#pragma once

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "canvas/WidgetType.h"
#include "look/fx/GpuFx.h"
#include "look/fx/MeterRenderer.h"
#include "look/glow/CurveGlow.h"
#include "widgets/analysis/HighlightMap.h"
#include "widgets/analysis/MeterCompare.h"
#include "widgets/analysis/PeakReadout.h"
#include "widgets/analysis/PictureInputs.h"
#include "widgets/analysis/SpectrumAnalyzer.h"

#include <functional>
#include <optional>
#include <vector>

class AudioTap;

/** The clocks the spectrum widget reads: the high-resolution millisecond time between its
    ticks, and the 32-bit millisecond counter of its highlight. Tests give their own. */
struct SpectrumClocks
{
    std::function<double()> highResolutionMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };
    std::function<juce::uint32()> milliseconds = []
    { return juce::Time::getMillisecondCounter(); };
};

/** The magnitude spectrum of the newest output (mid of left and right), once per frame: a
    smooth filled curve, colour bars or both, with a peak-hold ghost, frequency and level guides,
    the loudest note's readout and an optional highlight of loud or newly prominent frequencies.
    Drawn on the device through the meter renderer when effects are active, else on the CPU; both
    place the same points and colours.

    Its two clocks (the tick interval's and the highlight's) come from outside, so tests drive
    time. The tap, the switchboard and the comparison dump outlive the widget. [[ message_thread ]]
*/
class SpectrumWidget final : public VizWidget
{
public:
    /** The largest side, in device pixels, drawn through the kept frame images; a larger
        widget (a damaged layout can ask for any size) is drawn directly, as at other scales. */
    static constexpr int kMaxFrameSide = 8192;

    using Clocks = SpectrumClocks;

    enum Shape
    {
        bars = 0,
        curve = 1,
        both = 2
    };

    enum Scale
    {
        logScale = 0,
        melScale = 1,
        linearScale = 2
    };

    static constexpr int kAutoWidePx = 451; // from this width the automatic size is 4096
    static constexpr int kAutoNarrowOrder = 11;
    static constexpr int kAutoWideOrder = 12;
    static constexpr int kEditorOrders[] { 10, 11, 12, 13 }; // "1024" … "8192"

    explicit SpectrumWidget (const AudioTap& tap, GpuFx::Switchboard& board = GpuFx::global(), MeterCompare& compare = MeterCompare::global(), Clocks clocks = {});
    ~SpectrumWidget() override;

    static WidgetType widgetType();

    /** Picks the automatic order, reads the newest N frames, analyses them over the time since
        the previous tick, updates the highlight and repaints. */
    void audioTick() override;
    void paint (juce::Graphics& g) override;
    /** Prepares the frame's images for the new size, so that the first frame does not pay for them. */
    void resized() override;
    /** The loudest partial's note and frequency at the top right of the inner area. */
    void paintNote (juce::Graphics& g, juce::Rectangle<float> inner, double sampleRate);
    /** What the note readout shows after the last tick: empty while it is off or no peak is clear. */
    juce::String noteReadout() const;
    /** The "FFT size" editor's choice: 0 "Auto", else the size of kEditorOrders[item - 1]. */
    void chooseFftSize (int item);
    void setColorTheme (int mapIndex) override;
    void writeSettings (juce::XmlElement& element) const override;
    void readSettings (const juce::XmlElement& element) override;
    std::unique_ptr<juce::Component> createSettingsEditor (std::function<void()> onChanged) override;

    /** The "Highlight" choice and its "Amount" slider, greyed while the highlight is off. */
    static void addHighlightRows (SettingsStack& stack, HighlightMap& map, juce::Component& owner, const std::function<void()>& onChanged);

    const SpectrumAnalyzer& spectrum() const noexcept { return analyser; }
    SpectrumAnalyzer& spectrum() noexcept { return analyser; }
    /** The note readout's analysis of the newest samples. */
    const PeakReadout& spectrumReadout() const;

    bool autoFFT = true;
    /** The size stored as "fftOrder": the last one chosen or read. The automatic size follows
        the width, which full screen or another window size changes, so it is never stored. */
    int chosenOrder = kAutoNarrowOrder;
    int scale = logScale;
    int spectrumShape = curve;
    bool showNote = true;
    bool spectrumPeakHold = true;
    float spectrumSlope = 0.0f; // dB per octave around 1 kHz
    int colorMap = 1;           // 0 the accent, 1..5 the colour maps Magma … Neon
    BackdropOptions backdrop;
    bool backdropCarried = false; // the layout read held the backdrop switches: they are written back
    HighlightMap highlight;

    /** One curve point per pixel column at most, with its peak and highlight value, in widget
        coordinates; rebuilt by every paint. */
    struct Plot
    {
        std::vector<juce::Point<float>> curve, peaks;
        std::vector<float> values;
    };
    const Plot& plotted() const noexcept { return plot; }

private:
    struct Frame;

    Frame frameFor (double sampleRate) const;
    void rebuildBinTables (const Frame& frame);
    void buildPlot (const Frame& frame);
    void buildColourTable (int count);
    juce::Colour columnColour (int column, int count, juce::Colour accent) const;
    /** The highlight value at x, interpolated between the plotted points; `pair` carries the
        search from one column to the next. */
    float valueAt (float x, size_t& pair) const;
    /** Builds the frame's plot; false when there is no curve to draw. */
    bool plotFrame (Frame& frame);
    /** The panel and the guide lines. */
    void paintBackdrop (juce::Graphics& g, const Frame& frame);
    /** The frequency guide labels, drawn last, over everything the spectrum drew. A label with
        the plotted spectrum under it sits on a chip of the panel's colour, so it reads there as
        it does on the empty panel. */
    void paintGuideLabels (juce::Graphics& g, const Frame& frame, bool overPlot);
    /** Where a label's chip goes for a guide at x (label at x + 2, its baseline on the inner
        bottom). */
    static juce::Rectangle<float> labelChip (const Frame& frame, float x, float textWidth);
    /** Whether the plotted spectrum rises above the bottom anywhere between two x. */
    bool plotRisesBetween (const Frame& frame, float x0, float x1) const;
    /** Where a frequency guide stands, or nothing at or above the Nyquist frequency. */
    std::optional<float> guideX (const Frame& frame, size_t guide) const;
    /** The CPU frame at a whole pixel scale `s`: composed in an image of device pixels over a
        copy of the kept backdrop, the curve laid into it column by column, and the whole
        blended onto `g` once. False, drawing nothing, when the widget is too large for the
        kept images. */
    bool paintComposed (juce::Graphics& g, const Frame& frame, float s);
    /** Bars, curve, ghost and readout on the CPU; the curve and ghost are laid straight into
        `target` (the image `g` draws into, at `layerScale`) when there is one, else drawn as
        JUCE paths. */
    void paintCpu (juce::Graphics& g, const Frame& frame, juce::Image* target);
    /** The first device column of the inner area and how many there are. */
    struct Columns
    {
        int x0 = 0, count = 0;
    };
    /** The smooth curve through the points sampled once a device column (at `layerScale`) into
        `heights`, the points scaled into `pointsInPixels` on the way. */
    Columns sampleColumns (const std::vector<juce::Point<float>>& points, const Frame& frame, std::vector<juce::Point<float>>& pointsInPixels, std::vector<float>& heights) const;
    /** The curve's glow, the area under it (the curve shape) and its stroke laid into `target`
        in one pass (`CurveGlow`). `count` logical columns. */
    void layCurve (juce::Image& target, const Frame& frame, const juce::ColourGradient& gradient, int count);
    /** The peak ghost laid into `target` as the curve is. */
    void layGhost (juce::Image& target, const Frame& frame);
    /** The area's colour in each of `count` logical columns, as the highlight lights it. */
    void buildAreaColours (const Frame& frame, int count);
    /** Transparent frame and backdrop images of w × h device pixels, kept while the size holds;
        none (both released) outside 1 … kMaxFrameSide. True when they are there. */
    bool prepareFrameImages (int w, int h);
    /** The frame on the device, its backdrop drawn once the picture is ready; false, drawing
        nothing, when the device failed. */
    bool paintDevice (juce::Graphics& g, const Frame& frame);

    const AudioTap& tap;
    GpuFx::Switchboard& board;
    // The element the layout last gave: what this widget does not read (a stand-in's era kept
    // every attribute) is saved back where it stood.
    std::unique_ptr<juce::XmlElement> fromLayout;
    MeterCompare& compare;
    Clocks clocks;

    SpectrumAnalyzer analyser;
    // The note readout, worked out from the tap when first asked for after a tick.
    mutable PeakReadout readout;
    mutable std::vector<float> readoutLeft, readoutRight, readoutMid;
    mutable bool readoutStale = false;
    double lastTickMs = 0.0; // 0: no tick yet
    std::vector<float> left, right, mid;
    PictureInputs painted; // what the last repaint showed

    std::vector<float> binX, binTilt;
    // The bins each plotted point takes its highest level from: point k those from pointBins[k]
    // up to pointBins[k + 1]. Cached with the bins' places.
    std::vector<int> pointBins;
    std::vector<float> curveHeights, peakHeights; // per bin, rebuilt by every paint
    int cachedBins = 0;
    int cachedScale = -1;
    double cachedSampleRate = 0.0;
    float cachedWidth = 0.0f;
    float cachedSlope = 0.0f;
    std::vector<juce::Colour> colourTable;
    int colourTableSize = 0;
    int colourTableMap = -1;
    juce::Image fillImage;
    GpuFx::MeterRenderer renderer;
    bool forceCpu = false;
    std::vector<GpuFx::Span> bodySpans, glowSpans;
    std::vector<juce::Point<float>> pointsPx, peakPointsPx;
    std::vector<float> columnY, peakColumnY;
    Plot plot;
    juce::Path strokePath, fillPath, peakPath;
    CurveGlow curveLayers;
    juce::Image frameImage, backdropImage;                     // device pixels of the widget at `layerScale`
    PictureInputs backdropInputs;                              // what `backdropImage` was drawn from
    float layerScale = 1.0f;                                   // device pixels per logical one at the last paint
    std::vector<juce::Colour> curveColours, deviceAreaColours; // per device column
    std::vector<juce::Colour> areaColours;                     // per logical column
    std::vector<CurveGlow::Stroke> curveStrokes, ghostStrokes;
    std::vector<juce::Colour> ghostColours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumWidget)
};
