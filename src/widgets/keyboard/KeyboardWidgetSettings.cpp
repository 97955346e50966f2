// The keyboard widget's settings page and the style lookup it shares with the layout reader.

#include "widgets/keyboard/KeyboardWidget.h"

#include "canvas/SettingsStack.h"
#include "music/NoteNames.h"

#include <algorithm>
#include <cmath>

// The position in this list minus 1 is the stored kbKeyColor, so "Viridis" at position 5 is stored
// as 4. Reordering the entries would change what saved layouts show.
const juce::StringArray& KeyboardWidget::noteColourItems()
{
    static const juce::StringArray items { "Auto", "Rainbow (fifths)", "Accent", "Accent", "Magma", "Viridis", "Ice", "Mono", "Neon" };
    return items;
}

void KeyboardWidget::setStyleName (const juce::String& name)
{
    kbStyle = name;
    const auto& styles = KeyboardStyles::all();
    const auto found = std::find_if (styles.begin(), styles.end(), [&] (const KeyboardStyle& s)
                                     { return s.name == name; });
    // The fallback takes the first style, so the style list must not be empty.
    keyboard.setStyle (found != styles.end() ? *found : styles.front());
}

std::vector<int> startNotesFor (int keys, int currentLow)
{
    // The distance from the lowest to the highest key. With 61 keys it is 60, so the loop below
    // offers the Cs 24, 36 and 48, the last ending at 108. With 88 keys the limit is 21 and no C
    // fits.
    const int n = keys - 1;
    std::vector<int> notes;
    // Sizes that start on a C are left out because the loop below supplies the Cs, and a start
    // note should be listed once.
    for (const auto& size : kSizes)
        if (size.keys == keys && size.lowestNote % 12 != 0)
            notes.push_back (size.lowestNote);
    // Every C whose keyboard would end at or below the top of a grand.
    for (int c = 24; c <= 108 - n; c += 12)
        notes.push_back (c);
    // Keeps the present start selectable even when it fits neither rule, as a stored range may
    // begin anywhere; the search prevents a duplicate.
    if (std::find (notes.begin(), notes.end(), currentLow) == notes.end())
        notes.push_back (currentLow);
    std::sort (notes.begin(), notes.end());
    return notes;
}

int lowestNoteFor (const KeySize& size, int currentLow)
{
    // The sum is one more than the top note, so the range may end at 108 at most. A 61-key range
    // from 48 gives 109 and stays; from 60 it gives 121 and falls back to the size's own start.
    const bool keepLow = currentLow >= 21 && currentLow % 12 == 0 && currentLow + size.keys < 110;
    return keepLow ? currentLow : size.lowestNote;
}

std::vector<int> KeyboardWidget::startNotes() const
{
    // Both ends belong to the range, hence the 1: 21 to 108 are 88 keys.
    return startNotesFor (kbHigh - kbLow + 1, kbLow);
}

