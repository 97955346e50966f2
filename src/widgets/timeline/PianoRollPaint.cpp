// The piano roll's drawing: backdrop, guides, glow and bars, for the trail or the falling notes.

#include "widgets/timeline/PianoRollWidget.h"

#include "look/ColorMaps.h"
#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/WidgetPaint.h"
#include "music/StaffNotation.h"
#include "widgets/keyboard/KeyboardWidget.h"
#include "widgets/timeline/RollGlow.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The theme colours the roll paints with, read in one place. */
struct RollColours
{
    juce::Colour backdrop, guide, message;
};

RollColours rollColours (const Theme& theme)
{
    return { juce::Colour (theme.bgElevated).withAlpha ((juce::uint8) 0x59),
             juce::Colour (theme.border),
             juce::Colour (theme.textTertiary) };
}

constexpr float kGlowReachPerLane = 0.35f; // glow radius per lane width at glow amount 1
constexpr int kMaxGlowLayers = 10;
constexpr double kSameRow = 1.0e-6; // rows the clock may stand off a whole row and still be on it
constexpr float kBorderAlpha = 0.45f;
constexpr float kBorderReach = 1.0f; // beyond a bar's outline its 1 px border and antialiasing reach less

juce::Path barPath (const PianoRollWidget::Drawn& d, bool edgeAtTop)
{
    juce::Path path;
    if (d.radius <= 0.5f)
    {
        path.addRectangle (d.x, d.y, d.w, d.h);
        return path;
    }
    // A bar touching the edge meets it with square corners.
    const bool roundTop = ! (edgeAtTop && d.edgeSquare);
    const bool roundBottom = ! (! edgeAtTop && d.edgeSquare);
    path.addRoundedRectangle (d.x, d.y, d.w, d.h, d.radius, d.radius, roundTop, roundTop, roundBottom, roundBottom);
    return path;
}
} // namespace

juce::Colour PianoRollWidget::barColour (int note, const Frame& f) const
{
    if (rollColor == -1 && f.map.keyboard != nullptr)
        return f.map.keyboard->keyboard.heldColour (note).withAlpha (1.0f);

    const int mode = rollColor == -1 ? 1 : rollColor;
    if (mode == 0)
    {
        const int tonic = StaffNotation::clampKey (keyIndex) % 12;
        const int r = ((note - tonic) % 12 + 12) % 12;
        float hue = (float) ((7 * r) % 12) / 12.0f + 0.6667f;
        hue -= std::floor (hue);
        return juce::Colour::fromHSV (hue, 0.95f, 1.0f, 1.0f);
    }
    if (mode == 1)
    {
        // Always across the roll's own range, also when attached.
        const float t = rollHigh > rollLow ? juce::jlimit (0.0f, 1.0f, (float) (note - rollLow) / (float) (rollHigh - rollLow)) : 0.5f;
        return juce::Colour (WidgetPaint::accent (lookContext().theme().accentPaint).at (t)).withAlpha (1.0f);
    }
    const int p = ((note % 12) + 12) % 12;
    return juce::Colour (ColorMaps::sample (mode - 2, 0.45f + 0.55f * (float) ((7 * p) % 12) / 11.0f, lookContext().theme()));
}

