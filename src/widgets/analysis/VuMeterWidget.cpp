/*
 * Measures the newest audio in the tap and shows it as one or two vertical level bars, with a peak
 * line, a clip dot and a channel label. An audio tick turns the window into RMS and peak decibels,
 * moves the ballistics held in bars and asks for a repaint. Painting reads that state without
 * advancing it, so extra repaints do not hurry the holds or falls. It tries the device first and
 * falls back to drawing on the CPU. Both ways take their geometry from layout(), whose entry i
 * belongs to bars[i].
 */
#include "widgets/analysis/VuMeterWidget.h"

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
#include "widgets/analysis/MeterLevel.h"
#include "widgets/analysis/RowAction.h"

#include <cmath>

namespace
{
constexpr float kVuInset = 3.0f;        // the bars' distance from the widget's edge
constexpr float kVuBarGap = 4.0f;       // between the two stereo bars
constexpr float kVuInnerInset = 2.0f;   // the meter inside a bar's area
constexpr float kVuLabelHeight = 14.0f; // the label strip under the meter
constexpr float kVuWellCorner = 2.0f;   // corner of a bar's background
constexpr float kVuPeakHeight = 2.0f;   // the peak line
constexpr float kVuClipDot = 6.0f;      // diameter of the clip dot
constexpr float kVuLabelSize = 11.0f;   // label font size
constexpr float kVuSpreadShare = 0.35f; // glow spread, of the inner width
constexpr float kVuLightFloor = 0.45f;  // the light theme starts the maps here, off the dark end
// Counts both ends, so the stops sit at 0, 1/6, 2/6 and so on to 1. rampPicture divides by this
// number less one, so it must stay above 1.
constexpr int kVuGradientStops = 7;     // stops of the colour-map fill
// Also takes the place of a level or peak that is not finite, so one bad reading does not stick in
// the smoothing.
constexpr float kVuFloorDb = -120.0f;   // the level never rests lower
constexpr double kVuSilenceDb = MeterLevel::kSilenceDb;

// Picked by index in singleLabel and layout(), so the order matters.
const char* const kVuLabels[] { "L", "R", "M", "S" };

/** "L", "R", "M" or "S" for a single-bar channel; any unknown value is labelled "S". */
const char* singleLabel (int channel)
{
    switch (channel)
    {
        case VuMeterWidget::kLeft:
            return kVuLabels[0];
        case VuMeterWidget::kRight:
            return kVuLabels[1];
        case VuMeterWidget::kMid:
            return kVuLabels[2];
        default:
            return kVuLabels[3];
    }
}

/** RMS and peak of a signal in dBFS, each −100 for silence. */
std::pair<float, float> measure (const float* samples, int n)
{
    // The squares are summed in double to keep precision over a long window. Samples 0.6 and -0.8
    // sum to 1.0, so the RMS is about 0.707 and the peak 0.8.
    double sum = 0.0;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        sum += (double) samples[i] * samples[i];
        largest = juce::jmax (largest, std::abs (samples[i]));
    }
    // An empty window counts as amplitude 0 instead of dividing by zero.
    const auto rms = n > 0 ? std::sqrt (sum / n) : 0.0;
    return { (float) MeterLevel::amplitudeDb (rms), (float) MeterLevel::amplitudeDb (largest) };
}
} // namespace

VuMeterWidget::VuMeterWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , renderer (gpuBoard)
{
    // The halo of the CPU path gets the same switchboard as the device renderer.
    halo.gpu = &board;
}

VuMeterWidget::~VuMeterWidget() = default;

WidgetType VuMeterWidget::widgetType()
{
    return { .id = "vuMeter",
             .title = "VU Meter",
             .caption = "VU",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 4,
             .defaultW = 2,
             .defaultH = 4,
             .minW = 1,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<VuMeterWidget> (context.audioTap); } };
}

int VuMeterWidget::windowFrames (double sampleRate)
{
    return FrameUnits::windowFrames (kWindowSeconds, sampleRate, kMinWindow);
}