// Each row's callback stores the setting in the widget, brings the keyboard up to date and then
// reports the change, so a listener that saves on the report sees the new value.
std::unique_ptr<juce::Component> KeyboardWidget::createSettingsEditor (std::function<void()> onChanged)
{
    // Static, so the bend range callback can still read it after this method has returned, without
    // capturing it.
    static constexpr int kBendRanges[] { 1, 2, 3, 5, 7, 12, 24, 48 };

    auto stack = std::make_unique<SettingsStack>();
    // Undo or a layout switch can delete the widget while the inspector still shows this page:
    // the stack then passes nothing on, and every row checks the widget first.
    stack->watchSubject (this);
    juce::Component::SafePointer<KeyboardWidget> self (this);
    // A plain pointer for the Keys callback, which refills another row of the same stack.
    // Returning the stack moves only its ownership, so the address stays valid.
    auto* rows = stack.get();

    const auto changed = [onChanged]
    {
        if (onChanged)
            onChanged();
    };

    // A value missing from the list selects the last entry, and an empty list gives -1. The start
    // notes always include kbLow, so the Start row finds its value.
    const auto positionOf = [] (const std::vector<int>& list, int value)
    {
        const auto at = std::find (list.begin(), list.end(), value);
        return at == list.end() ? (int) list.size() - 1 : (int) (at - list.begin());
    };

    const auto startItems = [] (const KeyboardWidget& w, const std::vector<int>& notes)
    {
        const int style = w.namingStyle();
        juce::StringArray items;
        for (const int note : notes)
            items.add (NoteNames::midiNoteInKey (note, 4, style, w.keyIndex));
        return items;
    };

    stack->addGroup ("Range");

    juce::StringArray sizeItems;
    // Stays at the first size when the present range matches none of them, for example after a
    // custom range was loaded.
    int sizeSelected = 0;
    for (size_t i = 0; i < kSizes.size(); ++i)
    {
        sizeItems.add (juce::String (kSizes[i].keys) + " keys");
        if (kSizes[i].keys == kbHigh - kbLow + 1)
            sizeSelected = (int) i;
    }

    // The Keys callback needs the index of the Start row, which is added later. Both share this
    // number, and -1 tells the callback that there is no such row yet.
    auto startRow = std::make_shared<int> (-1);
    stack->addChoice ("Keys", sizeItems, sizeSelected, [self, rows, startRow, changed, positionOf, startItems] (int item)
                      {
        if (self == nullptr || item < 0 || item >= (int) kSizes.size())
            return;
        const auto& size = kSizes[(size_t) item];
        const int lowest = lowestNoteFor (size, self->kbLow);
        // setRange takes the highest note itself, not the count: 61 keys from 48 end at 48 + 61 -
        // 1 = 108.
        self->setRange (lowest, lowest + size.keys - 1);
        if (*startRow >= 0)
        {
            // The possible start notes depend on the key count, so the Start row gets a new list.
            // This must follow setRange, since startNotes reads the new range.
            const auto notes = self->startNotes();
            rows->setChoiceItems (*startRow, startItems (*self, notes), positionOf (notes, self->kbLow));
        }
        changed(); });

    const auto notes = startNotes();
    *startRow = stack->addChoice ("Start", startItems (*this, notes), positionOf (notes, kbLow), [self, changed] (int item)
                                  {
        if (self == nullptr)
            return;
        // Asked for again here because the Keys row may have changed the key count since this row
        // was added.
        const auto list = self->startNotes();
        if (item < 0 || item >= (int) list.size())
            return;
        const int low = list[(size_t) item];
        // Moves both ends by the same distance and so keeps the key count: 48 to 108 started at 36
        // becomes 36 to 96. The new high is worked out before setRange changes either end.
        self->setRange (low, low + self->kbHigh - self->kbLow);
        changed(); });

    stack->addGroup ("Look");

    // A copy, which the callback captures too, so an item number refers to the same list the row
    // was filled from.
    const auto styles = KeyboardStyles::all();
    juce::StringArray styleItems;
    int styleSelected = 0;
    for (size_t i = 0; i < styles.size(); ++i)
    {
        styleItems.add (styles[i].name);
        // A name that matches no style leaves item 0 selected, the same style setStyleName falls
        // back to.
        if (styles[i].name == kbStyle && styleSelected == 0)
            styleSelected = (int) i;
    }
    stack->addChoice ("Key style", styleItems, styleSelected, [self, changed, styles] (int item)
                      {
        if (self == nullptr || item < 0 || item >= (int) styles.size())
            return;
        self->setStyleName (styles[(size_t) item].name);
        changed(); });

    stack->addChoice ("Note colours", noteColourItems(), kbKeyColor + 1, [self, changed] (int item)
                      {
        if (self == nullptr)
            return;
        // The clamp to 0..8 before the subtraction keeps the stored value in -1..7.
        self->kbKeyColor = juce::jlimit (0, 8, item) - 1;
        self->applyKeyColour (self->kbKeyColor);
        changed(); });

    stack->addSlider (
        "Edges", 0.0, 1.0, 0.05, kbKeyEdge, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->kbKeyEdge = (float) juce::jlimit (0.0, 1.0, value);
            // The keyboard is repainted only when the edge really changes, which spares work while
            // the slider is dragged.
            if (! juce::approximatelyEqual (self->keyboard.keyEdge, self->kbKeyEdge))
            {
                self->keyboard.keyEdge = self->kbKeyEdge;
                self->keyboard.repaint();
            } },
        changed,
        [] (double value)
        { return juce::String (juce::roundToInt (value * 100.0)) + "%"; });

    stack->addGroup ("Labels");

    const int namesRow = stack->addToggle ("Show note names", kbShowNoteNames, [self, changed] (bool on)
                                           {
        if (self == nullptr)
            return;
        self->kbShowNoteNames = on;
        self->refreshKeyLabels();
        // Labels above the keys take up header height, so switching them moves the keys and a
        // repaint alone would not do.
        self->relayoutAndRepaint();
        changed(); });

    stack->setParentRow (stack->addChoice ("Content", { "Note names", "Degrees (I bIII V)", "Degrees (1 b3 5)" }, kbNoteLabelMode, [self, changed] (int item)
                                           {
        if (self == nullptr)
            return;
        self->kbNoteLabelMode = juce::jlimit (0, 2, item);
        // The on-key labels are rebuilt even while names are hidden. The header keeps its place
        // when only the text changes, so a repaint is enough here.
        self->refreshKeyLabels();
        if (self->kbShowNoteNames)
            self->repaint();
        changed(); }),
                         namesRow);

    stack->setParentRow (stack->addChoice ("Position", { "Above the keys", "On the keys" }, kbLabelPlacement, [self, changed] (int item)
                                           {
        if (self == nullptr)
            return;
        self->kbLabelPlacement = item > 0 ? 1 : 0;
        self->refreshKeyLabels();
        // Moving the labels between header and keys changes the header height, so the keyboard is
        // laid out again.
        self->relayoutAndRepaint();
        changed(); }),
                         namesRow);

    stack->addToggle ("Show octave labels", kbShowOctaves, [self, changed] (bool on)
                      {
        if (self == nullptr)
            return;
        self->kbShowOctaves = on;
        if (self->keyboard.showOctaves != on)
        {
            self->keyboard.showOctaves = on;
            self->keyboard.repaint();
        }
        changed(); });

    stack->addGroup ("Behaviour");

    stack->addToggle ("Fade sustained notes", kbSustainFade, [self, changed] (bool on)
                      {
        if (self == nullptr)
            return;
        self->kbSustainFade = on;
        if (self->keyboard.sustainFade != on)
        {
            self->keyboard.sustainFade = on;
            self->keyboard.repaint();
        }
        changed(); });

    stack->addToggle ("Show sustain button", kbShowSustain, [self, changed] (bool on)
                      {
        if (self == nullptr)
            return;
        self->kbShowSustain = on;
        self->relayoutAndRepaint();
        changed(); });

    stack->addGroup ("Wheels");

    const int glideRow = stack->addToggle ("Pitch bend glide", kbBendGlide, [self, changed] (bool on)
                                           {
        if (self == nullptr)
            return;
        self->kbBendGlide = on;
        // Covers both directions: switching on shows the wheel's present bend at once, switching
        // off returns the shown bend to 0.
        self->applyBendShift();
        changed(); });

    juce::StringArray rangeItems;
    // Position 1 is 2 semitones, the default, and is what the row shows when the stored range is
    // not in the table.
    int rangeSelected = 1;
    for (int i = 0; i < 8; ++i)
    {
        // The sign before the number is given as UTF-8 bytes, and juce::String needs
        // CharPointer_UTF8 to read them as one character. Only the range of 1 takes the singular.
        rangeItems.add (juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (kBendRanges[i]) + (kBendRanges[i] == 1 ? " semitone" : " semitones"));
        if (kBendRanges[i] == kbBendRange)
            rangeSelected = i;
    }
    stack->setParentRow (stack->addChoice ("Bend range", juce::StringArray (rangeItems), rangeSelected, [self, changed] (int item)
                                           {
        if (self == nullptr || item < 0 || item > 7)
            return;
        self->kbBendRange = std::min (kBendRanges[item], 48);
        // The range changes how far a given wheel position bends. While glide is off the shown
        // bend is 0, so there is nothing to move.
        if (self->kbBendGlide)
            self->applyBendShift();
        changed(); }),
                         glideRow);

    stack->setParentRow (stack->addChoice ("Bend shows", { "Glide", "Shift" }, kbBendMode, [self, changed] (int item)
                                           {
        if (self == nullptr)
            return;
        self->kbBendMode = item == 1 ? 1 : 0;
        if (self->keyboard.bendMode != self->kbBendMode)
        {
            self->keyboard.bendMode = self->kbBendMode;
            self->keyboard.repaint();
        }
        changed(); }),
                         glideRow);

    stack->addToggle ("Wheel meters", kbWheelStrips, [self, changed] (bool on)
                      {
        if (self == nullptr)
            return;
        self->kbWheelStrips = on;
        // The strips take their width from the left side, so the keys need a new layout.
        self->relayoutAndRepaint();
        changed(); });

    return stack;
}