void PianoRollWidget::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto f = frame();
    const auto look = rollBackdropLook (*this, f);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Point<int> size { getWidth(), getHeight() };
    const auto device = RollGlow::deviceSize (size, scale);
    const juce::Image* under = nullptr;
    // A roll wider than the glow's largest image keeps no picture either: it would not cover it.
    if (RollBackdrop::keepsAt (scale) && device == size * juce::roundToInt (scale))
        under = &keptBackdrop.picture (look, scale, device);
    else
        RollBackdrop::paint (g, look);

    std::vector<Drawn> drawn;
    drawn.reserve (bars.size());
    const BarSink sink = [&] (int note, float nearPx, float farPx, bool edgeSquare)
    {
        if (auto d = emit (note, nearPx, farPx, edgeSquare, f))
            drawn.push_back (*d);
    };
    const double t = now();
    if (rollMode == Mode::liveTrail)
        collectTrail (sink, f, t);
    else
        collectFalling (sink, f);

    if (! drawn.empty() && WidgetPaint::glowOn())
    {
        // Over a kept picture the trail's glow is kept too: laid where the clock stood on a
        // whole device row, it moves by whole rows and only what changed is laid anew. It
        // lags the bars by less than half a row, which its softness hides.
        const auto* glowing = &drawn;
        std::optional<RollGlow::Scroll> scroll;
        if (rollMode == Mode::liveTrail && under != nullptr)
        {
            const double rowsPerSecond = (double) f.pixelsPerSecond * (double) scale;
            scroll = RollGlow::Scroll { std::llround (t * rowsPerSecond), rowsPerSecond, f.edgeAtTop, keptBackdrop.generation() };
            if (const double shownAt = (double) scroll->row / rowsPerSecond; std::abs (shownAt - t) * rowsPerSecond > kSameRow)
            {
                glowDrawn.clear();
                collectTrail ([&] (int note, float nearPx, float farPx, bool edgeSquare)
                              {
                                  if (auto d = emit (note, nearPx, farPx, edgeSquare, f))
                                      glowDrawn.push_back (*d); },
                              f,
                              shownAt);
                glowing = &glowDrawn;
            }
        }
        glow->render (g, *glowing, glowRadius (f.laneWidth, WidgetPaint::glowAmount()), size, under, scroll);
    }
    else if (under != nullptr)
        g.drawImageTransformed (*under, juce::AffineTransform::scale (1.0f / scale));

    paintBars (g, drawn, f);

    if (rollMode == Mode::falling && (file == nullptr || ! file->published().loaded.load (std::memory_order_relaxed)))
        paintEmptyFileMessage (g);
}

RollBackdrop::Look rollBackdropLook (const PianoRollWidget& roll, const PianoRollWidget::Frame& f)
{
    const auto colours = rollColours (roll.lookContext().theme());
    RollBackdrop::Look look;
    look.size = { roll.getWidth(), roll.getHeight() };
    if (roll.backdrop.showBg)
        look.fill = colours.backdrop;
    if (roll.backdrop.showGuides)
    {
        look.guide = colours.guide;
        for (int note = f.low; note <= f.high; ++note)
            if (note % 12 == 0)
                if (const auto lane = roll.keySpan (note, f.map); ! lane.isEmpty())
                    look.octave.push_back (lane.getStart());
        look.edgeY = f.edgeY;
    }
    return look;
}

PianoRollWidget::GlowLayers PianoRollWidget::glowLayers (float radius)
{
    if (radius <= 0.5f)
        return {};
    int layers = std::min ((int) std::ceil (radius / 1.5f), kMaxGlowLayers);
    if (layers < 4)
        layers = 3;
    // n layers stacked reach 40 % of the colour's alpha.
    return { layers, 1.0f - std::pow (0.6f, 1.0f / (float) layers) };
}

float PianoRollWidget::glowRadius (float laneWidth, float amount)
{
    return laneWidth * kGlowReachPerLane * amount;
}

void PianoRollWidget::paintBars (juce::Graphics& g, const std::vector<Drawn>& drawn, const Frame& f) const
{
    const juce::PathStrokeType border (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // White-key bars first, so black-key bars lie over them as the keys do.
    for (const bool blackPass : { false, true })
        for (const auto& d : drawn)
        {
            if (d.black != blackPass)
                continue;
            const auto path = barPath (d, f.edgeAtTop);
            const auto colour = juce::Colour (d.colour);
            // A path fill sets up every row of the clip: clipped to the bar (and its border)
            // first, each bar costs its own rows only and lays the same pixels.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (path.getBounds().expanded (kBorderReach).getSmallestIntegerContainer());
            g.setColour (colour);
            g.fillPath (path);
            if (rollBorder)
            {
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (kBorderAlpha * (float) colour.getAlpha())));
                g.strokePath (path, border);
            }
        }
}

void PianoRollWidget::paintEmptyFileMessage (juce::Graphics& g) const
{
    const float height = (float) getHeight();
    const float size = 0.08f * height < 11.0f ? 11.0f : std::min (15.0f, 0.08f * height);
    g.setFont (LookContext::of (*this).widgetFont (fontFamily, size, 400));
    g.setColour (rollColours (lookContext().theme()).message);
    g.drawFittedText ("Load a MIDI file to see falling notes",
                      juce::Rectangle<int> (8, 8, std::max (getWidth() - 16, 0), std::max (getHeight() - 16, 0)),
                      juce::Justification::centred,
                      2,
                      0.0f);
}
