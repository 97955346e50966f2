/*
 * Draws the newest stretch of left and right samples as a cloud of dots or a line, with a strip
 * showing how alike the two channels are. Each audioTick() reads a window from the tap and derives
 * the peak envelope, the smoothed correlation and one colour per frame; paint() then works from
 * those stored results without reading the tap again. Geometry, gain and the sample-to-point
 * mapping are shared by the line painter and both dot painters, so the same frame lands on the
 * same place whichever of them runs. Drawing on the device is tried first where it applies, and a
 * failure falls back to the CPU within the same paint. In silence the ticks can rest, under a key
 * made from the settings that colour a silent frame.
 */
#include "widgets/analysis/StereometerWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/FrameClock.h"
#include "engine/audio/AudioTap.h"
#include "look/ColorMaps.h"
#include "look/WidgetPaint.h"
#include "look/glow/Bloom.h"
#include "widgets/analysis/AnalyserLook.h"
#include "widgets/analysis/BackdropSettings.h"
#include "widgets/analysis/FrameUnits.h"
#include "widgets/analysis/RowAction.h"

#include <cmath>

namespace
{
constexpr float kStereoInset = 6.0f;       // the picture's distance from the edges
constexpr float kStereoStrip = 14.0f;      // the correlation strip's height
constexpr float kStereoStripGap = 4.0f;    // between the picture and the strip
constexpr float kStereoFill = 0.94f;       // of the half size, the radius
constexpr float kRootHalf = 0.70710677f;   // 1/√2: level and the Lissajous rotation
constexpr float kStereoLevelGain = 0.92f;  // automatic gain: the envelope reaches this radius
constexpr float kStereoQuietest = 0.02f;   // envelope below which the gain stops rising
// Rise and fall differ widely so that the gain yields at once to a loud peak but recovers slowly.
// Towards a peak of 1 the envelope goes 0, 0.5, 0.75; from 1 towards silence it keeps 0.985 of
// itself per tick and needs about 46 ticks to halve.
constexpr float kEnvelopeRise = 0.5f;      // per frame, towards a louder peak
constexpr float kEnvelopeFall = 0.015f;    // per frame, towards a quieter one
constexpr double kCorrelationFollow = 0.2; // per frame unit, towards the window's correlation
// Mean square per sample, about -70 dB; below it the correlation decays instead of following
// noise.
constexpr double kStereoSilentPower = 1.0e-7;
constexpr double kStereoTinyNorm = 1.0e-9;
constexpr float kStereoSizeShare = 0.0024f; // dot and line size, of the picture's diameter
constexpr float kStereoMapSpread = 2.2f;    // level to colour-map position
constexpr float kStereoMapFloor = 0.32f;    // colour-map position of silence
constexpr float kStereoGreen = 0.85f;       // centre colour of the balance colouring
constexpr float kStereoDotGlow = 24.0f;
constexpr float kStereoDotGlowStrength = 0.7f;
constexpr int kStereoDotGlowSpread = 6;
constexpr float kStereoBarLabelW = 16.0f;
constexpr float kStereoBarCorner = 2.0f;
constexpr float kStereoSpreadShare = 0.35f;
// Indexed by stereoGain. Entry 0 is reached by negative values, which gain() clamps to it; 0
// itself means automatic and returns earlier.
constexpr float kFixedGain[] { 1.0f, 1.0f, 2.0f, 4.0f, 8.0f };
// In the order of the editor's "Mode" items. The stored setting is the value, not the position, so
// a change of order here needs the same change in that list.
constexpr int kModeValues[] { StereometerWidget::kScaled, StereometerWidget::kLinear, StereometerWidget::kLissajous, StereometerWidget::kCorrelation };
// In the order of the editor's "Gradient" items. Item 3, "Magma", stores dotMode 2, and the
// colouring then samples map 2 - 1 = 1.
constexpr int kDotValues[] { StereometerWidget::kPlain, StereometerWidget::kBalance, StereometerWidget::kBands, 2, 3, 4, 5, 6 };

constexpr const char* kUnipolar = "stereoUnipolar";
constexpr const char* kGain = "stereoGain";
constexpr const char* kCorrBar = "stereoCorrBar";
constexpr const char* kOldGuides = "stereoLimits"; // an older name of "showGuides"

// Turns a stored value into the editor's item. A value that is not listed shows the first item but
// stays as it is until the user picks one.
template <size_t N>
int positionOf (const int (&values)[N], int value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return (int) i;
    return 0;
}
} // namespace

