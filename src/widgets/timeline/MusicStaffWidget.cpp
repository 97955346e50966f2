/*
 * Keeps the staff's settings and the notes it shows, and turns what the user picks into repaints
 * and callbacks. A key can be picked in the menu behind the key label or in the Mode and Key rows
 * of the settings editor, and both routes end in chooseKey. Menu answers and editor callbacks hold
 * the widget through a SafePointer, because they can run after it is gone. Reading settings puts
 * the layout's key into layoutKey and leaves keyIndex as it is.
 */
#include "widgets/timeline/MusicStaffWidget.h"

#include "base/SettingText.h"
#include "canvas/CarriedXml.h"
#include "canvas/SettingsStack.h"
#include "music/NoteNames.h"

#include <algorithm>

namespace
{
namespace Key
{
    const juce::Identifier keyIndex ("keyIndex"), clef ("staffClef"), showKey ("staffShowKey"), accentNotes ("staffAccentNotes"), font ("staffFont");
} // namespace Key

const juce::StringArray kFonts { "Bravura", "Petaluma" };
// Key indices run through the major keys first, then the minor ones, so index 14 is position 14 -
// 12 = 2 among the minor keys.
constexpr int kKeysPerMode = 12;
} // namespace

WidgetType MusicStaffWidget::widgetType()
{
    return { .id = "musicStaff",
             .title = "Staff",
             .caption = "Staff",
             .category = WidgetCategory::notesAndTheory,
             .paletteOrder = 7,
             .defaultW = 6,
             .defaultH = 4,
             .minW = 2,
             .minH = 1,
             .make = [] (const WidgetContext& context)
             { return std::make_unique<MusicStaffWidget> (context.midiHub); } };
}

MusicStaffWidget::MusicStaffWidget (WidgetMidiHub& midiHub)
    : VizWidget (midiHub)
{
}

MusicStaffWidget::~MusicStaffWidget() = default;

void MusicStaffWidget::setMusicState (const MusicState& state)
{
    // The root is compared as well as the notes, since the same notes can arrive with a different
    // root.
    if (state.notes == notes && state.rootPc == rootPc)
        return;
    notes = state.notes;
    rootPc = state.rootPc;
    repaint();
}

//==============================================================================
void MusicStaffWidget::writeSettings (juce::XmlElement& element) const
{
    element.setAttribute (Key::keyIndex, keyIndex);
    element.setAttribute (Key::clef, (int) staffClef);
    element.setAttribute (Key::showKey, staffShowKey ? 1 : 0);
    element.setAttribute (Key::accentNotes, staffAccentNotes ? 1 : 0);
    // An empty font stands for the default and is not written.
    if (staffFont.isNotEmpty())
        element.setAttribute (Key::font, staffFont);
    // Comes last, so the widget's own current values are already in the element when the carried
    // ones are added.
    if (carried != nullptr)
        CarriedXml::addMissing (*carried, element);
}

void MusicStaffWidget::readSettings (const juce::XmlElement& element)
{
    // A deep copy, so it stays valid for writeSettings however long the caller keeps its element.
    carried = std::make_unique<juce::XmlElement> (element);
    // Kept as read: whoever makes it the application's key limits it.
    layoutKey = SettingText::readInt (element, Key::keyIndex, -1);

    const auto clef = SettingText::readEnum (element, Key::clef, StaffLayout::Clef::grand, StaffLayout::Clef::alto, StaffLayout::Clef::grand);
    const bool showKey = SettingText::readBool (element, Key::showKey, staffShowKey);
    const bool accentNotes = SettingText::readBool (element, Key::accentNotes, staffAccentNotes);
    // A missing attribute reads as an empty string, which selects the default font.
    const auto font = element.getStringAttribute (Key::font);

    // Has to be worked out before the assignments below, after which every comparison would be
    // equal.
    const bool changed = clef != staffClef || showKey != staffShowKey || accentNotes != staffAccentNotes || font != staffFont;
    staffClef = clef;
    staffShowKey = showKey;
    staffAccentNotes = accentNotes;
    staffFont = font;
    if (changed)
        repaint();
}

//==============================================================================
juce::String MusicStaffWidget::keyName (int index) const
{
    return NoteNames::respellLeadingLetter (StaffNotation::key (index).name, namingStyle());
}

juce::PopupMenu MusicStaffWidget::keyMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Key");
    juce::PopupMenu major, minor;
    // Item ids start at 1 because a popup menu answers 0 when it is dismissed. Index 0 gets id 1
    // and index 12, the first minor key, gets id 13; keyMenuAnswer takes the one off again.
    for (int i = 0; i < StaffNotation::kNumKeys; ++i)
        (i < kKeysPerMode ? major : minor).addItem (i + 1, keyName (i), true, i == keyIndex);
    menu.addSubMenu ("Major", major);
    menu.addSubMenu ("Minor", minor);
    return menu;
}

std::function<void (int)> MusicStaffWidget::keyMenuAnswer()
{
    return [self = juce::Component::SafePointer<MusicStaffWidget> (this)] (int result)
    {
        // Dismissed, or answered after the widget went: nothing changes.
        if (result < 1 || self == nullptr)
            return;
        self->chooseKey (result - 1);
        // chooseKey calls out through onGlobalKeyChanged, and that code could delete the widget,
        // so the weak pointer is tested a second time.
        if (self != nullptr && self->onSettingsChanged)
            self->onSettingsChanged();
    };
}

