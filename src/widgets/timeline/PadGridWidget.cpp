/*
 * Lays out note pads in a grid, plays them into the shared keyboard state and paints them by how
 * loud their notes are. Presses, drags and releases go through heldPads, which remembers the note
 * each pointer started so that the same note can be ended later. Layout is computed from the
 * current size on demand, and hit testing and painting both go through padBounds, so they agree on
 * where a pad is. A note's level comes from a held pad first, then from the widget's own device
 * or, without one, from the last music state.
 */
#include "widgets/timeline/PadGridWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/SettingsStack.h"
#include "engine/midi/MidiTrack.h"
#include "look/ColorMaps.h"
#include "look/HarmoFonts.h"
#include "look/WidgetPaint.h"
#include "look/glow/EmitterTint.h"
#include "music/NoteNames.h"

#include <algorithm>

namespace
{
namespace Key
{
    const juce::Identifier cols ("padCols"), rows ("padRows"), base ("padBase"), labels ("padLabels"), colorMap ("padColorMap");
} // namespace Key

constexpr int kNotes = 128;
constexpr int kMaxLabels = 2, kMaxColorMap = 5;
// JUCE numbers MIDI channels from 1. Note-offs must use the same channel as the note-ons, or the
// notes stay down.
constexpr int kChannel = 1;
constexpr int kHighestBaseChoice = 96; // the settings list C-1 .. C7
constexpr float kNoLookupLevel = 100.0f / 127.0f;
const juce::String kWaiting (juce::CharPointer_UTF8 (" \xe2\x80\x94 waiting for device"));

int clampSide (int n)
{
    // The lower limit of 1 also keeps the divisions by cols and rows in the layout code from
    // meeting a zero.
    return juce::jlimit (1, PadGridWidget::kMaxSide, n);
}
} // namespace

WidgetType PadGridWidget::widgetType()
{
    return { .id = "padGrid",
             .title = "Pad Grid",
             .caption = "Pad Grid",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 8,
             .defaultW = 4,
             .defaultH = 4,
             .minW = 2,
             .minH = 2,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<PadGridWidget> (context.keyboardState, context.padLevel, context.midiHub); } };
}

