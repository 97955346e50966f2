// The piano roll's settings page.

#include "widgets/timeline/PianoRollWidget.h"

#include "music/NoteNames.h"
#include "widgets/keyboard/KeyboardWidget.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Two grid rows count as one when they differ by no more than float rounding. */
bool sameRow (float a, float b)
{
    // The tolerance grows with the values: near 3 it is about 3.6e-7, so 3.0 and the next float
    // above it are one row, while 3.0 and 3.001 are not.
    return std::abs (a - b) <= std::max (std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon(), std::numeric_limits<float>::min());
}

/** The keyboards on the canvas, top-most first, then left-most. */
std::vector<CanvasHost::Sibling> keyboardsOf (const CanvasHost* host)
{
    if (host == nullptr)
        return {};
    auto keyboards = host->widgetsOfType ("keyboard");
    // This order gives the keyboards their numbers on the page. For two keyboards at the same
    // place the stable sort keeps the host's order.
    std::stable_sort (keyboards.begin(), keyboards.end(), [] (const CanvasHost::Sibling& a, const CanvasHost::Sibling& b)
                      { return sameRow (a.gy, b.gy) ? a.gx < b.gx : a.gy < b.gy; });
    return keyboards;
}

// A value that is not in the list gives the last index, and an empty list gives -1.
int positionOf (const std::vector<int>& list, int value)
{
    const auto at = std::find (list.begin(), list.end(), value);
    return at == list.end() ? (int) list.size() - 1 : (int) (at - list.begin());
}

/** The row indices the visibility updates need, filled while the rows are added. */
struct RowHandles
{
    // Each index stays -1 until its row has been added.
    int rangeGroup = -1, keys = -1, start = -1;
    int direction = -1, falls = -1, speed = -1;
};
} // namespace

// Keeps at least two notes in range and both ends within 0..127. Low stops at 126 to leave room
// for a higher note: (127, 127) becomes 126..127, and (60, 40) becomes 60..61.
void PianoRollWidget::setRange (int low, int high)
{
    const int newLow = juce::jlimit (0, 126, low);
    const int newHigh = high <= newLow ? newLow + 1 : std::min (high, 127);
    // An unchanged range costs no repaint.
    if (newLow == rollLow && newHigh == rollHigh)
        return;
    rollLow = newLow;
    rollHigh = newHigh;
    repaint();
}

