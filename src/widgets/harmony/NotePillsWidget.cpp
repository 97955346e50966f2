/*
 * Turns the sounding pitch classes into a row of labelled pills. setMusicState drops a state equal
 * to the remembered one, otherwise copies it and calls refreshPills, which builds the labels in
 * scratch vectors and replaces the pill components only if they differ from the row's. Changes of
 * label mode or naming go through refreshPills too, so it works from the copied state alone.
 */
#include "widgets/harmony/NotePillsWidget.h"

#include "base/SettingText.h"
#include "canvas/SettingsStack.h"
#include "music/NoteNames.h"
#include "music/RomanNumeral.h"
#include "music/StaffNotation.h"

WidgetType NotePillsWidget::widgetType()
{
    return { .id = "notePills",
             .title = "Now Playing",
             .caption = "Now Playing",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 4,
             .defaultW = 6,
             .defaultH = 1,
             .minW = 2,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<NotePillsWidget> (context.midiHub); } };
}

NotePillsWidget::NotePillsWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
    // Room for the twelve pitch classes, so later fills need not grow the vectors.
    pitchClasses.reserve (12);
    scratchLabels.reserve (12);
    scratchFlags.reserve (12);
    row.alignment = 1;
    row.resized();
    addAndMakeVisible (row);
}

void NotePillsWidget::resized()
{
    row.setBounds (getLocalBounds());
}

// Compares with the state as setMusicState would store it, not as it arrives: without a chord root
// or quality the stored intervals and degree names are empty, so the incoming chord's are ignored.
// A raw comparison could make such a state look new each time.
bool NotePillsWidget::sameMusic (const MusicState& state) const
{
    const auto& chord = state.chord;
    const bool hasRoot = chord.root >= 0;
    const auto q = hasRoot ? chord.quality : ChordQuality::None;
    const bool keepsIntervals = hasRoot && q != ChordQuality::None;
    return state.pitchClasses == pitchClasses && state.rootPc == root && q == quality
           && (keepsIntervals ? chord.intervals == intervals && chord.degreeNames == degreeNames
                              : intervals == IntervalSet() && degreeNames.empty());
}

void NotePillsWidget::setMusicState (const MusicState& state)
{
    // A held chord arrives again and again: nothing to relabel, and nothing to copy.
    if (sameMusic (state) && refreshedStyle == namingStyle() && refreshedKey == keyIndex)
        return;

    pitchClasses.assign (state.pitchClasses.begin(), state.pitchClasses.end());
    root = state.rootPc;
    const auto& chord = state.chord;
    quality = chord.root >= 0 ? chord.quality : ChordQuality::None;
    if (chord.root >= 0 && quality != ChordQuality::None)
    {
        intervals = chord.intervals;
        if (degreeNames != chord.degreeNames)
            degreeNames = chord.degreeNames;
    }
    else
    {
        intervals = {};
        degreeNames.clear();
    }
    refreshPills();
}