PadGridWidget::PadGridWidget (juce::MidiKeyboardState& state, std::function<int (int)> lookup, WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
    , keyboardState (state)
    , levelOf (std::move (lookup))
{
}

PadGridWidget::~PadGridWidget()
{
    releaseAll();
}

//==============================================================================
void PadGridWidget::releaseAll()
{
    if (heldPads.empty())
        return;
    for (const auto& [source, note] : heldPads)
        keyboardState.noteOff (kChannel, note, 0.0f);
    heldPads.clear();
    repaint();
}

void PadGridWidget::setGridSize (int columns, int rowsWanted)
{
    // Clamped before the comparison, so asking an 8-column grid for 12 columns counts as no change
    // and cuts off no held note.
    const int c = clampSide (columns), r = clampSide (rowsWanted);
    if (c == cols && r == rows)
        return;
    releaseAll();
    cols = c;
    rows = r;
    // A larger grid lowers the highest possible base: going from 4 by 4 to 8 by 8 moves the limit
    // from 112 to 64, so a base of 100 becomes 64. The new sides must be stored first, because
    // setBaseNote reads them.
    setBaseNote (baseNote);
    repaint();
}

void PadGridWidget::setBaseNote (int note)
{
    // Leaves room for the last pad: with 4 by 4 pads the limit is 128 - 16 = 112, and the top
    // right pad is then 112 + 15 = 127.
    const int n = juce::jlimit (0, kNotes - cols * rows, note);
    if (n != baseNote)
    {
        releaseAll();
        baseNote = n;
    }
    repaint();
}

float PadGridWidget::litLevel01 (int note) const
{
    // A pad under a pointer lights from the press itself, without waiting for a source to report
    // the note. The map is keyed by pointer, so its values have to be searched.
    if (std::any_of (heldPads.begin(), heldPads.end(), [note] (const auto& held)
                     { return held.second == note; }))
        return (float) kPressVelocity / 127.0f;
    // Must come before the velocities are indexed below.
    if (note < 0 || note >= kNotes)
        return 0.0f;
    if (! followsMainInput())
    {
        // A track takes precedence over the input's own values. sourceGeneration and
        // sourceConnected choose in the same way, so light, repaint and waiting text refer to one
        // source.
        const auto& velocities = midiInput.track != nullptr ? midiInput.track->velocity : midiInput.velocity;
        // Relaxed order is enough, since each velocity is used by itself and no other data depends
        // on it.
        return (float) velocities[(size_t) note].load (std::memory_order_relaxed) / 127.0f;
    }
    // The binary search relies on the music state's notes being in ascending order.
    if (! std::binary_search (notes.begin(), notes.end(), note))
        return 0.0f;
    if (levelOf == nullptr)
        return kNoLookupLevel;
    // At least 1, because paint treats level 0 as unlit and this note is sounding.
    return (float) juce::jmax (levelOf (note), 1) / 127.0f;
}

//==============================================================================
PadGridWidget::Geometry PadGridWidget::geometry() const
{
    Geometry g;
    // The tighter direction sets the cell, which keeps pads square. At 400 by 200 with 4 by 4 pads
    // the cell is min(100, 50) = 50, and the 200 by 200 grid is centred at x = 100, y = 0.
    g.cell = juce::jmin ((float) getWidth() / (float) cols, (float) getHeight() / (float) rows);
    const float w = g.cell * (float) cols, h = g.cell * (float) rows;
    g.grid = { ((float) getWidth() - w) / 2.0f, ((float) getHeight() - h) / 2.0f, w, h };
    g.gap = juce::jlimit (2.0f, 10.0f, 0.1f * g.cell);
    g.corner = juce::jlimit (3.0f, 12.0f, 0.14f * g.cell);
    return g;
}

juce::Rectangle<float> PadGridWidget::padBounds (int index) const
{
    const auto g = geometry();
    // With 4 columns, pad 5 is in column 1, one row above the bottom.
    const int column = index % cols, rowFromBottom = index / cols;
    // The gap is at least 2 pixels, so a very small cell would otherwise give a negative side.
    const float side = juce::jmax (g.cell - g.gap, 0.0f);
    // Rows are counted up from the bottom edge, and the extra 1 reaches the pad's top edge. Half a
    // gap on each side leaves a whole gap between neighbours.
    return { g.grid.getX() + (float) column * g.cell + g.gap / 2.0f,
             g.grid.getBottom() - (float) (rowFromBottom + 1) * g.cell + g.gap / 2.0f,
             side,
             side };
}

int PadGridWidget::noteAt (juce::Point<float> p) const
{
    const auto g = geometry();
    // A widget without width or height has a zero cell, which must not reach the divisions below.
    if (g.cell <= 0.0f || ! g.grid.contains (p))
        return -1;
    // Rounding right at the far edge can give a quotient equal to cols, hence the limit; the row
    // is treated alike.
    const int column = juce::jmin ((int) ((p.x - g.grid.getX()) / g.cell), cols - 1);
    const int rowFromTop = juce::jmin ((int) ((p.y - g.grid.getY()) / g.cell), rows - 1);
    // Turns the row upside down, since pads count from the bottom: column 1 of the top row in a 4
    // by 4 grid is 1 + 4 * 3 = 13.
    const int index = column + cols * (rows - 1 - rowFromTop);
    if (! padBounds (index).contains (p)) // in the gap around the pad
        return -1;
    const int note = baseNote + index;
    return note < kNotes ? note : -1;
}

//==============================================================================
void PadGridWidget::press (const juce::MouseEvent& e)
{
    // Serves both the first press and each drag by comparing the note under this pointer with the
    // one it holds. Moving within a pad changes nothing, sliding into a gap or off the grid ends
    // the note, and sliding onto a pad starts one, even if the press began in a gap.
    const int source = e.source.getIndex();
    const int note = noteAt (e.position);
    const auto found = heldPads.find (source);
    // Uses the same -1 as noteAt, so a pointer that holds nothing and is over no pad compares
    // equal and returns.
    const int previous = found != heldPads.end() ? found->second : -1;
    if (note == previous)
        return;
    // The old note ends before the new one starts, so one pointer never holds two.
    if (previous >= 0)
        keyboardState.noteOff (kChannel, previous, 0.0f);
    if (note >= 0)
    {
        keyboardState.noteOn (kChannel, note, (float) kPressVelocity / 127.0f);
        heldPads[source] = note;
    }
    else
    {
        heldPads.erase (source);
    }
    repaint();
}

void PadGridWidget::mouseDown (const juce::MouseEvent& e)
{
    press (e);
}

void PadGridWidget::mouseDrag (const juce::MouseEvent& e)
{
    press (e);
}

void PadGridWidget::mouseUp (const juce::MouseEvent& e)
{
    // Looks up the note by pointer and not by position. Nothing is found when the pointer was last
    // over no pad, or when releaseAll ended the note during the press.
    const auto found = heldPads.find (e.source.getIndex());
    if (found == heldPads.end())
        return;
    keyboardState.noteOff (kChannel, found->second, 0.0f);
    heldPads.erase (found);
    repaint();
}

//==============================================================================
void PadGridWidget::setMusicState (const MusicState& state)
{
    if (state.notes == notes)
        return;
    // Stored even while an own device is shown, so the notes are current when the widget goes back
    // to the main input.
    notes = state.notes;
    if (followsMainInput())
        repaint();
}

juce::uint32 PadGridWidget::sourceGeneration() const
{
    return midiInput.track != nullptr ? midiInput.track->generation.load() : midiInput.generation.load();
}

bool PadGridWidget::sourceConnected() const
{
    return midiInput.track != nullptr ? midiInput.track->active.load() : midiInput.open;
}

juce::String PadGridWidget::waitingText() const
{
    // The main input has no device to wait for, so it never shows the text.
    return followsMainInput() || sourceConnected() ? juce::String() : deviceName + kWaiting;
}

void PadGridWidget::audioTick()
{
    if (followsMainInput())
        return;
    // Other threads write the device's velocities, so each tick compares a counter to learn of a
    // change. Testing for inequality, not for greater, also works when the counter wraps round.
    // The main input is repainted from setMusicState.
    if (const auto generation = sourceGeneration(); generation != shownGeneration)
    {
        shownGeneration = generation;
        repaint();
    }
}

void PadGridWidget::setDevice (const juce::String& id, const juce::String& name)
{
    // Setting the same device again must not cut off held notes.
    if (id == deviceId && name == deviceName)
        return;
    releaseAll();
    VizWidget::setDevice (id, name);
    // One less than the present count always differs from it; a count of 0 wraps to 4294967295.
    shownGeneration = sourceGeneration() - 1u; // the next tick repaints
}

void PadGridWidget::setColorTheme (int mapIndex)
{
    const int m = juce::jlimit (0, kMaxColorMap, mapIndex);
    if (m == colorMap)
        return;
    colorMap = m;
    repaint();
}

//==============================================================================
void PadGridWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute (Key::cols, cols);
    element.setAttribute (Key::rows, rows);
    element.setAttribute (Key::base, baseNote);
    element.setAttribute (Key::labels, labels);
    element.setAttribute (Key::colorMap, colorMap);
    // Added after the widget's own attributes, so the current values are already in place.
    if (carried != nullptr)
        CarriedXml::addMissing (*carried, element);
}

