#include "widgets/analysis/OscilloscopeWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "look/fx/MeterSpans.h"
#include "look/fx/TargetLine.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/ReadMono.h"
#include "widgets/analysis/RowAction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
constexpr float kScopeAmplitude = 0.9f;       // of half the height, full scale
constexpr float kScopeStroke = 1.5f;          // trace thickness in logical pixels
constexpr float kScopeGlowSize = 30.0f;       // glow radius of the trace
constexpr int kScopeGlowFeather = 12;         // logical pixels of fade at the glow area's border
constexpr juce::uint8 kScopeBandAlpha = 0xF2; // multi-band trace opacity
constexpr float kScopeCpuHaloSteps = 8.0f;    // tint key resolution of the amplitude and centre
constexpr int kScopeBand = 128;               // logical columns of the trace stroked at once
// How far past a joint JUCE's mitre may reach: 3 stroke widths, plus the half width across.
constexpr float kScopeMitreReach = 3.5f * kScopeStroke;

/** The colour-map gradient graded from the centre line out: the map's top at both edges, its
    middle at the centre; h is 0 at the top, 1 at the bottom. */
juce::Colour mapGradientAt (int mapIndex, float h, const Theme& theme)
{
    const auto edge = juce::Colour (ColorMaps::sample (mapIndex, 1.0f, theme));
    const auto centre = juce::Colour (ColorMaps::sample (mapIndex, 0.5f, theme));
    h = juce::jlimit (0.0f, 1.0f, h);
    return h <= 0.5f ? edge.interpolatedWith (centre, h * 2.0f) : centre.interpolatedWith (edge, (h - 0.5f) * 2.0f);
}

/** Widens one column's extent to include y; columns outside the list are ignored. */
void widen (std::vector<float>& mins, std::vector<float>& maxs, int column, float y)
{
    if (column < 0 || column >= (int) mins.size())
        return;
    mins[(size_t) column] = juce::jmin (mins[(size_t) column], y);
    maxs[(size_t) column] = juce::jmax (maxs[(size_t) column], y);
}
} // namespace

/** Where the shown samples lie in the widget, for one paint. */
struct OscilloscopeWidget::Geometry
{
    float width = 0.0f, height = 0.0f, centreY = 0.0f, amp = 0.0f;
    Shown span;
    int stride = 1;

    juce::Point<float> at (const std::vector<float>& samples, int i) const
    {
        const auto x = span.count > 1 ? (float) i * width / (float) (span.count - 1) : 0.0f;
        return { x, centreY - juce::jlimit (-1.0f, 1.0f, samples[(size_t) (span.start + i)]) * amp };
    }
};

OscilloscopeWidget::OscilloscopeWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , renderer (gpuBoard)
{
    halo.gpu = &board;
    halo.resolution = Bloom::Halo::Resolution::halfAtScaleTwo;
}

OscilloscopeWidget::~OscilloscopeWidget() = default;

WidgetType OscilloscopeWidget::widgetType()
{
    return { .id = "oscilloscope",
             .title = "Oscilloscope",
             .caption = "Scope",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 0,
             .defaultW = 6,
             .defaultH = 3,
             .minW = 3,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<OscilloscopeWidget> (context.audioTap); } };
}

int OscilloscopeWidget::windowFrames (double ms, double sampleRate)
{
    const auto frames = std::round (ms * sampleRate / 1000.0);
    if (! (frames >= (double) kMinWindow)) // NaN too
        return kMinWindow;
    return (int) juce::jmin (frames, (double) kMaxWindow);
}

void OscilloscopeWidget::audioTick()
{
    const auto rate = tap.sampleRate.load (std::memory_order_relaxed);
    windowSize = windowFrames (timeMs, rate);
    const auto n = 2 * windowSize;
    if (silenceRest.rests (tap, n, (std::uint64_t) colorMode))
        return;
    readMono (tap, left, right, mid, n);

    if (colorMode == kMultiBand)
    {
        split.designFor (rate);
        colours.resize (mid.size());
        for (size_t i = 0; i < mid.size(); ++i)
        {
            const auto b = split.split (mid[i]);
            colours[i] = BandSplit::colourOf (std::abs (b.low), std::abs (b.mid), std::abs (b.high));
        }
    }
    // The trace is drawn from the samples and their colours alone: silence draws the same line.
    const auto changed = painted.begin().add (mid).add (colours).changed();
    if (changed)
        repaint();
    silenceRest.settle (std::all_of (mid.begin(), mid.end(), [] (float v)
                                     { return v == 0.0f; }),
                        changed,
                        n,
                        (std::uint64_t) colorMode);
}