StereometerWidget::StereometerWidget (const AudioTap& audioTap, GpuFx::Switchboard& gpuBoard, MeterCompare& meterCompare)
    : tap (audioTap)
    , board (gpuBoard)
    , compare (meterCompare)
    , renderer (gpuBoard)
    , sprites (gpuBoard)
{
    halo.gpu = &board;
}

StereometerWidget::~StereometerWidget() = default;

WidgetType StereometerWidget::widgetType()
{
    return { .id = "stereometer",
             .title = "Stereometer",
             .caption = "Stereometer",
             .category = WidgetCategory::audioAndMetering,
             .paletteOrder = 6,
             .defaultW = 4,
             .defaultH = 4,
             .minW = 2,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<StereometerWidget> (context.audioTap); } };
}

void StereometerWidget::audioTick()
{
    const auto n = FrameUnits::windowFrames (kWindowSeconds, tap.sampleRate.load (std::memory_order_relaxed), kMinWindow);
    // Tested before the buffers are read, so a resting tick leaves the samples, colours, envelope
    // and correlation as they were.
    if (silenceRest.rests (tap, n, restKey()))
        return;
    left.resize ((size_t) n);
    right.resize ((size_t) n);
    tap.readLatest (left.data(), right.data(), n);

    double lr = 0.0, ll = 0.0, rr = 0.0;
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const auto l = left[(size_t) i], r = right[(size_t) i];
        lr += (double) l * r;
        ll += (double) l * l;
        rr += (double) r * r;
        // Scaled by 1/√2 so that full scale in both channels gives 1. pointOf() measures its
        // radius the same way, which is what lets gain() place this peak at a known distance from
        // the centre.
        peak = juce::jmax (peak, std::sqrt (l * l + r * r) * kRootHalf);
    }
    env += (peak - env) * (peak > env ? kEnvelopeRise : kEnvelopeFall);

    // Frame units passed since the last frame, so that the correlation moves at the same pace at
    // other frame rates.
    const auto k = FrameClock::stepsThisFrame (lookContext().framePace());
    if ((ll + rr) / (2.0 * n) < kStereoSilentPower)
    {
        // One unit halves the value, two quarter it, and half a unit keeps about 0.71 of it.
        corr *= (float) std::exp2 (-k); // silence: halve per frame unit towards "no image"
    }
    else
    {
        // Normalised correlation: identical channels give 1, one the inverse of the other gives
        // -1. With one channel silent the norm is 0, and r is set to 0 instead of dividing by it.
        const auto norm = std::sqrt (ll * rr);
        const auto r = norm > kStereoTinyNorm ? lr / norm : 0.0;
        corr = (float) (corr + (r - corr) * FrameUnits::smoothing (kCorrelationFollow, k));
    }

    // Needs left and right filled, and has to come before the comparison below, which includes the
    // colours.
    colourFrames (n);
    // Silence settles every input once the correlation has decayed; the envelope shows only
    // through the gain, which stops rising at a quiet envelope.
    const auto changed = painted.begin().add (left).add (right).add (colours).add (corr).add (gain()).changed();
    // The result is kept in a variable because settle() needs it too. That call asks for a peak of
    // exactly 0, stricter than the power threshold above: a steady 0.0001 has a power of 1e-8,
    // which lets the correlation decay but does not count as silence there.
    if (changed)
        repaint();
    // The envelope still falls in a rest, unseen: the gain stopped rising at a quiet envelope.
    silenceRest.settle (peak == 0.0f, changed, n, restKey());
}