void PadGridWidget::readSettings (const juce::XmlElement& element)
{
    carried = std::make_unique<juce::XmlElement> (element);
    // Through the setters, so their ranges apply and held pads are released.
    setGridSize (SettingText::readInt (element, Key::cols, cols), SettingText::readInt (element, Key::rows, rows));
    // Read after the size, because the limit depends on the number of pads. A base of 120 fits a 2
    // by 4 grid, but would be cut to 112 if it were applied while the grid was still 4 by 4.
    setBaseNote (SettingText::readInt (element, Key::base, baseNote));
    const int l = SettingText::readClamped (element, Key::labels, 0, kMaxLabels, labels);
    const int m = SettingText::readClamped (element, Key::colorMap, 0, kMaxColorMap, colorMap);
    if (l != labels || m != colorMap)
    {
        labels = l;
        colorMap = m;
        repaint();
    }
}

std::unique_ptr<juce::Component> PadGridWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    stack->watchSubject (this);
    juce::Component::SafePointer<PadGridWidget> self (this);
    auto* stackRows = stack.get();
    // Repaints every time, so the callbacks below can write colorMap and labels directly.
    const auto after = [self, onChanged]
    {
        if (self != nullptr)
            self->repaint();
        if (onChanged)
            onChanged();
    };

    juce::StringArray sides;
    for (int i = 1; i <= kMaxSide; ++i)
        sides.add (juce::String (i));
    juce::StringArray baseNames;
    // The position in this list is the MIDI note number itself, so it has to start at 0 without
    // gaps.
    for (int n = 0; n <= kHighestBaseChoice; ++n)
        baseNames.add (NoteNames::midiNoteInKey (n, 4, namingStyle(), keyIndex));

    stack->addGroup ("Grid");
    // Both size rows use one callback that needs the indices of both, and these are known only
    // after the rows are added. The shared pair lets the callback see them once they are filled
    // in.
    auto rowIndices = std::make_shared<std::pair<int, int>> (-1, -1);
    const auto applySize = [self, stackRows, rowIndices, after] (int)
    {
        if (self == nullptr)
            return;
        // Position 3 means 4 pads. An empty selection gives -1 + 1 = 0, which setGridSize raises
        // to 1.
        const auto selected = [stackRows] (int row)
        { return dynamic_cast<juce::ComboBox*> (stackRows->getRows()[(size_t) row].control)->getSelectedItemIndex() + 1; };
        self->setGridSize (selected (rowIndices->first), selected (rowIndices->second));
        after();
    };
    rowIndices->first = stack->addChoice ("Columns", sides, cols - 1, applySize);
    rowIndices->second = stack->addChoice ("Rows", sides, rows - 1, applySize);
    // A base above the last entry, such as 112 in a 4 by 4 grid, shows as entry 96, but baseNote
    // keeps its value until the user picks something.
    stack->addChoice ("Base note", baseNames, juce::jlimit (0, kHighestBaseChoice, baseNote), [self, after] (int index)
                      {
                          if (self == nullptr)
                              return;
                          // The setter may lower the choice: entry 96 on an 8 by 8 grid becomes
                          // 64.
                          self->setBaseNote (index);
                          after(); });

    stack->addGroup ("Look");
    stack->addChoice ("Gradient", { "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" }, colorMap, [self, after] (int index)
                      {
                          if (self == nullptr)
                              return;
                          self->colorMap = juce::jlimit (0, kMaxColorMap, index);
                          after(); });
    stack->addChoice ("Pad labels", { "None", "Pad numbers", "Note names" }, labels, [self, after] (int index)
                      {
                          if (self == nullptr)
                              return;
                          self->labels = juce::jlimit (0, kMaxLabels, index);
                          after(); });
    stack->sizeToFit();
    return stack;
}

