/*
 * Paints the beats of a bar as a row of blocks or dots and lights the current one, reading a
 * borrowed Metronome through atomics. audioTick() decides whether a frame needs painting; paint()
 * then loads the values anew, takes its rectangles from layoutFor() and draws text, ticks, glow
 * and beats in that order. The settings editor and readSettings() both set the public style and
 * show flags, which writeSettings() stores before it fills in the rest from the element last read.
 */
#include "widgets/timeline/BeatBarWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/SettingsStack.h"
#include "engine/audio/Metronome.h"
#include "look/HarmoFonts.h"
#include "look/WidgetPaint.h"
#include "widgets/timeline/IdleMetronome.h"
#include "widgets/timeline/MetronomeBar.h"

#include <cmath>

namespace
{
namespace Key
{
    const juce::Identifier style ("beatBarStyle"), showBpm ("beatBarShowBpm"), showBar ("beatBarShowBar");
} // namespace Key

constexpr int kMaxBeats = 16;
constexpr float kFadeOverBeat = 0.35f;

int beatRound (float v)
{
    return (int) std::lround (v);
}
} // namespace

WidgetType BeatBarWidget::widgetType()
{
    return { .id = "beatBar",
             .title = "Beat Bar",
             .caption = "Beat Bar",
             .category = WidgetCategory::rhythmAndTiming,
             .paletteOrder = 1,
             .defaultW = 5,
             .defaultH = 1,
             .minW = 1,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<BeatBarWidget> (metronomeOf (context)); } };
}

BeatBarWidget::BeatBarWidget (Metronome& m)
    : metronome (m)
{
}

BeatBarWidget::~BeatBarWidget() = default;

// The fraction is held to 0..1 first, so a value outside can neither brighten the colour nor dim
// it below 65 %. Halfway through a beat, 1 - 0.35 * 0.5 leaves 0.825 of the brightness.
juce::Colour BeatBarWidget::litColour (juce::Colour base, float beatFraction)
{
    return base.withMultipliedBrightness (1.0f - kFadeOverBeat * juce::jlimit (0.0f, 1.0f, beatFraction));
}

void BeatBarWidget::audioTick()
{
    const bool running = metronome.controls().running.load (std::memory_order_relaxed);
    const auto& shown = metronome.published();
    const int counter = shown.tickCount.load (std::memory_order_relaxed);
    // A stopped metronome's tempo or meter changes too (a tap, a typed tempo): shown at once.
    const auto tempoAndMeter = std::make_tuple (std::lround (shown.shownBpm.load (std::memory_order_relaxed)),
                                                shown.shownNumerator.load (std::memory_order_relaxed),
                                                shown.shownDenominator.load (std::memory_order_relaxed));
    // A running metronome repaints on each call because the lit colour follows beatFraction.
    // lastRunning adds one more frame after a stop, which draws the beats unlit; without it the
    // last lit block would stay on screen.
    if (running || lastRunning || counter != lastBeatCounter || tempoAndMeter != lastTempoAndMeter)
        repaint();
    lastBeatCounter = counter;
    lastRunning = running;
    lastTempoAndMeter = tempoAndMeter;
}

//==============================================================================
void BeatBarWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute (Key::style, (int) style);
    element.setAttribute (Key::showBpm, showBpm ? 1 : 0);
    element.setAttribute (Key::showBar, showBar ? 1 : 0);
    // The widget's own attributes go in first: only what the element still lacks is added, so an
    // old value in the copy can't replace a live one.
    if (carried != nullptr)
        CarriedXml::addMissing (*carried, element);
}

void BeatBarWidget::readSettings (const juce::XmlElement& element)
{
    carried = std::make_unique<juce::XmlElement> (element);
    // A missing attribute leaves the style as it is; 2 reads as dots and -1 as blocks.
    if (element.hasAttribute (Key::style))
        style = SettingText::readInt (element, Key::style, 0) > 0 ? Style::dots : Style::blocks;
    showBpm = SettingText::readBool (element, Key::showBpm, showBpm);
    showBar = SettingText::readBool (element, Key::showBar, showBar);
    repaint();
}