// Puts dotMode in the upper 32 bits and the silent colour in the lower, so a change of either
// gives another key. Without the colour, a theme change during silence would leave the key as it
// was.
std::uint64_t StereometerWidget::restKey() const
{
    // The dots' colouring, and the colour a silent frame takes from the theme's maps.
    const auto mapped = dotMode > kPlain && dotMode != kBands && dotMode != kBalance;
    // The same map and position that colourFrames() reaches for a level of 0: 0 * 0.68 + 0.32. The
    // two must stay in step, or the key would not follow the colour drawn. The other modes do not
    // depend on the theme's maps and use 0.
    const auto silentColour = mapped ? ColorMaps::sample (dotMode - 1, kStereoMapFloor, lookContext().theme()) : 0u;
    return ((std::uint64_t) (std::uint32_t) dotMode << 32) | silentColour;
}

void StereometerWidget::colourFrames (int n)
{
    if (dotMode <= kPlain)
        return; // no colouring: the list keeps what it held
    // One colour per frame, at the same index as left and right; paint() compares the sizes before
    // it trusts that pairing.
    colours.resize ((size_t) n);

    if (dotMode == kBands)
    {
        const auto rate = tap.sampleRate.load (std::memory_order_relaxed);
        // The band split depends on the sample rate, which the tap can change between ticks.
        midBands.designFor (rate);
    }

    const auto& theme = lookContext().theme();
    for (int i = 0; i < n; ++i)
    {
        const auto l = left[(size_t) i], r = right[(size_t) i];
        auto& out = colours[(size_t) i];
        if (dotMode == kBalance)
        {
            const auto al = std::abs (l), ar = std::abs (r);
            if (al + ar > 1.0e-9f)
            {
                // From -1 for left alone to 1 for right alone. With l = 0.3 and r = 0.1, b is -0.5
                // and the components are 0.5, 0.5 * 0.85 = 0.425 and 0. A near-silent frame takes
                // the centre colour below, as the division would have nothing to work on.
                const auto b = (ar - al) / (al + ar);
                out = BandSplit::opaque (juce::jmax (-b, 0.0f), (1.0f - std::abs (b)) * kStereoGreen, juce::jmax (b, 0.0f));
            }
            else
            {
                out = BandSplit::opaque (0.0f, kStereoGreen, 0.0f);
            }
        }
        else if (dotMode == kBands)
        {
            // From the mid alone: a frame out of phase, whose mid is silent, is drawn black.
            const auto m = midBands.split ((l + r) * 0.5f);
            out = BandSplit::colourOf (std::abs (m.low), std::abs (m.mid), std::abs (m.high));
        }
        else
        {
            // For l = r = 0.2 the level is 0.283 * 2.2 = 0.62, which lands at 0.62 * 0.68 + 0.32 =
            // 0.74 on the map. Starting at 0.32 keeps quiet frames off the lowest part of the map.
            const auto level = juce::jlimit (0.0f, 1.0f, std::sqrt (l * l + r * r) * kStereoMapSpread);
            out = ColorMaps::sample (dotMode - 1, level * (1.0f - kStereoMapFloor) + kStereoMapFloor, theme);
        }
    }
}

// The scaled mode is automatic whatever stereoGain says. An envelope of 0.5 gives 0.92 / 0.5 =
// 1.84, which puts that peak at 0.92 of the radius; at 0.02 and below the quotient stays at 46,
// before the limits kMinGain and kMaxGain. A fixed choice beyond the table is held to its ends, so
// 9 gives 8x.
float StereometerWidget::gain() const noexcept
{
    if (stereoGain == 0 || mode == kScaled)
        return juce::jlimit (kMinGain, kMaxGain, kStereoLevelGain / juce::jmax (env, kStereoQuietest));
    return kFixedGain[juce::jlimit (0, 4, stereoGain)];
}

