/*
 * Shows the audio tap's loudness as a large number, a line with unit and sample peak, and a
 * glowing horizontal bar. Each `audioTick` works out how many frames are new, copies them from the
 * tap into `left` and `right`, feeds them to the `loudness` meter and asks for a repaint. The
 * meter gathers data for all its readings at once, so a change of `mode` needs no restart. `paint`
 * tries the device path for the bar first and falls back to the CPU when that path is not taken or
 * fails.
 */
#include "widgets/analysis/LoudnessWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "engine/audio/AudioTap.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/FrameUnits.h"
#include "widgets/analysis/MeterLevel.h"
#include "widgets/analysis/RowAction.h"

#include <cmath>

namespace
{
constexpr double kLoudRateTolerance = 0.5; // Hz the tap's rate may move before a redesign
constexpr float kLoudMargin = 8.0f;        // the texts' distance from the edges
constexpr float kLoudFooter = 16.0f;       // below the text area
constexpr float kLoudNumberShare = 0.58f;  // of the text area, for the number
constexpr float kLoudNumberFill = 0.8f;    // font size, of the number's height
constexpr float kLoudNumberMax = 46.0f;
constexpr float kLoudUnitSize = 12.0f;
constexpr float kLoudUnitLine = 16.0f;
constexpr float kLoudBarX = 10.0f;
constexpr float kLoudBarGap = 4.0f;
constexpr float kLoudCorner = 2.0f;
constexpr float kLoudSpreadShare = 0.35f; // glow spread, of the bar's height
} // namespace

// The three areas in the component's own coordinates, worked out afresh from its size so they
// cannot go stale after a resize.
struct LoudnessWidget::Layout
{
    juce::Rectangle<float> number, unitLine, bar;
};

LoudnessWidget::LoudnessWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , renderer (gpuBoard)
{
    halo.gpu = &board;
}

LoudnessWidget::~LoudnessWidget() = default;

WidgetType LoudnessWidget::widgetType()
{
    return { .id = "loudness",
             .title = "Loudness",
             .caption = "Loudness",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 5,
             .defaultW = 3,
             .defaultH = 3,
             .minW = 2,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<LoudnessWidget> (context.audioTap); } };
}

// Defines what the stored mode numbers mean. An unknown number reads as momentary, so an odd value
// in a layout still gives a working widget.
LoudnessMeter::Reading LoudnessWidget::readingOf (int m) noexcept
{
    switch (m)
    {
        case 1:
            return LoudnessMeter::Reading::shortTerm;
        case 2:
            return LoudnessMeter::Reading::rmsFast;
        case 3:
            return LoudnessMeter::Reading::rmsSlow;
        default:
            return LoudnessMeter::Reading::momentary;
    }
}

juce::String LoudnessWidget::unitOf (int m)
{
    switch (readingOf (m))
    {
        case LoudnessMeter::Reading::shortTerm:
            return "LUFS-S";
        case LoudnessMeter::Reading::rmsFast:
        case LoudnessMeter::Reading::rmsSlow:
            return "RMS";
        case LoudnessMeter::Reading::momentary:
            break;
    }
    return "LUFS-M";
}

// How many of the tap's newest frames this tick should take. It also moves lastCount on, so it may
// run just once per tick: a second call would find few or no new frames.
int LoudnessWidget::framesThisTick()
{
    const auto rate = tap.sampleRate.load (std::memory_order_relaxed);
    // One sixtieth of a second, 800 frames at 48000 Hz, limited to what the tap can hold.
    const auto fallback = (int) juce::jlimit (1.0, (double) AudioTap::kNumFrames, std::round (FrameUnits::usableRate (rate) / 60.0));
    const auto count = tap.totalFrames.load (std::memory_order_relaxed);

    if (lookContext().framePace() == LookContext::FramePace::fixedStep)
    {
        // The count is still followed at a fixed step, so a change to measured pacing does not
        // begin with a large backlog.
        lastCount = count;
        return fallback;
    }
    // The engine's tap never counts back; a lower count means it restarted: take one frame's worth.
    const auto first = lastCount < 0 || count < lastCount;
    // After a long pause more frames may have passed than the tap holds; the surplus is left out
    // and the newest kNumFrames are taken.
    const auto fresh = first ? (juce::int64) fallback : juce::jmin<juce::int64> (count - lastCount, AudioTap::kNumFrames);
    lastCount = count;
    return (int) fresh;
}

void LoudnessWidget::audioTick()
{
    const auto rate = tap.sampleRate.load (std::memory_order_relaxed);
    if (std::abs (rate - lastRate) > kLoudRateTolerance)
    {
        // The filters and block length depend on the rate, so the blocks and the peak gathered at
        // the old one are dropped too, and the reading starts over. This has to happen before the
        // new frames are processed.
        loudness.reset (rate);
        lastRate = rate;
    }

    taken = framesThisTick();
    // With no new frames the meter is left alone, so a stalled tap holds the last reading instead
    // of counting the same audio twice.
    if (taken >= 1)
    {
        left.resize ((size_t) taken);
        right.resize ((size_t) taken);
        tap.readLatest (left.data(), right.data(), taken);
        loudness.process (left.data(), right.data(), taken);
    }
    else
    {
        taken = 0;
    }
    repaint();
}

