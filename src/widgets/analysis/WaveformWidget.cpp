/*
 * Draws a scrolling waveform of one or two lanes, with the newest audio at the right edge. Each
 * audio tick reads the latest samples and cuts them into zero or more columns; each column's
 * extremes and, outside accent mode, its colour go into rings that both lanes index with one
 * shared write position. Painting only reads those rings, starting at the oldest column, either as
 * spans for the device or as rectangles and a blurred outline on the CPU. The rings have one
 * column per logical pixel of width, so a resize, and likewise a change of source or newly read
 * settings, has to empty them before the next column is built.
 */
#include "widgets/analysis/WaveformWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/FrameClock.h"
#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "look/fx/MeterSpans.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/FrameUnits.h"
#include "widgets/analysis/RowAction.h"

#include <cmath>

namespace
{
constexpr float kWaveLaneFill = 0.95f;       // of half a lane's height, full scale
constexpr float kWaveGlowSize = 28.0f;       // glow radius of the envelope
constexpr int kWaveGlowFeather = 12;         // logical pixels of fade at the glow area's border
constexpr float kWaveLevelSmoothing = 0.25f; // per column, of the way to a band's new RMS
constexpr float kWaveLoudness = 3.5f;        // band total that lights a column fully
constexpr float kWaveDimmest = 0.5f;         // brightness of the quietest multi-band column
constexpr double kWaveFloorDb = -100.0;      // peak colouring: quieter counts as this
constexpr double kWaveRangeDb = 60.0;        // peak colouring: the map spans −60..0 dBFS
constexpr float kWaveLightFloor = 0.45f;     // the light theme starts the map here, off the dark end
constexpr float kWaveHaloMapPoint = 0.7f;    // the untinted halo's place on the map

/** A byte scaled by a brightness 0..1, rounded and limited. */
juce::uint32 dimmed (juce::uint32 byte, float brightness)
{
    // A byte of 200 at brightness 0.5 gives 100; the limit holds the result within one colour
    // channel, so the caller can shift it into place without spilling into the next.
    return (juce::uint32) juce::jlimit (0, 255, (int) std::lround ((float) byte / 255.0f * brightness * 255.0f));
}
} // namespace

/** Where one lane lies in the widget. */
struct WaveformWidget::LaneLayout
{
    // The y of the lane's zero line, and the distance in logical pixels from there to a full-scale
    // sample.
    float centre = 0.0f, scale = 0.0f;

    /** Top and bottom of a column's extent in logical pixels. */
    std::pair<float, float> extent (float minimum, float maximum) const
    {
        // Screen y grows downwards, so the maximum gives the upper edge. With centre 25 and scale
        // 23.75, the extent −0.2 to 0.5 runs from 13.125 down to 29.75. Samples beyond ±1 are cut
        // off here, so they cannot run into the other lane.
        const auto yA = centre - juce::jlimit (-1.0f, 1.0f, maximum) * scale;
        const auto yB = centre - juce::jlimit (-1.0f, 1.0f, minimum) * scale;
        return { juce::jmin (yA, yB), juce::jmax (yA, yB) };
    }
};

WaveformWidget::WaveformWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , renderer (gpuBoard)
{
    halo.gpu = &board;
    halo.resolution = Bloom::Halo::Resolution::halfAtScaleTwo;
}

WaveformWidget::~WaveformWidget() = default;

WidgetType WaveformWidget::widgetType()
{
    // Only the tap comes from the context; the switchboard and the comparison take the
    // constructor's defaults.
    return { .id = "waveform",
             .title = "Waveform",
             .caption = "Waveform",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 3,
             .defaultW = 8,
             .defaultH = 2,
             .minW = 4,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<WaveformWidget> (context.audioTap); } };
}