std::unique_ptr<juce::Component> PianoRollWidget::createSettingsEditor (std::function<void()> onChanged)
{
    auto stack = std::make_unique<SettingsStack>();
    // Undo or a layout switch can delete the roll while the inspector still shows this page.
    stack->watchSubject (this);
    // Becomes null when the roll is deleted, so each row callback tests it before touching the
    // roll.
    juce::Component::SafePointer<PianoRollWidget> self (this);
    auto* rows = stack.get();
    // Shared, because the callbacks are built before the rows exist: they read the indices when
    // they run, where a copy taken now would hold -1 for good.
    auto handles = std::make_shared<RowHandles>();

    const auto changed = [onChanged]
    {
        if (onChanged)
            onChanged();
    };

    const auto startItems = [] (const PianoRollWidget& roll, const std::vector<int>& notes)
    {
        juce::StringArray items;
        for (const int note : notes)
            items.add (NoteNames::midiNoteInKey (note, 4, roll.namingStyle(), roll.keyIndex));
        return items;
    };

    // An attached roll takes its range from the keyboard, so its own range rows are hidden. The
    // test is on the stored anchor, not on whether that keyboard can be found.
    const auto updateRangeRows = [self, rows, handles]
    {
        if (self == nullptr)
            return;
        const bool own = self->rollAnchor.isEmpty();
        rows->setRowsVisible ({ { handles->rangeGroup, own }, { handles->keys, own }, { handles->start, own } });
    };

    // One slider serves both modes under two labels, and the two direction rows take turns, since
    // each mode stores its own direction.
    const auto updateModeRows = [self, rows, handles]
    {
        if (self == nullptr)
            return;
        const bool falling = self->rollMode == Mode::falling;
        rows->setRowLabel (handles->speed, falling ? "Fall time" : "Window");
        rows->setRowsVisible ({ { handles->direction, ! falling }, { handles->falls, falling } });
    };

    //==============================================================================
    stack->addGroup ("Source");

    // The list is the one captured now: the editor is rebuilt when the canvas changes.
    const auto keyboards = keyboardsOf (host);
    // "Off" takes item 0, so keyboard i is item i + 1.
    juce::StringArray anchorItems { "Off" };
    int anchorSelected = 0;
    for (size_t i = 0; i < keyboards.size(); ++i)
    {
        anchorItems.add ("Keyboard " + juce::String ((int) i + 1));
        if (rollAnchor.isNotEmpty() && keyboards[i].uid == rollAnchor)
            anchorSelected = (int) i + 1;
    }
    // The extra item lands just past the keyboards. With two of them it is item 3, which fails the
    // callback's test against the list size.
    if (rollAnchor.isNotEmpty() && anchorSelected == 0)
    {
        anchorItems.add ("(missing keyboard)");
        anchorSelected = anchorItems.size() - 1;
    }
    stack->addChoice ("Attach to keyboard", anchorItems, anchorSelected, [self, keyboards, updateRangeRows, changed] (int item)
                      {
        if (self == nullptr)
            return;
        // "Off" and "(missing keyboard)" both detach.
        self->rollAnchor = item >= 1 && item <= (int) keyboards.size() ? keyboards[(size_t) item - 1].uid : juce::String();
        // The roll's anchor has to be stored before this call, so that a layout pass sees the new
        // attachment.
        if (self->host != nullptr)
            self->host->refreshLayout();
        updateRangeRows();
        self->repaint();
        changed(); });

    handles->rangeGroup = stack->addGroup ("Range");

    juce::StringArray sizeItems;
    int sizeSelected = 0;
    for (size_t i = 0; i < kSizes.size(); ++i)
    {
        sizeItems.add (juce::String (kSizes[i].keys) + " keys");
        // A range that matches none of the sizes leaves the first one selected.
        if (kSizes[i].keys == rollHigh - rollLow + 1)
            sizeSelected = (int) i;
    }
    handles->keys = stack->addChoice ("Keys", sizeItems, sizeSelected, [self, rows, handles, startItems, changed] (int item)
                                      {
        if (self == nullptr || item < 0 || item >= (int) kSizes.size())
            return;
        // The count includes both ends: 61 keys from note 36 give 36..96.
        const auto& size = kSizes[(size_t) item];
        const int low = lowestNoteFor (size, self->rollLow);
        self->setRange (low, low + size.keys - 1);
        // Built from the range that setRange stored, which may differ from the one asked for. The
        // Start row must follow, because its notes depend on the number of keys.
        const auto notes = startNotesFor (self->rollHigh - self->rollLow + 1, self->rollLow);
        rows->setChoiceItems (handles->start, startItems (*self, notes), positionOf (notes, self->rollLow));
        changed(); });

    const auto notes = startNotesFor (rollHigh - rollLow + 1, rollLow);
    handles->start = stack->addChoice ("Start", startItems (*this, notes), positionOf (notes, rollLow), [self, changed] (int item)
                                       {
        if (self == nullptr)
            return;
        // Worked out when the item is chosen, since the Keys row may have changed the range after
        // this callback was made.
        const auto list = startNotesFor (self->rollHigh - self->rollLow + 1, self->rollLow);
        if (item < 0 || item >= (int) list.size())
            return;
        const int low = list[(size_t) item];
        // Moves the range without resizing it: 48..72 with a new low of 36 becomes 36..60. The
        // arguments are evaluated before setRange changes either end.
        self->setRange (low, low + self->rollHigh - self->rollLow);
        changed(); });

    //==============================================================================
    stack->addGroup ("Scroll");

    // The current mode is passed as the selected index, so the items must stay in the order of the
    // enum's values.
    stack->addChoice ("Mode", { "Live trail", "Falling (MIDI file)" }, (int) rollMode, [self, updateModeRows, changed] (int item)
                      {
        if (self == nullptr)
            return;
        self->setMode (item > 0 ? Mode::falling : Mode::liveTrail);
        updateModeRows();
        self->repaint();
        changed(); });

    // Makes the callback for either direction setting. The member pointer says which one to write,
    // so the trail and the falling notes share this code.
    const auto directionRow = [self, changed] (Direction PianoRollWidget::*setting)
    {
        return [self, changed, setting] (int item)
        {
            if (self == nullptr)
                return;
            (*self).*setting = item > 0 ? Direction::up : Direction::down;
            self->repaint();
            changed();
        };
    };
    handles->direction = stack->addChoice ("Direction", { "Down", "Up" }, (int) rollDir, directionRow (&PianoRollWidget::rollDir));
    handles->falls = stack->addChoice ("Falls", { "Down (keyboard below)", "Up (keyboard above)" }, (int) rollFallDir, directionRow (&PianoRollWidget::rollFallDir));

    // The first callback stores the value and repaints the roll, while reporting the change is
    // left to the separate callback after it.
    handles->speed = stack->addSlider (
        "Window", kMinSpeedSeconds, kMaxSpeedSeconds, 0.1, rollSpeed, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->rollSpeed = juce::jlimit (kMinSpeedSeconds, kMaxSpeedSeconds, value);
            self->repaint(); },
        changed,
        [] (double value)
        { return juce::String (value, 1) + " s"; });

    // Works like directionRow, for the on/off settings.
    const auto toggleRow = [self, changed] (bool PianoRollWidget::*setting)
    {
        return [self, changed, setting] (bool on)
        {
            if (self == nullptr)
                return;
            (*self).*setting = on;
            self->repaint();
            changed();
        };
    };
    stack->addToggle ("Fade out", rollFade, toggleRow (&PianoRollWidget::rollFade));

    //==============================================================================
    stack->addGroup ("Look");

    // The stored colour runs from -1 to 7 and the items from 0 to 8, hence the shift by one each
    // way. Item 0 stores -1, which takes the attached keyboard's own note colours.
    stack->addChoice ("Note colours", KeyboardWidget::noteColourItems(), rollColor + 1, [self, changed] (int item)
                      {
        if (self == nullptr)
            return;
        self->rollColor = juce::jlimit (0, 8, item) - 1;
        self->repaint();
        changed(); });
    stack->addToggle ("Black keys darker", rollBlackDark, toggleRow (&PianoRollWidget::rollBlackDark));
    stack->addToggle ("Border", rollBorder, toggleRow (&PianoRollWidget::rollBorder));
    // Stored as a share of half a lane's width: 1 rounds a bar fully and 0 leaves it square.
    stack->addSlider (
        "Corners", 0.0, 1.0, 0.05, rollCorner, [self] (double value)
        {
            if (self == nullptr)
                return;
            self->rollCorner = juce::jlimit (0.0, 1.0, value);
            self->repaint(); },
        changed,
        [] (double value)
        { return juce::String (juce::roundToInt (value * 100.0)) + "%"; });

    stack->addGroup ("Backdrop");
    addBackdropRows (*stack, backdrop, *this, changed, true);

    // Both must wait until every row is in place, because only then are all the indices known.
    // They set the first visibility and the slider's label.
    updateRangeRows();
    updateModeRows();
    return stack;
}