void VuMeterWidget::audioTick()
{
    const auto n = windowFrames (tap.sampleRate.load (std::memory_order_relaxed));
    // Both buffers must hold n frames before readLatest is given their raw pointers.
    left.resize ((size_t) n);
    right.resize ((size_t) n);
    tap.readLatest (left.data(), right.data(), n);

    // Elapsed time in animation steps. The smoothing, holds and falls are all scaled by it, so the
    // ballistics do not depend on how often ticks come.
    const auto k = FrameClock::stepsThisFrame (lookContext().framePace());
    if (channel == kStereo)
    {
        const auto [rmsL, peakL] = measure (left.data(), n);
        const auto [rmsR, peakR] = measure (right.data(), n);
        updateBar (bars[0], rmsL, peakL, k);
        updateBar (bars[1], rmsR, peakR, k);
    }
    else
    {
        // The one signal goes into the left scratch: it is read afresh every tick.
        for (int i = 0; i < n; ++i)
        {
            // Both samples are read before left is overwritten, which makes working in place
            // correct. With l = 0.8 and r = 0.2, mid gives 0.5 and side 0.3. A channel value
            // outside the known ones ends in the mid branch.
            const auto l = left[(size_t) i], r = right[(size_t) i];
            left[(size_t) i] = channel == kLeft ? l : channel == kRight ? r
                                                  : channel == kSide    ? (l - r) * 0.5f
                                                                        : (l + r) * 0.5f;
        }
        const auto [rms, peak] = measure (left.data(), n);
        // The second bar is not touched here, so it resumes from its old state when the channel
        // goes back to stereo.
        updateBar (bars[0], rms, peak, k);
    }
    repaint();
}

// Advances one bar by k steps: the level follows the RMS, while the peak line and the clip dot
// follow the sample peak. Call it once per tick for a bar, since each call uses up hold time.
void VuMeterWidget::updateBar (Bar& b, float rmsDb, float peakDb, double k) const
{
    const auto rising = rmsDb > b.level;
    const auto c = FrameUnits::smoothing (rising ? (fast ? kRiseFast : kRiseSlow) : (fast ? kFallFast : kFallSlow), k);
    // Moves the level by the share c of the remaining distance. From -40 towards -20 with c = 0.25
    // it lands on -35, and the next step is smaller.
    b.level = (float) (b.level + (rmsDb - b.level) * c);
    if (! std::isfinite (b.level) || b.level < kVuFloorDb)
        b.level = kVuFloorDb;

    // Must come before the comparison below: against a NaN peak it would be false for any reading,
    // and the line would never recover.
    if (! std::isfinite (b.peak))
        b.peak = kVuFloorDb;
    // An equal peak also counts as new, so a steady tone keeps renewing the hold and the line
    // stays put.
    if (peakDb >= b.peak)
    {
        b.peak = peakDb;
        b.peakHold = kPeakHoldUnits;
    }
    else if (b.peakHold > 0.0)
    {
        // The line does not move in the tick that uses up the hold; the fall starts with the next
        // one.
        b.peakHold -= k;
    }
    else
    {
        // The falling line stops at the current peak, so it does not drop below the signal.
        b.peak = juce::jmax (peakDb, (float) (b.peak - kPeakFallDb * k));
    }

    // Each reading at or over the threshold restarts the hold, so the dot stays lit through a run
    // of clips and goes out after the last hold has run down.
    if (peakDb >= kClipDb)
    {
        b.clip = true;
        b.clipHold = kClipHoldUnits;
    }
    else if (b.clipHold > 0.0)
    {
        b.clipHold -= k;
    }
    else
    {
        b.clip = false;
    }
}