//==============================================================================
juce::Colour PadGridWidget::padColour (float level) const
{
    // Samples only the map's upper part, from 0.3, so quiet notes keep clear of its low end: level
    // 0.5 reads the map at 0.65.
    if (colorMap != 0)
        return juce::Colour (ColorMaps::sample (colorMap, 0.3f + 0.7f * level, lookContext().theme()));
    return juce::Colour (WidgetPaint::accent (lookContext().theme().accentPaint).at (level));
}

juce::Font PadGridWidget::labelFont (float size, int weight) const
{
    return fontFamily.isNotEmpty() ? HarmoFonts::familyFont (fontFamily, size, weight) : HarmoFonts::sans (lookContext().values().widgetFamily, size, weight);
}

juce::String PadGridWidget::labelOf (int index) const
{
    // paint asks for a label only when labels is not 0, so what remains here is note names.
    if (labels == 1)
        return juce::String (index + 1);
    return NoteNames::midiNoteInKey (baseNote + index, 4, namingStyle(), keyIndex);
}

void PadGridWidget::paint (juce::Graphics& g)
{
    const auto& theme = lookContext().theme();
    const auto geo = geometry();
    const int pads = cols * rows;

    // The glow is drawn before the pads, so they cover its inner part. All lit pads are gathered
    // in one path and rendered in a single pass.
    if (WidgetPaint::glowOn() && pads > 0 && geo.cell > 0.0f)
    {
        juce::Path lit;
        Bloom::EmitterTint tint (juce::jmax (geo.cell, 1.0f));
        float highest = 0.0f;
        for (int i = 0; i < pads; ++i)
        {
            const int note = baseNote + i;
            const float level = note < kNotes ? litLevel01 (note) : 0.0f;
            if (level <= 0.0f)
                continue;
            const auto r = padBounds (i);
            lit.addRoundedRectangle (r, geo.corner);
            tint.addRect (r, padColour (level));
            highest = juce::jmax (highest, level);
        }
        if (highest > 0.0f)
        {
            halo.area = getLocalBounds();
            halo.feather = 0;
            tint.applyTo (halo);
            // With a mixed tint the loudest pad gives the colour; otherwise the first colour is
            // used, made opaque.
            const auto colour = tint.mixed ? padColour (highest) : juce::Colour (tint.firstColour).withAlpha (1.0f);
            halo.render (g, lit, colour, geo.cell, 1.0f);
        }
    }

    const float labelSize = juce::jlimit (8.0f, 16.0f, 0.16f * geo.cell);
    for (int i = 0; i < pads; ++i)
    {
        const int note = baseNote + i;
        const auto r = padBounds (i);
        const float level = note < kNotes ? litLevel01 (note) : 0.0f;
        if (level <= 0.0f)
        {
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (theme.bgHover), r.getY(), juce::Colour (theme.bgElevated), r.getBottom()));
            g.fillRoundedRectangle (r, geo.corner);
            g.setColour (juce::Colour (theme.border));
            g.drawRoundedRectangle (r, geo.corner, 1.0f);
        }
        else
        {
            const auto c = padColour (level);
            // Even a faint note takes 12 percent of its colour, so it stands out from an unlit
            // pad; level 0.5 takes 56 percent and level 1 all of it.
            g.setColour (juce::Colour (theme.bgElevated).interpolatedWith (c, 0.12f + 0.88f * level));
            g.fillRoundedRectangle (r, geo.corner);
            // Lightens the outline by shrinking each channel's distance to 255, so it cannot
            // overflow: at level 1, a channel of 155 becomes 255 - 71 = 184.
            const auto lift = [level] (juce::uint8 channel)
            { return (juce::uint8) (255 - (int) ((float) (255 - channel) / (1.0f + 0.4f * level))); };
            const auto alpha = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.35f + 0.65f * level) * 255.0f);
            g.setColour (juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), alpha));
            g.drawRoundedRectangle (r, geo.corner, 1.5f);
        }
        if (labels != 0 && note < kNotes)
        {
            g.setColour (juce::Colour (level > 0.0f ? theme.textPrimary : theme.textSecondary));
            g.setFont (labelFont (labelSize, 500));
            g.drawText (labelOf (i), r, juce::Justification::centred, true);
        }
    }

    // Drawn last so that it lies over the pads, in a strip at the top of at most 14 pixels.
    if (const auto waiting = waitingText(); waiting.isNotEmpty())
    {
        g.setColour (juce::Colour (theme.textTertiary));
        g.setFont (labelFont (10.0f, 400));
        g.drawText (waiting, juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 14)), juce::Justification::centred, true);
    }
}