// Empties both lanes and sizes them to the current width. Lane sizes, write position and counters
// change together here, because the painters index the vectors by columnCount without checking.
void WaveformWidget::resetLanes()
{
    // At least one column even at zero width, since the write position is taken modulo this count.
    columnCount = juce::jmax (1, getWidth());
    for (auto& l : lanes)
    {
        l.minimums.assign ((size_t) columnCount, 0.0f);
        l.maximums.assign ((size_t) columnCount, 0.0f);
        l.colours.assign ((size_t) columnCount, 0u);
        // Makes the next multi-band column take its band levels directly instead of easing from
        // those of the old picture.
        l.primed = false;
    }
    writePos = 0;
    columnsWritten = 0;
    // No earlier glow can be scrolled along any more, so the next CPU paint asks for a whole one.
    glowWritten = -1;
    // Part of the halo's key, so a glow made from the previous contents is not matched again even
    // when size and lane count are unchanged.
    ++lanesEmptied;
}

void WaveformWidget::resized()
{
    resetLanes();
}

// Gives one sample of a source from the buffers the current tick has filled; the index must lie
// below the frame count read there. Mid and side are halved so that two full-scale channels still
// give at most ±1. Any number other than left, right or side measures mid.
float WaveformWidget::sampleOf (int source, int i) const noexcept
{
    const auto l = left[(size_t) i], r = right[(size_t) i];
    switch (source)
    {
        case kLeft:
            return l;
        case kRight:
            return r;
        case kSide:
            return (l - r) * 0.5f;
        default:
            return (l + r) * 0.5f;
    }
}

// Reads the audio of one frame, works out how many columns the speed asks for and builds them at
// the write position. A tick may add no column at all and leave the remainder to the next.
void WaveformWidget::audioTick()
{
    // A tick can come before the first resize has sized the rings.
    if (columnCount < 1)
        resetLanes();

    const auto rate = tap.sampleRate.load (std::memory_order_relaxed);
    const auto multiBand = colorMode == kMultiBand;
    // Both lanes are kept at the current rate, whether or not the second one is shown.
    if (multiBand)
        for (auto& l : lanes)
            l.bands.designFor (rate);

    const auto pace = lookContext().framePace();
    const auto frames = juce::jlimit (1, AudioTap::kNumFrames, FrameUnits::samplesThisFrame (rate, pace));
    left.resize ((size_t) frames);
    right.resize ((size_t) frames);
    tap.readLatest (left.data(), right.data(), frames);

    // Limited in double before any int conversion; a carry that is not finite starts over.
    const auto steps = FrameClock::stepsThisFrame (pace);
    // Speed counts columns per frame step, and the fraction is carried over. At speed 1.5 with one
    // step per tick, the first tick gives 1 column and carries 0.5, the second gives 2 and carries
    // 0.
    auto x = (steps == 1.0 ? (double) speed : (double) speed * steps) + speedCarry;
    // Without this a NaN would stay in the carry and stop the picture for good.
    if (! std::isfinite (x))
        x = 0.0;
    const auto whole = std::trunc (x);
    speedCarry = x - whole;
    // At most one full turn of the ring, as further columns would only overwrite those of the same
    // tick. A negative speed gives none.
    const auto added = (int) juce::jlimit (0.0, (double) columnCount, whole);

    const auto light = AnalyserLook::coloursFor (*this).light;
    for (int j = 0; j < added; ++j)
    {
        // Shares the frames out without gaps or overlap: 800 frames over 3 columns give 0–266,
        // 266–533 and 533–800. The product is 64 bits wide so that it cannot overflow. With more
        // columns than frames, some slices are empty.
        const auto from = (int) ((juce::int64) j * frames / added);
        const auto to = (int) ((juce::int64) (j + 1) * frames / added);
        buildColumn (lanes[0], wfSource1, from, to, light);
        if (wfSource2 != kNone)
            buildColumn (lanes[1], wfSource2, from, to, light);
        // Advances only after both lanes have written, so that the same index means the same
        // moment in each.
        writePos = (writePos + 1) % columnCount;
        ++columnsWritten;
    }
    repaint();
}