// A widget of 212 × 212 with the strip shown has 200 × 200 inside the inset; the strip takes 14
// and the gap 4, leaving a picture 182 high. Its centre is at (106, 97) and the radius is 182 *
// 0.5 * 0.94 = 85.5. The limits at 0 and the minimums keep sizes from turning negative in a widget
// smaller than its insets.
StereometerWidget::Geometry StereometerWidget::geometry() const
{
    Geometry geo;
    geo.w = juce::jmax (0.0f, (float) getWidth() - 2.0f * kStereoInset);
    geo.h = juce::jmax (0.0f, (float) getHeight() - 2.0f * kStereoInset);
    geo.pictureH = geo.h;
    if (stereoCorrBar)
    {
        const auto sh = juce::jmin (geo.h, kStereoStrip);
        geo.strip = { kStereoInset, kStereoInset + geo.h - sh, geo.w, sh };
        geo.pictureH = (geo.h - sh) - juce::jmin (geo.h - sh, kStereoStripGap);
    }
    geo.cx = kStereoInset + geo.w / 2.0f;
    geo.cy = kStereoInset + geo.pictureH / 2.0f;
    geo.d = juce::jmin (geo.w, geo.pictureH) * 0.5f * kStereoFill;
    // Half a disc needs its radius in height but twice that in width, so it can be larger: min
    // (182, 100) * 0.94 = 94 in the example above. Moving the centre down by half the radius, to
    // 144, centres the half disc, from 50 to 144, in the picture.
    if (polar() && stereoUnipolar)
    {
        geo.d = juce::jmin (geo.pictureH, geo.w / 2.0f) * kStereoFill;
        geo.cy += geo.d / 2.0f;
    }
    return geo;
}

// Equal channels point straight up in either mapping, and left alone goes to the left. The polar
// radius is capped at 1 and so stays within the outer guide; the rotated square has no cap, so a
// high gain can carry points past its diamond.
juce::Point<float> StereometerWidget::pointOf (float l, float r, const Geometry& geo, float g) const noexcept
{
    juce::Point<float> p;
    if (polar())
    {
        const auto rho = juce::jmin (std::sqrt (l * l + r * r) * kRootHalf * g, 1.0f);
        auto m = (l + r) * 0.5f, s = (r - l) * 0.5f;
        // A frame and its inverse are the same stereo position, so both are turned to a positive
        // mid. That holds the angle within ±90 degrees, and doubling it spreads the positions over
        // the full circle: left alone gives -45, drawn at -90, and opposite channels end at the
        // bottom.
        if (m < 0.0f)
        {
            m = -m;
            s = -s;
        }
        auto theta = 2.0f * std::atan2 (s, m);
        // Anything wider than one channel alone is held at the horizontal, since the lower half is
        // not shown.
        if (stereoUnipolar)
            theta = juce::jlimit (-juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, theta);
        p = { geo.cx + geo.d * rho * std::sin (theta), geo.cy - geo.d * rho * std::cos (theta) };
    }
    else
    {
        // At gain 1 the distances across and up add up to the radius times the louder channel, so
        // full scale lies on the outer diamond: l = r = 1 reaches its top corner, and l = 1, r = 0
        // the middle of its upper left edge.
        const auto q = geo.d / 1.4142135f * g;
        p = { geo.cx + (r - l) * kRootHalf * q, geo.cy - (l + r) * kRootHalf * q };
    }
    // Mirrors points below the centre line upwards. This matters for the rotated square; the polar
    // angle was already limited to the upper half.
    if (stereoUnipolar)
        p.y = geo.cy - std::abs (geo.cy - p.y);
    return p;
}

// The number of frames to advance per point, rounded up so that the points drawn never exceed the
// budget: one frame over the budget already gives 2. An empty window would give 0, and the minimum
// of 1 keeps the drawing loops advancing. The larger decision is the caller's, who passes whether
// the device draws.
int StereometerWidget::drawStep (bool onDevice) const noexcept
{
    const auto budget = onDevice && style == 0 ? kDeviceBudget : kCpuBudget;
    const auto n = (int) left.size();
    return juce::jmax (1, (n + budget - 1) / budget);
}