OscilloscopeWidget::Shown OscilloscopeWidget::shown() const
{
    const auto n = (int) mid.size();
    if (n < 2)
        return {};

    const auto count = juce::jmin (n, juce::jmax (2, windowSize));
    auto start = n - count;
    if (trigger)
        for (int j = start; j >= 1; --j)
            if (mid[(size_t) j - 1] <= 0.0f && mid[(size_t) j] > 0.0f)
                return { j, count };
    return { start, count };
}

OscilloscopeWidget::Geometry OscilloscopeWidget::geometry() const
{
    Geometry geo;
    geo.width = (float) getWidth();
    geo.height = (float) getHeight();
    geo.centreY = geo.height / 2.0f;
    geo.amp = kScopeAmplitude * geo.height / 2.0f;
    geo.span = shown();
    geo.stride = juce::jmax (1, geo.span.count / juce::jmax (1, (int) (2.0f * geo.width)));
    return geo;
}

bool OscilloscopeWidget::multiBandReady() const noexcept
{
    return colorMode == kMultiBand && colours.size() == mid.size();
}

void OscilloscopeWidget::paint (juce::Graphics& g)
{
    compare.capture (*this, "oscilloscope", forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    const auto look = AnalyserLook::coloursFor (*this);
    if (backdrop.showBg)
        AnalyserLook::paintPanel (g, getLocalBounds().toFloat(), look);

    const auto geo = geometry();
    if (backdrop.showGuides && getWidth() >= 1)
    {
        g.setColour (look.guide);
        g.fillRect (0.0f, (float) (int) geo.centreY, geo.width, 1.0f);
    }
    if (geo.span.count < 2)
        return;

    if (AnalyserLook::deviceDraws (board, forceCpu))
    {
        paintDevice (g, geo, look.accent);
        return;
    }
    paintCpu (g, geo, look.accent);
}

juce::Colour OscilloscopeWidget::columnColour (float centreY, float scale, int column, const Geometry& geo) const
{
    if (multiBandReady())
    {
        const auto i = juce::jlimit (0, geo.span.count - 1, juce::roundToInt (((float) column + 0.5f) / scale / geo.width * (float) (geo.span.count - 1)));
        return juce::Colour (colours[(size_t) (geo.span.start + i)]).withAlpha (kScopeBandAlpha);
    }
    if (colorMode > kMultiBand)
        return mapGradientAt (colorMode - 1, centreY / scale / juce::jmax (1.0f, geo.height), lookContext().theme());
    return {};
}

void OscilloscopeWidget::traceColumns (const Geometry& geo, float scale)
{
    points.clear();
    for (int i = 0; i < geo.span.count; i += geo.stride)
        points.push_back (geo.at (mid, i) * scale);

    const auto columns = juce::jmax (1, (int) std::ceil (scale * geo.width));
    columnMin.assign ((size_t) columns, std::numeric_limits<float>::max());
    columnMax.assign ((size_t) columns, std::numeric_limits<float>::lowest());
    for (size_t p = 0; p < points.size(); ++p)
    {
        const auto a = points[p];
        widen (columnMin, columnMax, (int) std::floor (a.x), a.y);
        if (p + 1 == points.size())
            break;
        const auto b = points[p + 1];
        if (! (a.x < b.x))
            continue;
        // Where the segment crosses a column border, both columns meeting there reach its height.
        for (auto x = (int) std::floor (a.x) + 1; (float) x < b.x; ++x)
        {
            const auto y = a.y + (b.y - a.y) * ((float) x - a.x) / (b.x - a.x);
            widen (columnMin, columnMax, x - 1, y);
            widen (columnMin, columnMax, x, y);
        }
    }
}

void OscilloscopeWidget::traceSpans (const Geometry& geo, float scale, juce::Colour accent, bool withGlow)
{
    traceColumns (geo, scale);
    const auto columns = (int) columnMin.size();
    bodySpans.clear();
    glowSpans.clear();
    for (int x = 0; x < columns; ++x)
    {
        const auto lo = columnMin[(size_t) x], hi = columnMax[(size_t) x];
        if (! (lo <= hi))
            continue;
        auto colour = columnColour ((lo + hi) / 2.0f, scale, x, geo);
        if (colour.isTransparent())
            colour = accent;
        MeterSpans::strokeColumn (bodySpans, (float) x, (float) x + 1.0f, lo, hi, kScopeStroke * scale, colour);
        if (withGlow)
            MeterSpans::strokeColumn (glowSpans, (float) x, (float) x + 1.0f, lo, hi, kScopeStroke * scale, colour);
    }
}

void OscilloscopeWidget::traceGlowColumns (const Geometry& geo, float scale)
{
    traceColumns (geo, scale);
    glowColumns.clear();
    const auto width = kScopeStroke * scale;
    for (size_t x = 0; x < columnMin.size(); ++x)
    {
        const auto lo = columnMin[x], hi = columnMax[x];
        if (! (lo <= hi))
            continue;
        // A line crossing the column with this rise is this thick measured vertically; its ink,
        // that thickness a column wide, spreads over the whole run it covers.
        const auto rise = hi - lo;
        const auto thickness = std::sqrt (rise * rise + 1.0f) * width;
        glowColumns.push_back ({ (int) x, lo - thickness / 2.0f, hi + thickness / 2.0f, thickness / (rise + thickness) });
    }
}

void OscilloscopeWidget::paintDevice (juce::Graphics& g, const Geometry& geo, juce::Colour accent)
{
    const auto scale = AnalyserLook::pixelScale (g);
    traceSpans (geo, scale, accent, WidgetPaint::glowOn());
    if (! AnalyserLook::presentSpans (g, board, renderer, { getLocalBounds(), scale, bodySpans, glowSpans, { .size = kScopeGlowSize }, "oscilloscope" }))
        paintCpu (g, geo, accent);
}

void OscilloscopeWidget::paintCpu (juce::Graphics& g, const Geometry& geo, juce::Colour accent)
{
    const auto& span = geo.span;
    if (multiBandReady())
    {
        // A colour per column, drawn as the device draws it: a rectangle a column costs far less
        // than a stroked path a segment.
        const auto scale = AnalyserLook::pixelScale (g);
        traceSpans (geo, scale, accent, false);
        AnalyserLook::fillSpans (g, bodySpans, scale);
        return;
    }

    // The trace as a path, only for drawing through the context: the line drawn straight into
    // the renderer's pixels and the worked-out glow need none.
    bool traceBuilt = false;
    const auto tracePath = [&]() -> const juce::Path&
    {
        if (! std::exchange (traceBuilt, true))
        {
            trace.clear();
            trace.startNewSubPath (geo.at (mid, 0));
            for (int d = geo.stride; d < span.count; d += geo.stride)
                trace.lineTo (geo.at (mid, d));
        }
        return trace;
    };

    const auto mapped = colorMode > kMultiBand;
    halo.area = getLocalBounds();
    halo.feather = kScopeGlowFeather;
    if (mapped)
    {
        const auto map = colorMode - 1;
        const auto amp = geo.amp, centreY = geo.centreY;
        auto key = Bloom::hashCombine ((juce::uint64) map, Bloom::quantised (amp, kScopeCpuHaloSteps));
        key = Bloom::hashCombine (key, Bloom::quantised (centreY, kScopeCpuHaloSteps));
        halo.setTint ([map, amp, centreY, theme = &lookContext().theme()] (juce::Point<float> p)
                      { return juce::Colour (ColorMaps::sample (map, 0.5f + 0.5f * juce::jmin (1.0f, std::abs (p.y - centreY) / juce::jmax (amp, 1.0f)), *theme)); },
                      key,
                      Bloom::Halo::TintVaries::byHeightOnly);
    }
    else
    {
        halo.setTint (nullptr, 0);
    }
    const auto haloColour = mapped ? juce::Colour (ColorMaps::sample (colorMode - 1, 0.75f, lookContext().theme())) : accent;
    if (WidgetPaint::glowOn())
    {
        traceGlowColumns (geo, halo.layScale (g));
        if (! halo.renderColumns (g, glowColumns, haloColour, kScopeGlowSize, 1.0f))
            halo.render (g, tracePath(), haloColour, kScopeGlowSize, juce::PathStrokeType (kScopeStroke));
    }

    juce::FillType fill (accent);
    if (mapped)
    {
        const auto& theme = lookContext().theme();
        juce::ColourGradient gradient (mapGradientAt (colorMode - 1, 0.0f, theme), geo.width / 2.0f, 0.0f, mapGradientAt (colorMode - 1, 1.0f, theme), geo.width / 2.0f, geo.height, false);
        gradient.addColour (0.5, mapGradientAt (colorMode - 1, 0.5f, theme));
        fill.setGradient (gradient);
    }

    points.clear();
    for (int d = 0; d < span.count; d += geo.stride)
        points.push_back (geo.at (mid, d));
    if (TargetLine::draw (g, points, kScopeStroke, fill))
        return;
    tracePath();
    g.setFillType (fill);
    strokeTrace (g, geo);
}

void OscilloscopeWidget::strokeTrace (juce::Graphics& g, const Geometry& geo)
{
    // Stroked whole, a noisy trace at scale 2 needs an edge table of some 400 edges a row over
    // the whole height, megabytes whose fresh pages stalled a frame for tens of milliseconds.
    // Stroked in bands of columns, each clipped to its own, every table stays small. A band's
    // piece reaches a mitre's length past the band, so no end of it shows: the bands join into
    // the whole stroke's picture. That needs band borders on device pixels: a fractional scale
    // strokes the trace whole.
    const juce::PathStrokeType stroke (kScopeStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const auto scale = AnalyserLook::pixelScale (g);
    if (scale != std::round (scale))
    {
        g.strokePath (trace, stroke);
        return;
    }

    const auto last = (geo.span.count - 1) / geo.stride * geo.stride;
    const auto samplesPerPixel = (float) (geo.span.count - 1) / juce::jmax (1.0f, geo.width);
    // The first point at or before logical x (after, with `up`), on the stride's grid.
    const auto pointAt = [&] (float x, bool up)
    {
        const auto i = x * samplesPerPixel / (float) geo.stride;
        return juce::jlimit (0, last, (int) (up ? std::ceil (i) : std::floor (i)) * geo.stride);
    };
    const auto width = getWidth();
    for (int bandLeft = 0; bandLeft < width; bandLeft += kScopeBand)
    {
        const auto bandRight = juce::jmin (width, bandLeft + kScopeBand);
        const auto from = pointAt ((float) bandLeft - kScopeMitreReach, false);
        const auto to = pointAt ((float) bandRight + kScopeMitreReach, true);
        band.clear();
        band.startNewSubPath (geo.at (mid, from));
        for (auto i = from + geo.stride; i <= to; i += geo.stride)
            band.lineTo (geo.at (mid, i));

        const auto reach = band.getBounds().expanded (kScopeMitreReach).getSmallestIntegerContainer();
        const juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (juce::Rectangle<int> (bandLeft, reach.getY(), bandRight - bandLeft, reach.getHeight())))
            g.strokePath (band, stroke);
    }
}

void OscilloscopeWidget::setColorTheme (int mapIndex)
{
    colorMode = AnalyserLook::bandedColourMode (mapIndex);
    repaint();
}

void OscilloscopeWidget::writeSettings (juce::XmlElement& element) const
{
    // Carried attributes first, so those this widget writes keep their place in the element.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("timeMs", (double) timeMs);
    element.setAttribute ("trigger", SettingText::fromBool (trigger));
    element.setAttribute ("colorMode", colorMode);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void OscilloscopeWidget::readSettings (const juce::XmlElement& element)
{
    fromLayout = std::make_unique<juce::XmlElement> (element);
    // No range limits on purpose (30 ms stays 30 ms); a value that is not finite keeps the
    // current one, and the window is limited before it becomes an int.
    timeMs = SettingText::readFloat (element, "timeMs", timeMs);
    trigger = SettingText::readSwitch (element, "trigger", trigger);
    colorMode = SettingText::readInt (element, "colorMode", colorMode);
    backdropCarried = BackdropSettings::read (element, backdrop);
}

std::unique_ptr<juce::Component> OscilloscopeWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    juce::Component::SafePointer<OscilloscopeWidget> self (this);

    juce::StringArray windows;
    int selected = 0;
    for (int i = 0; i < (int) std::size (kWindowChoicesMs); ++i)
    {
        windows.add (juce::String (kWindowChoicesMs[i]) + " ms");
        if (std::trunc (timeMs) == (float) kWindowChoicesMs[i]) // no int conversion of a stored value
            selected = i;
    }

    stack->addGroup ("Display");
    stack->addChoice ("Window", windows, selected, rowAction (self, onChanged, [] (OscilloscopeWidget& w, int item)
                                                              { w.timeMs = (float) kWindowChoicesMs[juce::jlimit (0, (int) std::size (kWindowChoicesMs) - 1, item)]; }));
    stack->addToggle ("Trigger", trigger, rowAction (self, onChanged, [] (OscilloscopeWidget& w, bool on)
                                                     { w.trigger = on; }));
    stack->addGroup ("Look");
    stack->addChoice ("Gradient", { "Accent", "Multi-band", "Magma", "Viridis", "Ice", "Mono", "Neon" }, colorMode, rowAction (self, onChanged, [] (OscilloscopeWidget& w, int item)
                                                                                                                               { w.colorMode = item; }));
    addBackdropRows (*stack, backdrop, *this, onChanged, true);
    return stack;
}