// Turns the samples from `from` up to but not including `to` into one column at the write
// position, which the caller moves on. Accent mode leaves the stored colour alone, because the
// painters then use the accent itself.
void WaveformWidget::buildColumn (Lane& lane, int source, int from, int to, bool light)
{
    const auto at = (size_t) writePos;
    const auto multiBand = colorMode == kMultiBand;
    // An empty slice keeps these zeros and becomes a flat column on the centre line.
    float minimum = 0.0f, maximum = 0.0f;
    double sums[3] {};
    if (to > from)
    {
        // The extremes start crossed so that samples within ±1 replace both: 0.2 and 0.5 give
        // exactly that extent, not one stretched to zero.
        minimum = 1.0f;
        maximum = -1.0f;
        for (int i = from; i < to; ++i)
        {
            const auto v = sampleOf (source, i);
            minimum = juce::jmin (minimum, v);
            maximum = juce::jmax (maximum, v);
            if (multiBand)
            {
                const auto b = lane.bands.split (v);
                sums[0] += (double) b.low * b.low;
                sums[1] += (double) b.mid * b.mid;
                sums[2] += (double) b.high * b.high;
            }
        }
    }
    lane.minimums[at] = minimum;
    lane.maximums[at] = maximum;

    if (multiBand)
    {
        // At least one, so an empty slice yields an RMS of zero instead of a division by zero.
        const auto count = (double) juce::jmax (1, to - from);
        for (int b = 0; b < 3; ++b)
        {
            const auto rms = (float) std::sqrt (sums[b] / count);
            // A level of 0.4 meeting an RMS of 0.8 moves to 0.5. The easing runs per column, not
            // per unit of time, so a faster scroll also settles sooner.
            lane.levels[(size_t) b] = lane.primed ? lane.levels[(size_t) b] + (rms - lane.levels[(size_t) b]) * kWaveLevelSmoothing : rms;
        }
        lane.primed = true;

        const auto [low, mid, high] = lane.levels;
        const auto total = low + mid + high + 1.0e-9f;
        // A band total of 0.1 gives the square root of 0.35, about 0.59. From roughly 0.29 upwards
        // the column is fully lit, and below about 0.07 it stays at half brightness, so quiet
        // passages remain visible.
        const auto brightness = juce::jmax (kWaveDimmest, juce::jmin (1.0f, std::sqrt (juce::jlimit (0.0f, 1.0f, kWaveLoudness * total))));
        const auto argb = BandSplit::colourOf (low, mid, high);
        // The balance of the bands sets the hue; one common factor dims all three channels, which
        // keeps that hue, and alpha stays opaque.
        lane.colours[at] = 0xFF000000u | (dimmed ((argb >> 16) & 0xFF, brightness) << 16) | (dimmed ((argb >> 8) & 0xFF, brightness) << 8) | dimmed (argb & 0xFF, brightness);
    }
    else if (colorMode != kAccent)
    {
        const auto peak = juce::jmax (std::abs (minimum), std::abs (maximum));
        // A peak of 0.1 is −20 dB, so w is 40 and t about 0.67; in the light theme that becomes
        // about 0.82 of the map. Silence skips the logarithm and lands at the map's start.
        const auto w = peak > 0.0f ? juce::jmax (20.0 * std::log10 ((double) peak), kWaveFloorDb) + kWaveRangeDb : -40.0;
        const auto t = (float) juce::jlimit (0.0, 1.0, w / kWaveRangeDb);
        const auto lo = light ? kWaveLightFloor : 0.0f;
        lane.colours[at] = ColorMaps::sample (colorMode - 1, lo + (1.0f - lo) * t, lookContext().theme());
    }
}

// Splits the height evenly: two lanes in 100 pixels get centres at 25 and 75 and a scale of 23.75,
// which leaves a small gap between them at full scale.
WaveformWidget::LaneLayout WaveformWidget::layoutOf (int laneIndex) const
{
    const auto h = (float) getHeight();
    const auto count = (float) laneCount();
    const auto half = h / (2.0f * count);
    return { (float) laneIndex * h / count + half, kWaveLaneFill * half };
}