std::unique_ptr<juce::Component> BeatBarWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    stack->watchSubject (this);
    // The editor's callbacks may run after the widget is gone. A SafePointer turns null when its
    // component is deleted, so each callback checks it before touching the widget.
    juce::Component::SafePointer<BeatBarWidget> self (this);
    const auto after = [self, onChanged]
    {
        if (self != nullptr)
            self->repaint();
        if (onChanged)
            onChanged();
    };

    stack->addGroup ("Look");
    stack->addChoice ("Style", { "Blocks", "Dots" }, (int) style, [self, after] (int index)
                      {
                          if (self == nullptr)
                              return;
                          self->style = index > 0 ? Style::dots : Style::blocks;
                          after(); });
    stack->addToggle ("Show BPM", showBpm, [self, after] (bool on)
                      {
                          if (self == nullptr)
                              return;
                          self->showBpm = on;
                          after(); });
    stack->addToggle ("Show bar", showBar, [self, after] (bool on)
                      {
                          if (self == nullptr)
                              return;
                          self->showBar = on;
                          after(); });
    stack->sizeToFit();
    return stack;
}

//==============================================================================
juce::Font BeatBarWidget::textFont (float size) const
{
    return fontFamily.isNotEmpty() ? HarmoFonts::familyFont (fontFamily, size, 500) : HarmoFonts::mono (lookContext().values().widgetFamily, size, 500);
}

// Gives out the height from the bottom up: text row, gap, ticks, gap, and the rest to the blocks.
// Each piece takes at most `free`, so a tiny widget ends with zero heights, not negative ones. For
// 400 x 60 with 4 beats, 2 clicks a beat and text: pad 5, free 50, text row 12 high at y 43, free
// 35 after a gap of 3, ticks 4 high at y 36, and blocks 29 high at y 5.
BeatBarWidget::Layout BeatBarWidget::layoutFor (int width, int height, int beats, int subdivision, bool withText)
{
    Layout layout;
    const int pad = juce::jmax (height / 12, 3);
    const float innerW = (float) juce::jmax (width - 2 * pad, 0);
    float free = (float) juce::jmax (height - 2 * pad, 0); // the height still to give out

    if (withText)
    {
        const int rowHeight = juce::jlimit (12, 30, beatRound (0.22f * free));
        const float th = juce::jmin ((float) rowHeight, free);
        layout.textRow = { (float) pad, (float) pad + free - th, innerW, th };
        layout.fontSize = juce::jlimit (10.0f, 22.0f, 0.8f * (float) rowHeight);
        free -= th;
        free -= juce::jmin ((float) (rowHeight / 4), free);
    }

    if (subdivision > 1)
    {
        const int tickH = juce::jlimit (3, 10, beatRound (0.12f * free));
        const float th = juce::jmin ((float) tickH, free);
        free -= th;
        const float y = (float) pad + free;
        free -= juce::jmin ((float) juce::jmax (tickH / 2, 2), free);
        // Each tick fills the left half of its slot, at least 1 px: 8 ticks in 390 px stand 48.75
        // px apart.
        const int n = beats * subdivision;
        const float c = innerW / (float) n;
        for (int i = 0; i < n; ++i)
            layout.ticks.emplace_back ((float) pad + (float) i * c, y, juce::jmax (0.5f * c, 1.0f), th);
    }

    // `beats` must be at least 1, which paint() ensures. In 390 px, 4 beats get gaps of 7.8 and
    // widths of (390 - 3 * 7.8) / 4 = 91.65.
    const float gap = juce::jlimit (3.0f, 14.0f, 0.02f * innerW);
    const float bw = (innerW - (float) (beats - 1) * gap) / (float) beats;
    for (int i = 0; i < beats; ++i)
        layout.blocks.emplace_back ((float) pad + (float) i * (bw + gap), (float) pad, bw, free);
    return layout;
}

juce::String BeatBarWidget::positionText() const
{
    const bool running = metronome.controls().running.load (std::memory_order_relaxed);
    const auto& shown = metronome.published();
    // The published bar and beat count from 0: bar 2, beat 3 reads "3.4".
    const int bar = running ? shown.currentBar.load (std::memory_order_relaxed) + 1 : 1;
    const int beat = running ? shown.currentBeat.load (std::memory_order_relaxed) + 1 : 1;
    return juce::String (bar) + "." + juce::String (beat);
}

juce::String BeatBarWidget::tempoText() const
{
    // Rounds as audioTick() does, so while stopped the text changes just when a repaint is asked
    // for.
    return juce::String (std::lround (metronome.published().shownBpm.load (std::memory_order_relaxed))) + " BPM";
}