void StereometerWidget::paint (juce::Graphics& g)
{
    compare.capture (*this, "stereometer", forceCpu, [this] (juce::Graphics& into)
                     { paint (into); });

    const auto look = AnalyserLook::coloursFor (*this);
    if (backdrop.showBg)
        AnalyserLook::paintPanel (g, getLocalBounds().toFloat(), look);

    const auto geo = geometry();
    if (! picture())
    {
        g.setColour (look.label);
        g.setFont (lookContext().widgetFont (fontFamily, 14.0f, 600));
        g.drawText ("Correlation " + juce::String (corr, 2), juce::Rectangle<float> (kStereoInset, kStereoInset, geo.w, geo.pictureH), juce::Justification::centred, true);
    }
    else
    {
        if (backdrop.showGuides)
            paintGuides (g, geo, look);

        const auto n = (int) left.size();
        // The colour list can lag behind: it is left alone in plain mode and refilled by a tick,
        // not by a change of setting. When its size differs from the frames', the accent is used
        // instead of indexing past its end.
        const auto usable = dotMode != kPlain && (int) colours.size() == n;
        const auto onDevice = ! forceCpu && board.active() && WidgetPaint::gpuEffects();
        const auto step = drawStep (onDevice);
        // A line needs two frames; with fewer, the line style falls through to the CPU dots, which
        // draw nothing for an empty window. If the device fails, the CPU dots take a step worked
        // out afresh, because the device's step may belong to another budget.
        if (style == 1 && n >= 2)
            paintLines (g, geo, look, step, usable);
        else if (style == 1 || ! onDevice || ! paintDotsOnDevice (g, geo, look, step, usable))
            paintDotsOnCpu (g, geo, look, drawStep (false), usable);
    }

    if (stereoCorrBar)
        paintBar (g, geo, look);
}