void WaveformWidget::paint (juce::Graphics& g)
{
    compare.capture (*this, "waveform", forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    const auto look = AnalyserLook::coloursFor (*this);
    if (backdrop.showBg)
        AnalyserLook::paintPanel (g, getLocalBounds().toFloat(), look);
    // Until the rings have been sized there is nothing to draw but the panel.
    if (columnCount <= 0)
        return;

    if (AnalyserLook::deviceDraws (board, forceCpu))
        paintDevice (g, look.accent, look.guide);
    else
        paintCpu (g, look.accent, look.guide);
}

// Collects guides and columns of all shown lanes as spans in device pixels and presents them in
// one go. Geometry is laid out in logical pixels and multiplied by the scale only when a span is
// added.
void WaveformWidget::paintDevice (juce::Graphics& g, juce::Colour accent, juce::Colour guide)
{
    const auto s = AnalyserLook::pixelScale (g);
    const auto glowOn = WidgetPaint::glowOn();
    const auto w = (float) getWidth();
    bodySpans.clear();
    glowSpans.clear();

    for (int k = 0; k < laneCount(); ++k)
    {
        const auto layout = layoutOf (k);
        const auto& lane = lanes[(size_t) k];
        if (backdrop.showGuides && w * s > 0.0f)
        {
            const auto y0 = std::trunc (layout.centre) * s;
            const auto full = std::floor (w * s);
            for (int x = 0; x < (int) full; ++x)
                MeterSpans::column (bodySpans, (float) x, (float) x + 1.0f, y0, y0 + s, guide);
            // The guide's last device pixel is covered only in part: a width of 101 at scale 1.5
            // is 151.5 pixels, so the final one gets half the alpha.
            if (w * s > full)
                MeterSpans::column (bodySpans, full, full + 1.0f, y0, y0 + s, MeterSpans::scaledAlpha (guide, w * s - full));
        }
        for (int i = 0; i < columnCount; ++i)
        {
            // The write position is the next column to be overwritten and therefore the oldest.
            // With 5 columns and position 2, the screen order from the left is 2, 3, 4, 0, 1.
            const auto ring = (size_t) ((writePos + i) % columnCount);
            const auto [top, bottom] = layout.extent (lane.minimums[ring], lane.maximums[ring]);
            const auto colour = colorMode != kAccent ? juce::Colour (lane.colours[ring]) : accent;
            // std::round takes halves away from zero, so neighbouring columns share their edge.
            const auto x0 = std::round ((float) i * s), x1 = std::round ((float) (i + 1) * s);
            // The extra logical pixel at the bottom keeps silence visible as a thin line, where
            // top and bottom coincide.
            MeterSpans::column (bodySpans, x0, x1, top * s, (bottom + 1.0f) * s, colour);
            if (glowOn)
                MeterSpans::column (glowSpans, x0, x1, top * s, (bottom + 1.0f) * s, colour);
        }
    }

    // So far only the span lists have been filled, so if presenting fails the CPU path can draw
    // the complete picture.
    if (! AnalyserLook::presentSpans (g, board, renderer, { getLocalBounds(), s, bodySpans, glowSpans, { .size = kWaveGlowSize }, "waveform" }))
        paintCpu (g, accent, guide);
}

// Draws the glow first, then each lane's guide and its columns on top, one logical pixel wide
// each.
void WaveformWidget::paintCpu (juce::Graphics& g, juce::Colour accent, juce::Colour guide)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto lanesShown = laneCount();

    if (WidgetPaint::glowOn())
    {
        // The envelope between two columns, one closed outline per lane; the glow moves with
        // the picture, so mostly only the columns written since the last paint are blurred.
        Bloom::Halo::ScrollingShape shape;
        shape.columns = columnCount;
        // With 103 columns written and 100 at the last glow, the picture has scrolled by 3. After
        // a reset, or once a full turn or more has been written, no old column is left to reuse
        // and −1 says so.
        shape.scrolled = glowWritten >= 0 && columnsWritten - glowWritten < columnCount ? (int) (columnsWritten - glowWritten) : -1;
        // Holds what alters the outline other than scrolling: lane count, emptied rings and
        // height.
        shape.key = Bloom::hashCombine (Bloom::hashCombine ((juce::uint64) lanesShown, lanesEmptied), Bloom::quantised (h, 64.0f));
        // Outlines the columns from `from` to `to`, both included: along the maximums to the
        // right, then back along the minimums.
        shape.pathOf = [this, lanesShown] (juce::Path& into, int from, int to)
        {
            into.clear();
            for (int k = 0; k < lanesShown; ++k)
            {
                const auto layout = layoutOf (k);
                const auto& lane = lanes[(size_t) k];
                const auto height = [&] (const std::vector<float>& values, int i)
                { return layout.centre - juce::jlimit (-1.0f, 1.0f, values[(size_t) ((writePos + i) % columnCount)]) * layout.scale; };
                into.startNewSubPath ((float) from, from == 0 ? layout.centre : height (lane.maximums, from));
                for (int i = from; i <= to; ++i)
                    into.lineTo ((float) i, height (lane.maximums, i));
                for (int i = to; i >= from; --i)
                    into.lineTo ((float) i, height (lane.minimums, i));
                into.closeSubPath();
            }
        };
        // Has to follow the scroll calculation above, which needs the previous count. Device
        // painting leaves it alone, so columns added meanwhile are counted at the next CPU glow.
        glowWritten = columnsWritten;

        halo.area = getLocalBounds();
        halo.feather = kWaveGlowFeather;
        if (colorMode != kAccent)
        {
            // The tint depends on the write position because the colours move with the scroll. The
            // three values keep to separate bits while there are fewer than 65536 columns.
            const auto key = ((juce::uint64) (juce::uint32) colorMode << 48) ^ ((juce::uint64) writePos << 16) ^ (juce::uint64) columnCount;
            halo.setTint ([this, lanesShown, h, accent] (juce::Point<float> p)
                          {
                              // With two lanes, points in the lower half take their colour from
                              // the second.
                              const auto& lane = lanes[lanesShown == 2 && p.y >= h / 2.0f ? 1u : 0u];
                              if (lane.colours.empty() || columnCount <= 0)
                                  return accent;
                              const auto column = juce::jlimit (0, columnCount - 1, (int) p.x);
                              return juce::Colour (lane.colours[(size_t) ((column + writePos) % columnCount)]); },
                          key);
        }
        else
        {
            halo.setTint (nullptr, 0);
        }
        const auto haloColour = colorMode != kAccent ? juce::Colour (ColorMaps::sample (colorMode - 1, kWaveHaloMapPoint, lookContext().theme())) : accent;
        halo.renderScrolling (g, shape, haloColour, kWaveGlowSize, 1.0f);
    }

    for (int k = 0; k < lanesShown; ++k)
    {
        const auto layout = layoutOf (k);
        const auto& lane = lanes[(size_t) k];
        if (backdrop.showGuides && w > 0.0f)
        {
            g.setColour (guide);
            g.fillRect (0.0f, std::trunc (layout.centre), w, 1.0f);
        }
        // Set once per lane, after the guide has changed the current colour.
        if (colorMode == kAccent)
            g.setColour (accent);
        for (int i = 0; i < columnCount; ++i)
        {
            const auto ring = (size_t) ((writePos + i) % columnCount);
            if (colorMode != kAccent)
                g.setColour (juce::Colour (lane.colours[ring]));
            const auto [top, bottom] = layout.extent (lane.minimums[ring], lane.maximums[ring]);
            if (bottom + 1.0f > top)
                g.fillRect ((float) i, top, 1.0f, bottom + 1.0f - top);
        }
    }
}