void BeatBarWidget::paint (juce::Graphics& g)
{
    const auto& theme = lookContext().theme();
    const auto& shown = metronome.published();
    const bool running = metronome.controls().running.load (std::memory_order_relaxed);
    // The clamp keeps layoutFor() from dividing by zero and the row at 16 blocks at most. The
    // subdivision is held to 1 or more because the tick loop divides by it.
    const int beats = juce::jlimit (1, kMaxBeats, shown.shownNumerator.load (std::memory_order_relaxed));
    const int subdiv = juce::jmax (metronome.controls().subdivision.load (std::memory_order_relaxed), 1);
    const int beat = running ? shown.currentBeat.load (std::memory_order_relaxed) : 0;
    const float phase = shown.beatFraction.load (std::memory_order_relaxed);
    const auto layout = layoutFor (getWidth(), getHeight(), beats, subdiv, showBpm || showBar);

    if (! layout.textRow.isEmpty())
    {
        g.setFont (textFont (layout.fontSize));
        if (showBar)
        {
            g.setColour (juce::Colour (theme.textSecondary));
            g.drawText (positionText(), layout.textRow, juce::Justification::centredLeft, false);
        }
        if (showBpm)
        {
            g.setColour (juce::Colour (theme.textTertiary));
            g.drawText (tempoText(), layout.textRow, juce::Justification::centredRight, false);
        }
    }

    for (size_t i = 0; i < layout.ticks.size(); ++i)
    {
        // The first tick of each group falls on the beat and gets the stronger role: with 2 clicks
        // a beat, ticks 0, 2, 4 and so on.
        g.setColour (juce::Colour (i % (size_t) subdiv == 0 ? theme.textTertiary : theme.border));
        g.fillRoundedRectangle (layout.ticks[i], 1.0f);
    }

    const bool dots = style == Style::dots;
    const auto dotOf = [] (juce::Rectangle<float> block)
    {
        // Gaps can use up more than the width (16 beats in 40 px have 15 gaps of 3), which makes
        // the block width negative; the diameter then stops at 0.
        const float d = juce::jmax (0.8f * juce::jmin (block.getHeight(), block.getWidth()), 0.0f);
        return juce::Rectangle<float> (d, d).withCentre (block.getCentre());
    };
    const auto baseOf = [&theme] (int i)
    { return juce::Colour (i == 0 ? theme.beatDownbeat : MetronomeBar::kBeatColour); };

    const bool glow = WidgetPaint::glowOn();
    // The glow goes down first, so the beats are painted over it. The range check protects the
    // index: beat and numerator are loaded separately and may not match while the meter changes.
    if (running && glow && beat >= 0 && beat < beats)
    {
        const auto block = layout.blocks[(size_t) beat];
        const float reach = juce::jmin (block.getHeight(), block.getWidth());
        juce::Path shape;
        if (dots)
            shape.addEllipse (dotOf (block));
        else
            shape.addRoundedRectangle (block, 4.0f);
        halo.area = getLocalBounds();
        halo.feather = juce::jmax (beatRound (0.35f * reach), 0);
        halo.render (g, shape, litColour (baseOf (beat), phase), reach, 1.0f);
    }

    for (int i = 0; i < beats; ++i)
    {
        const auto block = layout.blocks[(size_t) i];
        const bool lit = running && i == beat;
        const auto base = baseOf (i);
        const juce::Colour colour = lit ? litColour (base, phase) : juce::Colour (theme.bgElevated);
        if (dots)
        {
            const auto dot = dotOf (block);
            if (lit && ! glow)
            {
                // Takes the glow's place when it is off, in the undimmed base colour. The cast
                // selects the overload that takes 0 to 255, where 0x40 is about a quarter.
                g.setColour (base.withAlpha ((juce::uint8) 0x40));
                g.fillEllipse (dot.expanded (0.18f * dot.getWidth()));
            }
            g.setColour (colour);
            g.fillEllipse (dot);
            continue;
        }
        if (lit && ! glow)
        {
            g.setColour (base.withAlpha ((juce::uint8) 0x38));
            g.fillRoundedRectangle (block.expanded (2.0f), 5.0f);
        }
        g.setColour (colour);
        g.fillRoundedRectangle (block, 4.0f);
        g.setColour (juce::Colour (lit ? theme.border : theme.faceplateBorder));
        g.drawRoundedRectangle (block.reduced (0.5f), 4.0f, 1.0f);
    }
}