void MusicStaffWidget::showKeyMenu()
{
    // The target area is wanted in screen coordinates. The call returns at once, and the choice
    // arrives later through the answer function.
    keyMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (keyLabelBounds)), keyMenuAnswer());
}

void MusicStaffWidget::chooseKey (int index)
{
    const int k = StaffNotation::clampKey (index);
    if (k != keyIndex)
    {
        keyIndex = k;
        refreshNoteNames();
        repaint();
    }
    // Outside the comparison above, so picking the current key again still reaches the window.
    if (onGlobalKeyChanged)
        onGlobalKeyChanged (index);
}

void MusicStaffWidget::mouseDown (const juce::MouseEvent& e)
{
    // While the label is hidden its bounds are empty and contain no point, so a click opens
    // nothing.
    if (keyLabelBounds.contains (e.getPosition()))
        showKeyMenu();
}

//==============================================================================
std::unique_ptr<juce::Component> MusicStaffWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    stack->watchSubject (this);
    juce::Component::SafePointer<MusicStaffWidget> self (this);
    // The rows' callbacks reach the stack that holds them by a plain pointer; ownership passes to
    // the caller on return and the address stays the same.
    auto* rows = stack.get();

    const auto changed = [onChanged]
    {
        if (onChanged)
            onChanged();
    };

    // The Mode and Key rows share whether minor is picked and where the Key row is.
    struct KeyRows
    {
        bool minor = false;
        int keyRow = -1;
    };
    // On the heap, because the callbacks run after this function has returned and all their copies
    // must see the same values.
    auto shared = std::make_shared<KeyRows>();
    shared->minor = StaffNotation::key (keyIndex).mode == 1;

    // Does not test self, so a callback must do that before calling it.
    const auto namesOf = [self] (bool minor)
    {
        juce::StringArray names;
        for (int i = 0; i < kKeysPerMode; ++i)
            names.add (self->keyName (i + (minor ? kKeysPerMode : 0)));
        return names;
    };

    // Builds the key from both rows: selected id 10 in minor gives 10 - 1 + 12 = 21. It does
    // nothing while the Key row is not yet added or has no selection, which a combo box reports as
    // id 0.
    const auto applyKey = [self, rows, shared, changed]
    {
        if (self == nullptr || shared->keyRow < 0)
            return;
        const auto* box = dynamic_cast<juce::ComboBox*> (rows->getRows()[(size_t) shared->keyRow].control);
        if (box == nullptr || box->getSelectedId() < 1)
            return;
        self->chooseKey (box->getSelectedId() - 1 + (shared->minor ? kKeysPerMode : 0));
        changed();
    };

    stack->addGroup ("Notation");
    stack->addChoice ("Clef", { "Grand staff", "Treble", "Bass", "Alto" }, (int) staffClef, [self, changed] (int item)
                      {
        if (self == nullptr)
            return;
        // The item's position is taken as the enum value, so the names in the list must stay in
        // the enum's order.
        const auto clef = (StaffLayout::Clef) juce::jlimit (0, 3, item);
        if (clef != self->staffClef)
        {
            self->staffClef = clef;
            self->repaint();
        }
        changed(); });

    stack->addChoice ("Mode", { "Major", "Minor" }, shared->minor ? 1 : 0, [self, rows, shared, namesOf, applyKey] (int item)
                      {
        if (self == nullptr || shared->keyRow < 0)
            return;
        shared->minor = item == 1;
        const auto* box = dynamic_cast<juce::ComboBox*> (rows->getRows()[(size_t) shared->keyRow].control);
        // Keeps the position across the switch, so the tonic stays: position 9 moves from key 9 to
        // key 21. No selection counts as position 0.
        const int position = box != nullptr ? std::max (0, box->getSelectedItemIndex()) : 0;
        rows->setChoiceItems (shared->keyRow, namesOf (shared->minor), position);
        // Must follow the refill and the new mode, as it reads both.
        applyKey(); });

    // Known only once the row is added; until then the -1 makes both key callbacks return early.
    // The tonic doubles as the position in the list.
    shared->keyRow = stack->addChoice ("Key", namesOf (shared->minor), StaffNotation::key (keyIndex).tonic, [applyKey] (int)
                                       { applyKey(); });

    stack->addGroup ("Look");
    // Takes a pointer to member, so one function can make the callback for each of the switches.
    const auto toggleRow = [self, changed] (bool MusicStaffWidget::*setting)
    {
        return [self, changed, setting] (bool on)
        {
            if (self == nullptr)
                return;
            if ((*self).*setting != on)
            {
                (*self).*setting = on;
                self->repaint();
            }
            changed();
        };
    };
    stack->addToggle ("Show key label", staffShowKey, toggleRow (&MusicStaffWidget::staffShowKey));
    stack->addToggle ("Accent notes", staffAccentNotes, toggleRow (&MusicStaffWidget::staffAccentNotes));

    // An empty or unknown font has index -1, which the maximum turns into 0, the first font.
    stack->addChoice ("Staff font", kFonts, std::max (0, kFonts.indexOf (staffFont)), [self, changed] (int item)
                      {
        if (self == nullptr || item < 0 || item >= kFonts.size())
            return;
        if (self->staffFont != kFonts[item])
        {
            self->staffFont = kFonts[item];
            self->repaint();
        }
        changed(); });

    return stack;
}