LoudnessWidget::Layout LoudnessWidget::layoutNow() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto wide = juce::jmax (0.0f, w - 2.0f * kLoudMargin);
    const auto textH = juce::jmax (0.0f, h - kLoudFooter);
    const auto numberH = kLoudNumberShare * textH;
    const auto lineH = juce::jmin (textH - numberH, kLoudUnitLine);
    Layout l;
    l.number = { kLoudMargin, kLoudMargin, wide, numberH };
    l.unitLine = { kLoudMargin, kLoudMargin + numberH, wide, lineH };
    l.bar = { kLoudBarX, kLoudBarX + numberH + lineH, juce::jmax (0.0f, wide - kLoudBarGap), juce::jmax (0.0f, textH - numberH - lineH - kLoudBarGap) };
    return l;
}

juce::Rectangle<float> LoudnessWidget::barArea() const
{
    return layoutNow().bar;
}

void LoudnessWidget::paint (juce::Graphics& g)
{
    // The callback runs this same paint for another context and fills the same spans, glowRects
    // and fillPath. Calling it before any of them is in use keeps a nested pass from disturbing
    // this one.
    compare.capture (*this, "loudness", forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    const auto look = AnalyserLook::coloursFor (*this);
    if (backdrop.showBg)
        AnalyserLook::paintPanel (g, getLocalBounds().toFloat(), look);

    const auto l = layoutNow();
    const auto shown = value();
    g.setColour (look.text);
    // The size follows the number's height up to a cap: 58 high would give 46.4 and is held at 46.
    g.setFont (lookContext().widgetFont (fontFamily, juce::jmin (kLoudNumberFill * l.number.getHeight(), kLoudNumberMax), 700));
    g.drawText (MeterLevel::text (shown), l.number, juce::Justification::centred, true);

    const auto peak = loudness.samplePeak();
    // A peak of 0 has no finite level in decibels, so it is shown as the floor.
    const auto peakDb = peak > 0.0f ? MeterLevel::amplitudeDb (peak) : MeterLevel::kFloorDb;
    g.setColour (look.label);
    g.setFont (lookContext().widgetFont (fontFamily, kLoudUnitSize, 400));
    g.drawText (unitOf (mode) + "   peak " + MeterLevel::text (peakDb), l.unitLine, juce::Justification::centred, true);

    if (backdrop.showBg)
    {
        g.setColour (look.well);
        g.fillRoundedRectangle (l.bar, kLoudCorner);
    }
    // Shares the bar's left edge and height; just the width follows the level.
    const auto fill = l.bar.withWidth (MeterLevel::fraction (shown) * l.bar.getWidth());

    if (AnalyserLook::deviceDraws (board, forceCpu))
    {
        const auto s = AnalyserLook::pixelScale (g);
        spans.clear();
        // Spans are in physical pixels, hence the factor s on every edge. An empty fill adds no
        // span.
        AnalyserLook::fillAcross (spans, fill.getX() * s, fill.getRight() * s, fill.getY() * s, fill.getBottom() * s, look.accent);
        // The same spans serve as body and as glow source, so the glow follows the bar exactly. A
        // bar 22 high gets a feather of 8 pixels. On false nothing returns here, and the CPU code
        // below draws the bar instead.
        if (AnalyserLook::presentSpans (g, board, renderer, { getLocalBounds(), s, spans, spans, { .size = (float) l.bar.getHeight(), .feather = juce::roundToInt (kLoudSpreadShare * l.bar.getHeight()) }, "loudness" }))
            return;
    }

    if (fill.isEmpty())
        return;
    // The glow is worked out from the bar's rectangle rather than blurred from its rounded path:
    // the level moves every few frames, and a blur each time was the frame's worst cost. The
    // corners' rounding is too small to show in a glow this wide.
    glowRects.assign (1, fill);
    // Set on each paint because the widget's size may have changed since the last one.
    halo.area = getLocalBounds();
    halo.renderRectangles (g, glowRects, look.accent, l.bar.getHeight(), 1.0f);
    fillPath.clear();
    // Filled after the glow so that the bar lies on top of it.
    fillPath.addRoundedRectangle (fill, kLoudCorner);
    g.setColour (look.accent);
    g.fillPath (fillPath);
}

void LoudnessWidget::writeSettings (juce::XmlElement& element) const
{
    // Comes first, so that the settings written below replace any older value of the same name.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("mode", mode);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void LoudnessWidget::readSettings (const juce::XmlElement& element)
{
    // A full copy, because the caller's element need not outlive this call while `writeSettings`
    // needs its contents later.
    fromLayout = std::make_unique<juce::XmlElement> (element);
    mode = SettingText::readInt (element, "mode", mode); // unknown values read as momentary
    // Remembered for the next save, where it decides whether two switches that are both on are
    // written.
    backdropCarried = BackdropSettings::read (element, backdrop);
}

std::unique_ptr<juce::Component> LoudnessWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // The row actions may still be called after the widget is deleted; a SafePointer turns null
    // then, where a plain `this` would dangle.
    juce::Component::SafePointer<LoudnessWidget> self (this);
    stack->addGroup ("Display");
    // The order of the entries is the mode numbering: the chosen index is stored as it is and
    // `readingOf` interprets it, so a new entry needs a matching case there.
    stack->addChoice ("Mode", { "LUFS Momentary", "LUFS Short-term", "RMS Fast", "RMS Slow" }, mode, rowAction (self, onChanged, [] (LoudnessWidget& w, int item)
                                                                                                                { w.mode = item; }));
    stack->addGroup ("Look");
    addBackdropRows (*stack, backdrop, *this, onChanged, false);
    return stack;
}