void NotePillsWidget::refreshPills()
{
    const int style = namingStyle();
    refreshedStyle = style;
    refreshedKey = keyIndex;

    // The sample depends on mode, style and key, not on the notes, so it stays put while chords
    // change.
    const juce::String sample = notePillsLabel == 2   ? juce::String ("#11")
                                : notePillsLabel == 1 ? juce::String ("bXIII")
                                                      : NoteNames::widestNameInKey (style, keyIndex);
    if (sample != row.widestLabel)
    {
        row.widestLabel = sample;
        row.resized();
    }

    // Degrees count from the chord root; without one they count from the tonic of the key, with
    // keyIndex clamped into the key table. An empty table leaves -1.
    int reference = root;
    if (reference < 0)
    {
        const auto& keys = StaffNotation::keys();
        reference = keys.empty() ? -1 : keys[(size_t) juce::jlimit (0, (int) keys.size() - 1, keyIndex)].tonic;
    }

    scratchLabels.clear();
    scratchFlags.clear();
    for (const int pc : pitchClasses)
    {
        juce::String label;
        if (notePillsLabel == 1 || notePillsLabel == 2)
            label = RomanNumeral::degree (pc, reference, quality, intervals, notePillsLabel == 1 ? RomanNumeral::Style::Roman : RomanNumeral::Style::Arabic, &degreeNames);
        // Also how mode 0 gets its labels, since it leaves the label empty above.
        if (label.isEmpty())
            label = NoteNames::pitchClassInKey (pc, style, keyIndex);
        scratchLabels.push_back (std::move (label));
        scratchFlags.push_back (true);
    }

    // Only the finished labels decide: a new root whose degrees read the same in the same order
    // keeps the existing pills.
    if (scratchLabels == row.labels && scratchFlags == row.litFlags)
        return;

    row.labels = scratchLabels;
    row.litFlags = scratchFlags;
    row.pills.clear();

    const auto n = row.labels.size();
    for (size_t j = 0; j < n; ++j)
    {
        auto* pill = new NotePill();
        pill->label = row.labels[j];
        pill->lit = true;
        pill->fontFamily = row.fontFamily;
        // Four labels get positions 0, 1/3, 2/3 and 1. A lone pill keeps its default, as n - 1
        // would be a zero divisor.
        if (n >= 2)
            pill->position = (float) j / (float) (n - 1);
        pill->setVisible (true);
        row.addChildComponent (pill);
        row.pills.add (pill);
    }
    row.resized();
}

void NotePillsWidget::fontFamilyChanged()
{
    if (fontFamily == row.fontFamily)
        return;

    // The row must carry the new family as well as its pills, because refreshPills copies it from
    // the row into the pills it builds.
    row.fontFamily = fontFamily;
    for (auto* pill : row.pills)
    {
        if (pill->fontFamily != fontFamily)
        {
            pill->fontFamily = fontFamily;
            pill->repaint();
        }
    }
    row.resized();
}

void NotePillsWidget::setLabelMode (int mode)
{
    mode = juce::jlimit (0, 2, mode);
    if (mode == notePillsLabel)
        return;
    notePillsLabel = mode;
    refreshPills();
}

void NotePillsWidget::setAlignment (int alignment)
{
    notePillsAlign = juce::jlimit (0, 2, alignment);
    if (row.alignment != notePillsAlign)
    {
        row.alignment = notePillsAlign;
        row.resized();
    }
}

void NotePillsWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute ("notePillsAlign", notePillsAlign);
    element.setAttribute ("notePillsLabel", notePillsLabel);
}

void NotePillsWidget::readSettings (const juce::XmlElement& element)
{
    // Goes through the setters rather than the fields, so the row realigns and relabels at once.
    setAlignment (SettingText::readClamped (element, "notePillsAlign", 0, 2, notePillsAlign));
    setLabelMode (SettingText::readClamped (element, "notePillsLabel", 0, 2, notePillsLabel));
}

std::unique_ptr<juce::Component> NotePillsWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // The inspector may outlive the widget (undo, a layout switch): the rows check it first.
    juce::Component::SafePointer<NotePillsWidget> self (this);

    stack->addGroup ("Display");
    // The position of a choice is the stored mode, so these strings must keep the order of the
    // notePillsLabel values.
    stack->addChoice ("Show", { "Note names", "Degrees (I bIII V)", "Degrees (1 b3 5)" }, notePillsLabel, [self, onChanged] (int item)
                      {
                          if (self == nullptr)
                              return;
                          self->setLabelMode (item);
                          if (onChanged)
                              onChanged(); });
    stack->addChoice ("Align", { "Left", "Center", "Right" }, notePillsAlign, [self, onChanged] (int item)
                      {
                          if (self == nullptr)
                              return;
                          self->setAlignment (item);
                          if (onChanged)
                              onChanged(); });
    return stack;
}