// Works out the bars afresh from the widget's size: one entry for a single channel, two for
// stereo. Sizes are held at zero or more, so a tiny widget gives empty rectangles, not negative
// ones.
std::vector<VuMeterWidget::BarLayout> VuMeterWidget::layout() const
{
    const auto w = juce::jmax (0.0f, (float) getWidth() - 2.0f * kVuInset);
    const auto h = juce::jmax (0.0f, (float) getHeight() - 2.0f * kVuInset);

    const auto barIn = [] (juce::Rectangle<float> area, const char* label)
    {
        BarLayout b;
        b.area = area;
        b.inner = { area.getX() + kVuInnerInset, area.getY() + kVuInnerInset, juce::jmax (0.0f, area.getWidth() - 2.0f * kVuInnerInset), juce::jmax (0.0f, area.getHeight() - 2.0f * kVuInnerInset) };
        // The label takes its height first and the meter gets the rest. An inner height of 40
        // leaves a meter of 26; at 14 or less the meter is empty.
        const auto strip = juce::jmin (b.inner.getHeight(), kVuLabelHeight);
        b.meter = b.inner.withTrimmedBottom (strip);
        b.labelStrip = b.inner.withTop (b.meter.getBottom());
        b.label = label;
        return b;
    };

    if (channel != kStereo)
        return { barIn ({ kVuInset, kVuInset, w, h }, singleLabel (channel)) };

    // A width w of 100 gives b = 48, d = 52 and a gap of 4, so the second bar is also 48 wide.
    // When w is only 2, b is 0, the gap shrinks to 2 and both bars are empty, still inside the
    // widget.
    const auto b = juce::jmax (0.0f, juce::jmin (w, (w - kVuBarGap) * 0.5f));
    const auto d = w - b;
    const auto gap = juce::jmin (d, kVuBarGap);
    return { barIn ({ kVuInset, kVuInset, b, h }, kVuLabels[0]), barIn ({ kVuInset + b + gap, kVuInset, d - gap, h }, kVuLabels[1]) };
}

juce::Colour VuMeterWidget::mapColour (float t, bool light) const
{
    // Squeezes the range into the upper part of the map for the light theme: t = 0 samples at
    // 0.45, 0.5 at 0.725 and 1 at 1.
    const auto lo = light ? kVuLightFloor : 0.0f;
    return juce::Colour (ColorMaps::sample (colorMap, lo + (1.0f - lo) * juce::jlimit (0.0f, 1.0f, t), lookContext().theme()));
}

