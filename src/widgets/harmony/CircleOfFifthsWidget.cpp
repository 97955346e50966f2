/*
 * Feeds a circle-of-fifths chart from the music state, the note naming and the user's settings,
 * and places particle effects on its discs and edges. The chart is a child that holds the drawn
 * values; each setter here compares first and repaints only on a difference. Chords take the
 * narrower path through showChord. The effect methods take positions from the chart's geometry but
 * notes from the state they are given, so they do not depend on what was last painted.
 */
#include "widgets/harmony/CircleOfFifthsWidget.h"

#include "base/SettingText.h"
#include "canvas/SettingsStack.h"
#include "look/fx/Particles.h"
#include "music/StaffNotation.h"
#include "widgets/harmony/ChordNaming.h"
#include "widgets/harmony/StruckPitchClasses.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDesignedStyles = 5; // particle styles from here on are designed strikes
constexpr int kFireworks = 3;
// Minus a quarter turn: y grows downwards on screen, so a negative angle points up.
constexpr float kUpAngle = -1.5707964f;

/** The burst fields every circle request shares. */
Fx::BurstSpec circleRequest (juce::Point<float> at, juce::uint32 argb, float size)
{
    Fx::BurstSpec b;
    b.x = at.x;
    b.y = at.y;
    b.argb = argb | 0xFF000000u;
    b.size = size;
    b.direction = kUpAngle;
    b.emissionWidth = 0.0f;
    b.shape = b.streak = b.ember = 0;
    b.scale = 1.0f;
    b.flash = 0.0f;
    b.children = 0;
    b.rate = 0.0f;
    b.gravity = b.turbulence = 0.0f;
    b.line = 0;
    b.lineX = b.lineY = 0.0f;
    b.wobble = 0.0f;
    b.drag = 1.0f;
    b.designed = 0;
    return b;
}
} // namespace

WidgetType CircleOfFifthsWidget::widgetType()
{
    return { .id = "circleOfFifths",
             .title = "Circle of Fifths",
             .caption = "Circle",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 3,
             .defaultW = 4,
             .defaultH = 4,
             .minW = 2,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<CircleOfFifthsWidget> (context.midiHub); } };
}

CircleOfFifthsWidget::CircleOfFifthsWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
    // Both vectors get room for twelve because showChord swaps them: whichever one becomes the
    // scratch buffer next already has its storage.
    scratchPitchClasses.reserve (12);
    chart.pitchClasses.reserve (12);
    addAndMakeVisible (chart);
}

void CircleOfFifthsWidget::resized()
{
    // The chart fills the widget, so its offset is zero; the effect methods still add its position
    // and would stay right if it were inset.
    chart.setBounds (0, 0, getWidth(), getHeight());
}

// Brings the state into the form the chart expects, then compares it with what is shown, so that
// repeated identical states cost no repaint.
void CircleOfFifthsWidget::setMusicState (const MusicState& state)
{
    // Named as the chord name widget names it, so both show the same text.
    auto name = ChordNaming::symbolFor (state.chord, namingStyle(), keyIndex);

    scratchPitchClasses.clear();
    // The double modulo also wraps negative values: -1 becomes 11, and 14 becomes 2.
    for (const int pc : state.pitchClasses)
        scratchPitchClasses.push_back (((pc % 12) + 12) % 12);
    std::sort (scratchPitchClasses.begin(), scratchPitchClasses.end());
    // std::unique removes only adjacent duplicates, so the sort must come first. The sorted form
    // also makes the comparison below independent of the order of the notes.
    scratchPitchClasses.erase (std::unique (scratchPitchClasses.begin(), scratchPitchClasses.end()), scratchPitchClasses.end());

    // Negative means no root and must stay -1; wrapping it like the notes would turn it into B.
    const int root = state.rootPc < 0 ? -1 : state.rootPc % 12;

    if (scratchPitchClasses == chart.pitchClasses && root == chart.rootPc && name == chart.chordName)
        return;

    chart.chordName = std::move (name);
    // Afterwards the scratch vector holds the previous chord, which the clear at the start of the
    // next call discards.
    chart.showChord (scratchPitchClasses, root);
}