void StereometerWidget::paintGuides (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look)
{
    static constexpr float kFractions[] { 1.0f, 0.66f, 0.33f };
    for (const auto fraction : kFractions)
    {
        const auto e = fraction * geo.d;
        shape.clear();
        if (polar())
        {
            // Arc angles run clockwise from the top, so this is the upper half; the lower half is
            // a second arc, left out when the picture is unipolar.
            shape.addCentredArc (geo.cx, geo.cy, e, e, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
            if (! stereoUnipolar)
                shape.addCentredArc (geo.cx, geo.cy, e, e, 0.0f, juce::MathConstants<float>::halfPi, 3.0f * juce::MathConstants<float>::halfPi, true);
        }
        else
        {
            // A diamond, because that is where pointOf() puts full scale in the rotated square.
            shape.startNewSubPath (geo.cx, geo.cy - e);
            shape.lineTo (geo.cx + e, geo.cy);
            shape.lineTo (geo.cx, geo.cy + e);
            shape.lineTo (geo.cx - e, geo.cy);
            shape.closeSubPath();
        }
        const auto outer = fraction == 1.0f;
        g.setColour (outer ? look.guide : look.guide.withAlpha ((juce::uint8) 0x80));
        g.strokePath (shape, juce::PathStrokeType (outer ? 1.4f : 1.0f));
    }
    g.setColour (look.guide);
    g.drawLine (geo.cx, geo.cy - geo.d, geo.cx, geo.cy + geo.d, 1.0f);
    g.drawLine (geo.cx - geo.d, geo.cy, geo.cx + geo.d, geo.cy, 1.0f);
}

void StereometerWidget::paintLines (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable)
{
    const auto n = (int) left.size();
    const auto gn = gain();
    const auto thickness = juce::jlimit (1.0f, 1.8f, 2.0f * geo.d * kStereoSizeShare);
    if (usable)
    {
        // Each segment takes the colour of its later frame. The loop ends before i + step leaves
        // the window, so a remainder shorter than a step is not drawn: 9 frames at step 3 give 0-3
        // and 3-6.
        for (int i = 0; i + step < n; i += step)
        {
            const auto a = pointOf (left[(size_t) i], right[(size_t) i], geo, gn);
            const auto b = pointOf (left[(size_t) (i + step)], right[(size_t) (i + step)], geo, gn);
            g.setColour (juce::Colour (colours[(size_t) (i + step)]).withAlpha ((juce::uint8) 0x9E));
            g.drawLine (a.x, a.y, b.x, b.y, thickness);
        }
        return;
    }
    // In one colour the whole trace is a single path, stroked once, so its translucent crossings
    // do not build up as separately drawn segments would.
    shape.clear();
    for (int i = 0; i < n; i += step)
    {
        const auto p = pointOf (left[(size_t) i], right[(size_t) i], geo, gn);
        if (i == 0)
            shape.startNewSubPath (p);
        else
            shape.lineTo (p);
    }
    g.setColour (look.accent.withAlpha ((juce::uint8) 0x66));
    g.strokePath (shape, juce::PathStrokeType (thickness));
}

// Renders the dots into an image of device pixels and draws that scaled back to logical size. The
// positions and the dot's side are therefore multiplied by the pixel scale, and the image is at
// least 1 × 1. False is returned before anything reaches g, so the caller can draw the same dots
// on the CPU without doubling them.
bool StereometerWidget::paintDotsOnDevice (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable)
{
    const auto s = AnalyserLook::pixelScale (g);
    const auto pw = juce::jmax (1, juce::roundToInt ((float) getWidth() * s));
    const auto ph = juce::jmax (1, juce::roundToInt ((float) getHeight() * s));
    const auto hs = juce::jlimit (0.8f, 1.4f, 2.0f * geo.d * kStereoSizeShare);
    const auto gn = gain();
    const auto plain = look.accent.withAlpha ((juce::uint8) 0x80).getARGB();

    dots.clear();
    for (int i = 0; i < (int) left.size(); i += step)
    {
        const auto p = pointOf (left[(size_t) i], right[(size_t) i], geo, gn) * s;
        // Replaces the colour's alpha with 0xCC, as the CPU dots do.
        const auto argb = usable ? (colours[(size_t) i] & 0x00FFFFFFu) | 0xCC000000u : plain;
        dots.push_back ({ p.x, p.y, 2.0f * hs * s, argb, 0, 0.0f, 1.0f });
    }

    const auto glow = Bloom::layerGlow (Bloom::Profile::Bar, kStereoDotGlow, s, kStereoDotGlowStrength, kStereoDotGlowSpread);
    const auto image = sprites.renderDots (pw, ph, dots, board.metersSupported() ? &glow : nullptr);
    if (! image.isValid())
    {
        board.reportFailure ("stereometer dots");
        return false;
    }
    // Puts the opacity back afterwards, as the correlation strip is drawn on the same context.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / s));
    return true;
}

// The half side comes from the same formula and limits as on the device, so the dots match in
// size. The accent is set once before the loop and stays in force unless each frame has a colour
// of its own.
void StereometerWidget::paintDotsOnCpu (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look, int step, bool usable)
{
    const auto hs = juce::jlimit (0.8f, 1.4f, 2.0f * geo.d * kStereoSizeShare);
    const auto gn = gain();
    g.setColour (look.accent.withAlpha ((juce::uint8) 0x80));
    for (int i = 0; i < (int) left.size(); i += step)
    {
        const auto p = pointOf (left[(size_t) i], right[(size_t) i], geo, gn);
        if (usable)
            g.setColour (juce::Colour ((colours[(size_t) i] & 0x00FFFFFFu) | 0xCC000000u));
        g.fillRect (p.x - hs, p.y - hs, 2.0f * hs, 2.0f * hs);
    }
}

// For a strip 200 wide at x = 6, each label takes 16 and the bar runs from 24 to 188, with its
// centre at 106. A correlation of 0.5 fills from 106 to 147, and -0.5 from 65 to 106. In a narrow
// strip the labels shrink to what is left and the bar's size stops at 0.
void StereometerWidget::paintBar (juce::Graphics& g, const Geometry& geo, const AnalyserLook::Colours& look)
{
    const auto strip = geo.strip;
    const auto lw = juce::jmin (strip.getWidth(), kStereoBarLabelW);
    const auto rest = strip.getWidth() - lw;
    const auto rw = juce::jmin (rest, kStereoBarLabelW);
    g.setColour (look.scale);
    g.setFont (lookContext().widgetFont (fontFamily, 9.0f, 400));
    g.drawText ("-1", juce::Rectangle<float> (strip.getX(), strip.getY(), lw, strip.getHeight()), juce::Justification::centred, false);
    g.drawText ("+1", juce::Rectangle<float> (strip.getX() + lw + rest - rw, strip.getY(), rw, strip.getHeight()), juce::Justification::centred, false);

    const juce::Rectangle<float> bar (strip.getX() + lw + 2.0f, strip.getY() + 3.0f, juce::jmax (0.0f, rest - rw - 4.0f), juce::jmax (0.0f, strip.getHeight() - 6.0f));
    if (backdrop.showBg)
    {
        g.setColour (look.well);
        g.fillRoundedRectangle (bar, kStereoBarCorner);
    }
    const auto c0 = bar.getCentreX();
    const auto v = c0 + juce::jlimit (-1.0f, 1.0f, corr) * bar.getWidth() / 2.0f;
    // A rectangle needs its left edge first, and v lies left of the centre for a negative
    // correlation.
    const juce::Rectangle<float> fill (juce::jmin (c0, v), bar.getY(), std::abs (v - c0), bar.getHeight());

    auto drawn = false;
    if (AnalyserLook::deviceDraws (board, forceCpu))
    {
        const auto s = AnalyserLook::pixelScale (g);
        barSpans.clear();
        AnalyserLook::fillAcross (barSpans, fill.getX() * s, fill.getRight() * s, fill.getY() * s, fill.getBottom() * s, look.accent);
        drawn = AnalyserLook::presentSpans (g, board, renderer, { getLocalBounds(), s, barSpans, barSpans, { .size = (float) bar.getHeight(), .feather = juce::roundToInt (kStereoSpreadShare * bar.getHeight()) }, "correlation" });
    }
    // Runs when the device was not used or did not succeed. The halo goes down first so that the
    // solid bar covers its middle; a correlation of 0 has no fill and leaves just the centre mark.
    if (! drawn && ! fill.isEmpty())
    {
        halo.area = getLocalBounds();
        shape.clear();
        shape.addRoundedRectangle (fill, kStereoBarCorner);
        halo.render (g, shape, look.accent, bar.getHeight(), 1.0f);
        g.setColour (look.accent);
        g.fillRect (fill);
    }

    if (bar.getHeight() > 0.0f)
    {
        g.setColour (look.label);
        g.fillRect (std::trunc (c0), bar.getY(), 1.0f, bar.getHeight());
    }
}

// The samples are coloured again at the next audioTick(), not here; dotMode is part of restKey(),
// so the key changes along with the theme.
void StereometerWidget::setColorTheme (int mapIndex)
{
    dotMode = AnalyserLook::bandedColourMode (mapIndex);
    repaint();
}

void StereometerWidget::writeSettings (juce::XmlElement& element) const
{
    if (fromLayout != nullptr)
        CarriedXml::addMissing (*fromLayout, element);
    // Set after the carried attributes, and setAttribute() replaces a value already there, so the
    // current settings win.
    element.setAttribute ("mode", mode);
    element.setAttribute ("style", style);
    element.setAttribute ("dotMode", dotMode);
    // A layout from the stand-in's era had none of these three: it saves again as it was
    // unless one was changed.
    if (extrasCarried || stereoUnipolar || stereoGain != 0 || ! stereoCorrBar)
    {
        element.setAttribute (kUnipolar, SettingText::fromBool (stereoUnipolar));
        element.setAttribute (kGain, stereoGain);
        element.setAttribute (kCorrBar, SettingText::fromBool (stereoCorrBar));
    }
    BackdropSettings::write (element, backdrop, backdropCarried);
}

void StereometerWidget::readSettings (const juce::XmlElement& element)
{
    fromLayout = std::make_unique<juce::XmlElement> (element);
    // No range limits on purpose: unknown modes show the correlation number, gains are limited
    // where they are used.
    mode = SettingText::readInt (element, "mode", mode);
    style = SettingText::readClamped (element, "style", 0, 1, style); // the editor lists Dots and Lines only
    dotMode = SettingText::readInt (element, "dotMode", dotMode);
    stereoUnipolar = SettingText::readSwitch (element, kUnipolar, stereoUnipolar);
    stereoGain = SettingText::readInt (element, kGain, stereoGain);
    stereoCorrBar = SettingText::readSwitch (element, kCorrBar, stereoCorrBar);
    // Remembers that at least one of the three was present, so a layout that spelled out their
    // default values gets them back when saved.
    extrasCarried = element.hasAttribute (kUnipolar) || element.hasAttribute (kGain) || element.hasAttribute (kCorrBar);
    backdropCarried = BackdropSettings::read (element, backdrop);
    // The older name counts when the newer one is absent; with both present, "showGuides" decides.
    if (! element.hasAttribute ("showGuides") && element.hasAttribute (kOldGuides))
        backdrop.showGuides = SettingText::readSwitch (element, kOldGuides, true);
}

std::unique_ptr<juce::Component> StereometerWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // Turns null when the widget is deleted, as the editor's callbacks may still be held then.
    juce::Component::SafePointer<StereometerWidget> self (this);

    stack->addGroup ("Display");
    stack->addChoice ("Mode", { "Scaled", "Linear", "Lissajous", "Correlation" }, positionOf (kModeValues, mode), rowAction (self, onChanged, [] (StereometerWidget& w, int item)
                                                                                                                             { w.mode = kModeValues[juce::jlimit (0, 3, item)]; w.repaint(); }));
    stack->addChoice ("Polarity", { "Unipolar", "Bipolar" }, stereoUnipolar ? 0 : 1, rowAction (self, onChanged, [] (StereometerWidget& w, int item)
                                                                                                { w.stereoUnipolar = item == 0; w.repaint(); }));
    // The limit applies to the item shown; a stored gain outside the list is kept until another is
    // chosen.
    stack->addChoice ("Gain", { "Auto", "1x", "2x", "4x", "8x" }, juce::jlimit (0, 4, stereoGain), rowAction (self, onChanged, [] (StereometerWidget& w, int item)
                                                                                                              { w.stereoGain = item; w.repaint(); }));
    stack->addChoice ("Style", { "Dots", "Lines" }, style, rowAction (self, onChanged, [] (StereometerWidget& w, int item)
                                                                      { w.style = item; }));
    stack->addGroup ("Look");
    stack->addChoice ("Gradient", { "Static", "RGB", "Multiband", "Magma", "Viridis", "Ice", "Mono", "Neon" }, positionOf (kDotValues, dotMode), rowAction (self, onChanged, [] (StereometerWidget& w, int item)
                                                                                                                                                            { w.dotMode = kDotValues[juce::jlimit (0, 7, item)]; }));
    stack->addToggle ("Correlation bar", stereoCorrBar, rowAction (self, onChanged, [] (StereometerWidget& w, bool on)
                                                                   { w.stereoCorrBar = on; w.repaint(); }));
    addBackdropRows (*stack, backdrop, *this, onChanged, true);
    return stack;
}