void VuMeterWidget::paint (juce::Graphics& g)
{
    // The callback runs this same method on the Graphics it is handed.
    compare.capture (*this, "vuMeter", forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    const auto look = AnalyserLook::coloursFor (*this);
    const auto shown = layout();
    const auto onDevice = AnalyserLook::deviceDraws (board, forceCpu);
    // False means the device did not present the bars; the CPU steps below then draw the glow,
    // fills and marks.
    if (onDevice && paintDevice (g, shown, look))
        return;

    // A failed device render has drawn the wells already.
    if (backdrop.showBg && ! onDevice)
        paintWells (g, shown, look);
    paintGlow (g, shown, look);
    for (size_t i = 0; i < shown.size(); ++i)
        paintBar (g, shown[i], bars[i], look);
}

void VuMeterWidget::paintWells (juce::Graphics& g, const std::vector<BarLayout>& shown, const AnalyserLook::Colours& look) const
{
    g.setColour (look.well);
    for (const auto& where : shown)
        g.fillRoundedRectangle (where.area, kVuWellCorner);
}

juce::Rectangle<float> VuMeterWidget::fillOf (const BarLayout& where, const Bar& b)
{
    // The fill rises from the meter's bottom, not from the inner area's, so it never covers the
    // label strip. A fraction of 0 gives an empty rectangle, which the callers skip.
    const auto bottom = where.meter.getBottom();
    const auto top = bottom - MeterLevel::fraction (b.level) * where.meter.getHeight();
    return { where.inner.getX(), top, where.inner.getWidth(), bottom - top };
}

void VuMeterWidget::paintGlow (juce::Graphics& g, const std::vector<BarLayout>& shown, const AnalyserLook::Colours& look)
{
    // One halo round every bar's fill: the bars share their colours. Their glow is worked out from
    // the rectangles, not blurred: the levels move every frame.
    fills.clear();
    for (size_t i = 0; i < shown.size(); ++i)
        if (const auto fill = fillOf (shown[i], bars[i]); ! fill.isEmpty())
            fills.push_back (fill);
    if (fills.empty())
        return;

    // All bars share one top and height, so the first one's values hold for the others.
    const auto bottom = shown.front().meter.getBottom();
    const auto meterH = shown.front().meter.getHeight();
    halo.area = getLocalBounds();
    if (colorMap != 0)
    {
        // Packs the map number from bit 40, the light flag at bit 39, the bottom from bit 20 and
        // the height below it. The last two count eighths of a pixel: a bottom of 33 and a height
        // of 26 become 264 and 208.
        const auto key = ((juce::uint64) (juce::uint32) colorMap << 40 | (juce::uint64) (look.light ? 1 : 0) << 39)
                         ^ ((juce::uint64) std::llround (bottom * 8.0f) << 20) ^ (juce::uint64) std::llround (juce::jmax (meterH, 1.0f) * 8.0f);
        halo.setTint ([this, bottom, meterH, light = look.light] (juce::Point<float> p)
                      { return mapColour ((bottom - p.y) / juce::jmax (meterH, 1.0f), light); },
                      key,
                      Bloom::Halo::TintVaries::byHeightOnly);
    }
    else
    {
        // Clears a tint left from an earlier colour map, so the halo goes back to the plain
        // accent.
        halo.setTint (nullptr, 0);
    }
    halo.renderRectangles (g, fills, look.accent, shown.front().inner.getWidth(), 1.0f);
}

void VuMeterWidget::paintBar (juce::Graphics& g, const BarLayout& where, const Bar& b, const AnalyserLook::Colours& look)
{
    const auto bottom = where.meter.getBottom();
    const auto meterH = where.meter.getHeight();
    if (const auto fill = fillOf (where, b); ! fill.isEmpty())
    {
        if (colorMap == 0)
        {
            g.setColour (look.accent);
        }
        else
        {
            const auto scale = AnalyserLook::pixelScale (g);
            // The picture is in device pixels and starts at the widget's corner. Scaling by 1 /
            // scale puts it back in widget coordinates, so the bar shows the colours belonging to
            // its height.
            g.setFillType (juce::FillType (rampPicture (where, look.light, scale), juce::AffineTransform::scale (1.0f / scale)));
        }
        g.fillRect (fill);
    }

    // Also replaces the picture fill set above, which would otherwise colour the peak line.
    g.setColour (look.text);
    const auto peakY = bottom - MeterLevel::fraction (b.peak) * meterH;
    g.fillRect (where.inner.getX(), peakY - 1.0f, where.inner.getWidth(), kVuPeakHeight);
    paintMarks (g, where, b, look);
}

// Returns the cached gradient picture, redrawn when its inputs change. The reference is to the
// member, so a later call may change what it shows.
const juce::Image& VuMeterWidget::rampPicture (const BarLayout& where, bool light, float scale)
{
    // The gradient spans the whole meter, so a low level shows only its lower colours.
    const auto bottom = where.meter.getBottom();
    juce::ColourGradient ramp (mapColour (0.0f, light), 0.0f, bottom, mapColour (1.0f, light), 0.0f, where.inner.getY(), false);
    for (int j = 1; j < kVuGradientStops - 1; ++j)
    {
        const auto t = (float) j / (float) (kVuGradientStops - 1);
        ramp.addColour (t, mapColour (t, light));
    }

    // The key covers the scale, the widget's size, the gradient's ends and, below, its colours, so
    // a theme change that alters the map's colours also forces a redraw. Both stereo bars yield
    // the same key and share one picture.
    auto key = Bloom::hashCombine (Bloom::quantised (scale, 1000.0f), Bloom::packPoint ((float) getWidth(), (float) getHeight()));
    key = Bloom::hashCombine (key, Bloom::packPoint (where.inner.getY(), bottom));
    bool opaque = true;
    for (int j = 0; j < ramp.getNumColours(); ++j)
    {
        key = Bloom::hashCombine (key, ramp.getColour (j).getARGB());
        opaque = opaque && ramp.getColour (j).isOpaque();
    }

    // The bars take their part of one picture of the whole gradient, on the device's pixel
    // grid, instead of blending the gradient every frame: an opaque picture (RGB) is copied
    // where a bar covers a pixel whole.
    const auto w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)), h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    if (key != rampKey || ! rampImage.isValid() || rampImage.getWidth() != w || rampImage.getHeight() != h || rampImage.getFormat() != format)
    {
        rampImage = juce::Image (format, w, h, true);
        juce::Graphics rg (rampImage);
        rg.addTransform (juce::AffineTransform::scale (scale));
        rg.setGradientFill (ramp);
        rg.fillAll();
        rampKey = key;
    }
    return rampImage;
}