// Adds one request for each struck pitch class, centred on its disc and coloured by its position
// on the ring. Nothing is added while the chart is too small to draw.
void CircleOfFifthsWidget::effectBursts (const MusicState& state, const std::vector<int>& newNotes, int style, std::vector<Fx::BurstSpec>& out) const
{
    const auto geometry = CircleOfFifthsChart::geometryFor (chart.getWidth(), chart.getHeight());
    if (! geometry.valid)
        return;

    const auto offset = chart.getPosition().toFloat();
    const auto& paint = effectiveAccent (lookContext().theme().accentPaint); // fed outside any paint
    forEachStruckPitchClass (newNotes, [&] (int pc)
                             {
        const int j = CircleOfFifthsChart::positionOf (pc);
        auto b = circleRequest (geometry.centre (j) + offset, paint.at ((float) j / 11.0f), geometry.r);

        if (style >= kDesignedStyles)
        {
            b.spread = 0.45f;
            b.count = 1;
            b.speed = 1.0f;
            b.sizeFactor = 1.0f;
            b.lifeFactor = 0.5f;
            b.brightness = 2.6f;
            b.designed = 1;
        }
        else
        {
            // The root gets the stronger burst whether or not root highlighting is on: 28
            // particles against 14, or for fireworks 16 with 7 children against 8 with 4.
            const bool isRoot = pc == state.rootPc;
            const bool fireworks = style == kFireworks;
            b.spread = juce::MathConstants<float>::pi;
            b.count = fireworks ? (isRoot ? 16 : 8) : (isRoot ? 28 : 14);
            b.speed = isRoot && ! fireworks ? 0.75f : 0.6f;
            b.sizeFactor = fireworks ? 0.15f : 0.0f;
            b.lifeFactor = 0.8f;
            b.brightness = 1.0f;
            b.children = fireworks ? (isRoot ? 7 : 4) : 0;
        }
        out.push_back (b); });
}

// Adds a line request along each polygon edge while a chord is held, for designed styles only.
// With fewer than two distinct pitch classes there is no edge.
void CircleOfFifthsWidget::effectSustain (const MusicState& state, int style, std::vector<Fx::BurstSpec>& out) const
{
    if (style < kDesignedStyles)
        return;

    const auto geometry = CircleOfFifthsChart::geometryFor (chart.getWidth(), chart.getHeight());
    if (! geometry.valid)
        return;

    // Flags fold octaves and duplicates together, so ring cannot receive more than its twelve
    // entries.
    bool present[12] {};
    for (const int pc : state.pitchClasses)
        present[((pc % 12) + 12) % 12] = true;

    // Circle order: position j holds pitch class 7j mod 12.
    int ring[12];
    int n = 0;
    for (int j = 0; j < 12; ++j)
        if (present[CircleOfFifthsChart::pitchClassAt (j)])
            ring[n++] = CircleOfFifthsChart::pitchClassAt (j);
    if (n < 2)
        return;

    const auto offset = chart.getPosition().toFloat();
    const auto& paint = effectiveAccent (lookContext().theme().accentPaint); // fed outside any paint
    const float r = geometry.r;
    // Two notes share a single edge; going round the ring would add it twice.
    const int edgeCount = n == 2 ? 1 : n;

    for (int i = 0; i < edgeCount; ++i)
    {
        const int a = ring[i], b = ring[(i + 1) % n];
        const auto pa = geometry.centre (CircleOfFifthsChart::positionOf (a));
        const auto pb = geometry.centre (CircleOfFifthsChart::positionOf (b));
        const auto d = pb - pa;
        const float len = std::hypot (d.x, d.y);
        // Skips edges whose discs overlap or have less than 2 px between their rims. It also keeps
        // a zero length away from the division below.
        if (2.0f * r + 2.0f > len)
            continue;

        const auto unit = d / len;
        auto s = circleRequest (pa + unit * r + offset, paint.at ((float) CircleOfFifthsChart::positionOf (a) / 11.0f), r);
        s.spread = 0.45f;
        s.count = 1;
        s.speed = 1.0f;
        s.sizeFactor = 1.0f;
        s.lifeFactor = 1.1f;
        s.brightness = 1.4f;
        s.rate = 9.0f;
        s.line = 1;
        // The line starts at the rim of the first disc and ends at the rim of the second. On a 200
        // px chart C to G is about 39.2 px between centres, less 27.2 for the two radii, leaving a
        // line of about 12 px.
        s.lineX = unit.x * (len - 2.0f * r);
        s.lineY = unit.y * (len - 2.0f * r);
        out.push_back (s);
    }
}