// Stored column colours are not recalculated: a different map shows in columns built from now on,
// while the accent applies to all columns at the next paint.
void WaveformWidget::setColorTheme (int mapIndex)
{
    colorMode = AnalyserLook::bandedColourMode (mapIndex);
    repaint();
}

void WaveformWidget::writeSettings (juce::XmlElement& element) const
{
    // Carried attributes first, so those this widget writes keep their place in the element.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("speed", (double) speed);
    element.setAttribute ("colorMode", colorMode);
    element.setAttribute ("wfSource1", wfSource1);
    element.setAttribute ("wfSource2", wfSource2);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void WaveformWidget::readSettings (const juce::XmlElement& element)
{
    // A full copy, since the caller's element need not live as long as the widget.
    fromLayout = std::make_unique<juce::XmlElement> (element);
    // No range limits on purpose; a speed that is not finite keeps the current one.
    speed = SettingText::readFloat (element, "speed", speed);
    colorMode = SettingText::readInt (element, "colorMode", colorMode);
    wfSource1 = SettingText::readInt (element, "wfSource1", wfSource1);
    wfSource2 = SettingText::readInt (element, "wfSource2", wfSource2);
    backdropCarried = BackdropSettings::read (element, backdrop);
    // The sources may have changed, and old columns would otherwise stand beside new ones from
    // another channel.
    resetLanes();
}

std::unique_ptr<juce::Component> WaveformWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // Becomes null when the widget is deleted, so the rows' callbacks hold no dangling pointer if
    // the editor outlives it.
    juce::Component::SafePointer<WaveformWidget> self (this);

    // In the order of the History items, whose index picks the speed: Off is 4, Fast 2 and Slow 1
    // columns per step.
    static constexpr float kHistorySpeeds[] { 4.0f, 2.0f, 1.0f };
    // The speed is rounded to the nearest half before matching, so 2.2 shows as Fast; one that
    // matches no entry, such as 3, shows as the first item.
    int history = 0;
    for (int i = 0; i < (int) std::size (kHistorySpeeds); ++i)
        if ((double) kHistorySpeeds[i] * 2.0 == std::trunc ((double) speed * 2.0 + 0.5))
            history = i;

    stack->addGroup ("Source");
    // This list has no "None", so items lie one below the source numbers. Stored values outside
    // the list show as its nearest end.
    stack->addChoice ("Channel 1", { "Left", "Right", "Mid", "Side" }, wfSource1 <= 0 ? 0 : juce::jmin (wfSource1, 4) - 1, rowAction (self, onChanged, [] (WaveformWidget& w, int item)
                                                                                                                                      {
                                                                                                                                            w.wfSource1 = item + 1;
                                                                                                                                            w.resetLanes(); }));
    // Here "None" is item 0, so item and source number are the same.
    stack->addChoice ("Channel 2", { "None", "Left", "Right", "Mid", "Side" }, juce::jlimit (0, 4, wfSource2), rowAction (self, onChanged, [] (WaveformWidget& w, int item)
                                                                                                                          {
                                                                                                                               w.wfSource2 = item;
                                                                                                                               w.resetLanes(); }));
    stack->addGroup ("Display");
    stack->addChoice ("History", { "Off", "Fast", "Slow" }, history, rowAction (self, onChanged, [] (WaveformWidget& w, int item)
                                                                                { w.speed = kHistorySpeeds[juce::jlimit (0, 2, item)]; }));
    stack->addGroup ("Look");
    stack->addChoice ("Gradient", { "Accent", "Multi-band", "Magma", "Viridis", "Ice", "Mono", "Neon" }, colorMode, rowAction (self, onChanged, [] (WaveformWidget& w, int item)
                                                                                                                               { w.colorMode = item; }));
    addBackdropRows (*stack, backdrop, *this, onChanged, true);
    return stack;
}