// Drawn through the Graphics on both paths. On the device path it runs after the spans are
// presented, so the dot and label lie on top.
void VuMeterWidget::paintMarks (juce::Graphics& g, const BarLayout& where, const Bar& b, const AnalyserLook::Colours& look) const
{
    if (b.clip)
    {
        g.setColour (look.danger);
        g.fillEllipse (where.inner.getCentreX() - kVuClipDot * 0.5f, where.inner.getY() + 2.0f, kVuClipDot, kVuClipDot);
    }
    g.setColour (look.label);
    g.setFont (lookContext().widgetFont (fontFamily, kVuLabelSize, 400));
    g.drawText (where.label, where.labelStrip, juce::Justification::centred, true);
}

bool VuMeterWidget::paintDevice (juce::Graphics& g, const std::vector<BarLayout>& shown, const AnalyserLook::Colours& look)
{
    const auto s = AnalyserLook::pixelScale (g);
    // Returning true also keeps paint() from trying the CPU path for a widget smaller than one
    // device pixel.
    if (juce::roundToInt ((float) getWidth() * s) < 1 || juce::roundToInt ((float) getHeight() * s) < 1)
        return true; // nothing at all this frame

    // The wells go down before the spans, which are laid over them.
    if (backdrop.showBg)
        paintWells (g, shown, look);

    const auto glowOn = WidgetPaint::glowOn();
    bodySpans.clear();
    glowSpans.clear();
    for (size_t i = 0; i < shown.size(); ++i)
    {
        // The body spans include the peak line; the glow spans hold the fill alone, so the peak
        // line casts no glow.
        addBarSpans (bodySpans, shown[i].meter, bars[i], s, false, look);
        if (glowOn)
            addBarSpans (glowSpans, shown[i].meter, bars[i], s, true, look);
    }

    const auto width = shown.back().inner.getWidth();
    // The glow's feather follows the bar's width: an inner width of 44 gives 15. On failure this
    // returns before the marks, which paintBar then draws, so they do not appear twice.
    if (! AnalyserLook::presentSpans (g, board, renderer, { getLocalBounds(), s, bodySpans, glowSpans, { .size = (float) width, .feather = juce::roundToInt (kVuSpreadShare * width) }, "vu meter" }))
        return false;

    for (size_t i = 0; i < shown.size(); ++i)
        paintMarks (g, shown[i], bars[i], look);
    return true;
}