void CircleOfFifthsWidget::writeSettings (juce::XmlElement& element) const
{
    // Accidentals are stored as -1 to follow the key, 0 for flats and 1 for sharps. The older
    // cofSharps attribute is read but not written, so saving moves a layout to the new form.
    element.setAttribute ("cofHighlightRoot", cofHighlightRoot ? 1 : 0);
    element.setAttribute ("cofAccidentals", cofAccidentals);
}

void CircleOfFifthsWidget::readSettings (const juce::XmlElement& element)
{
    setHighlightRoot (SettingText::readSwitch (element, "cofHighlightRoot", cofHighlightRoot));

    if (element.hasAttribute ("cofAccidentals"))
        cofAccidentals = SettingText::readClamped (element, "cofAccidentals", -1, 1, cofAccidentals);
    else
        // Layouts from before the three-way choice knew only sharps or not; "not" meant what
        // following the key gives in C, so it never becomes a fixed choice of flats.
        cofAccidentals = SettingText::readSwitch (element, "cofSharps", false) ? 1 : -1;

    // Runs after either branch, since the chart draws from its own resolved flag and not from
    // cofAccidentals.
    applyAccidentals();
}

void CircleOfFifthsWidget::setHighlightRoot (bool on)
{
    // The widget's copy is what gets saved, the chart's is what gets drawn. The repaint covers the
    // whole chart because emphasis changes on the other lit discs too, not just on the root.
    cofHighlightRoot = on;
    if (chart.highlightRoot != on)
    {
        chart.highlightRoot = on;
        chart.repaint();
    }
}

// Resolves the three-way choice to the chart's yes or no. It must run again whenever the choice or
// the key changes.
void CircleOfFifthsWidget::applyAccidentals()
{
    bool sharps = cofAccidentals == 1;
    if (cofAccidentals < 0)
    {
        const auto& keys = StaffNotation::keys();
        // Only keys with sharps count: G with one fifth gives sharps, while C with 0 and F with -1
        // give flats. The index is clamped, and an empty key list also gives flats.
        sharps = ! keys.empty() && keys[(size_t) juce::jlimit (0, (int) keys.size() - 1, keyIndex)].fifths > 0;
    }

    if (sharps != chart.sharps)
    {
        chart.sharps = sharps;
        chart.repaint();
    }
}

void CircleOfFifthsWidget::refreshNoteNames()
{
    const int style = namingStyle();
    if (style != chart.nameStyle)
    {
        chart.nameStyle = style;
        chart.repaint();
    }
    // Outside the style test because the key alone can change the spelling.
    applyAccidentals();
}

void CircleOfFifthsWidget::fontFamilyChanged()
{
    if (fontFamily == chart.fontFamily)
        return;
    // The chart picks the family up at its next paint. Disc pictures are keyed by typeface, so
    // those in the old font are not reused.
    chart.fontFamily = fontFamily;
    chart.repaint();
}

std::unique_ptr<juce::Component> CircleOfFifthsWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // The inspector may outlive the widget (undo, a layout switch): the rows check it first.
    juce::Component::SafePointer<CircleOfFifthsWidget> self (this);

    stack->addGroup ("Display");
    stack->addToggle ("Highlight root", cofHighlightRoot, [self, onChanged] (bool on)
                      {
                          if (self == nullptr)
                              return;
                          self->setHighlightRoot (on);
                          if (onChanged)
                              onChanged(); });
    // The list counts from 0 while the setting starts at -1, hence the shift by one each way:
    // follow key is item 0, flats 1, sharps 2.
    stack->addChoice ("Accidentals", { "Follow key", "Flats (Gb)", "Sharps (F#)" }, cofAccidentals + 1, [self, onChanged] (int item)
                      {
                          if (self == nullptr)
                              return;
                          self->cofAccidentals = juce::jlimit (0, 2, item) - 1;
                          // The chart is brought up to date before onChanged runs, so a listener
                          // finds the new choice already in effect.
                          self->applyAccidentals();
                          if (onChanged)
                              onChanged(); });
    return stack;
}