void VuMeterWidget::addBarSpans (std::vector<GpuFx::Span>& spans, juce::Rectangle<float> meter, const Bar& b, float s, bool glowPass, const AnalyserLook::Colours& look) const
{
    // Whole rows, each with its coverage, so the level's edge is antialiased exactly.
    const auto x0 = std::round (meter.getX() * s), x1 = std::round (meter.getRight() * s);
    const auto bottomPx = meter.getBottom() * s;
    const auto topPx = (meter.getBottom() - MeterLevel::fraction (b.level) * meter.getHeight()) * s;
    const auto meterPx = juce::jmax (meter.getHeight() * s, 1.0f);
    // Rows start at the one holding the level's edge, limited to between 0 and the bottom. A level
    // position that is not finite starts at the bottom, so no row is made.
    const auto first = std::isfinite (topPx) ? std::floor (juce::jlimit (0.0f, juce::jmax (bottomPx, 0.0f), topPx)) : bottomPx;
    for (auto y = first; y < bottomPx; y += 1.0f)
    {
        // The part of this pixel row inside the fill. With the top at 20.3 and the bottom at 33,
        // row 20 is covered by 0.7 and the rows below fully; a fractional bottom thins the last
        // row likewise.
        const auto coverage = juce::jmin (bottomPx, y + 1.0f) - juce::jmax (topPx, y);
        if (coverage <= 0.0f)
            continue;
        // The colour is taken at the row's centre. For row 20, bottom 33 and meter height 26, that
        // is 12.5 / 26, about 0.48 of the map.
        const auto colour = colorMap == 0 ? look.accent : mapColour ((bottomPx - (y + 0.5f)) / meterPx, look.light);
        spans.push_back ({ x0, y, x1, y + 1.0f, MeterSpans::scaledAlpha (colour, coverage), 0 });
    }

    if (glowPass)
        return;
    const auto peakY = meter.getBottom() - MeterLevel::fraction (b.peak) * meter.getHeight();
    AnalyserLook::fillAcross (spans, meter.getX() * s, meter.getRight() * s, (peakY - 1.0f) * s, (peakY - 1.0f + kVuPeakHeight) * s, look.text);
}

void VuMeterWidget::setColorTheme (int mapIndex)
{
    colorMap = mapIndex;
    repaint();
}

void VuMeterWidget::writeSettings (juce::XmlElement& element) const
{
    // Comes before the attributes below, so the current settings replace any carried value of the
    // same name.
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    element.setAttribute ("channel", channel);
    element.setAttribute ("fast", SettingText::fromBool (fast));
    element.setAttribute ("colorMap", colorMap);
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void VuMeterWidget::readSettings (const juce::XmlElement& element)
{
    // Keeps a copy of the whole element, so that writeSettings can carry over what this widget
    // does not read itself.
    fromLayout = std::make_unique<juce::XmlElement> (element);
    // No range limits on purpose: an unknown channel measures mid, an unknown map is the accent ramp.
    channel = SettingText::readInt (element, "channel", channel);
    fast = SettingText::readSwitch (element, "fast", fast);
    colorMap = SettingText::readInt (element, "colorMap", colorMap);
    backdropCarried = BackdropSettings::read (element, backdrop);
}

std::unique_ptr<juce::Component> VuMeterWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // The row callbacks can outlive the widget. This pointer turns null when the widget is
    // deleted, where a plain one would dangle.
    juce::Component::SafePointer<VuMeterWidget> self (this);

    stack->addGroup ("Source");
    // The row's index is stored directly as the channel, so the entries must stay in the order of
    // the channel constants.
    stack->addChoice ("Channel", { "Stereo", "Left", "Right", "Mid", "Side" }, channel, rowAction (self, onChanged, [] (VuMeterWidget& w, int item)
                                                                                                   { w.channel = item; }));
    stack->addGroup ("Display");
    // Here the index is turned round: row 0 means fast is true.
    stack->addChoice ("Ballistics", { "Fast", "Slow" }, fast ? 0 : 1, rowAction (self, onChanged, [] (VuMeterWidget& w, int item)
                                                                                 { w.fast = item == 0; }));
    stack->addGroup ("Look");
    // The row's index is the colour map number, and 0 is the plain accent, so a new map has to be
    // listed at its own number.
    stack->addChoice ("Gradient", { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }, colorMap, rowAction (self, onChanged, [] (VuMeterWidget& w, int item)
                                                                                                                { w.colorMap = item; }));
    addBackdropRows (*stack, backdrop, *this, onChanged, false);
    return stack;
}
