/*
 * Builds and lays out a column of headings and captioned controls. The add methods create the
 * components, hand them to adopt for ownership and pass a Row of raw pointers to appendRow. User
 * actions run lambdas that check subjectGone before calling out. Changes to visibility or
 * dependence go through relayout, which sizes the stack, places the rows and then tells the host.
 * sizeToFit, resized and paint all ask isRowShown, so height, positions and drawing agree, and
 * paint relies on the tops that resized wrote.
 */
#include "canvas/SettingsStack.h"

#include "look/HarmoFonts.h"
#include "look/LookContext.h"
#include "look/ToggleSwitch.h"

namespace
{
constexpr int kDependentIndent = 18;
constexpr int kLabelAllowance = 112; // the caption keeps at least this much before the control grows
constexpr int kMinControl = 80, kMaxControl = 200;
// The 38 pixel value box is centred in its 46 pixel slot, leaving 4 pixels on each side.
constexpr int kValueSlot = 46, kValueBoxW = 38, kValueBoxH = 34;
constexpr int kSwitchW = 38, kSwitchH = 21;

/** A slider that knows whether a mouse gesture is under way: JUCE reports the gesture's start
    before the first value change of a press and its end on release, also after a plain click. */
class GestureSlider final : public juce::Slider
{
public:
    // Set by onDragStart and cleared by onDragEnd; onValueChange reads it to leave the commit to
    // the end of the gesture.
    bool held = false;
};

void fillItems (juce::ComboBox& box, const juce::StringArray& items, int selected)
{
    // JUCE refuses empty item texts; skipping them while still counting keeps ids equal to
    // index + 1, so the caller's indices stay valid.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].isNotEmpty())
            box.addItem (items[i], i + 1);
    // The index may come from a saved layout: out of range selects nothing (and never overflows).
    box.setSelectedId (juce::isPositiveAndBelow (selected, items.size()) ? selected + 1 : 0, juce::dontSendNotification);
}
} // namespace

// A SafePointer is null both when it was never set and when its component was deleted. The
// separate flag tells the two apart, and passing null switches the watch off again.
void SettingsEditorBase::watchSubject (juce::Component* s)
{
    subject = s;
    watching = s != nullptr;
}

// The rows point into the owned components, so they go first: code that runs during the teardown
// then finds no row with a dangling pointer. The components follow, last added first.
SettingsStack::~SettingsStack()
{
    rows.clear();
    while (! owned.empty())
        owned.pop_back();
}

juce::Label* SettingsStack::makeLabel (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    auto* raw = label.get();
    adopt (std::move (label));
    return raw;
}

// Moving the unique_ptr does not move the component, so raw pointers taken before this call stay
// valid.
void SettingsStack::adopt (std::unique_ptr<juce::Component> component)
{
    addAndMakeVisible (*component);
    owned.push_back (std::move (component));
}

// The index is final because rows are only ever appended. Unlike relayout, this does not call
// onHeightChanged, so a host that adds rows later has to read the new height itself.
int SettingsStack::appendRow (Row row)
{
    applyLook (row, LookContext::of (*this));
    rows.push_back (std::move (row));
    sizeToFit();
    return (int) rows.size() - 1;
}

int SettingsStack::addGroup (const juce::String& title)
{
    Row row;
    row.isGroup = true;
    row.title = title;
    return appendRow (std::move (row));
}

int SettingsStack::addChoice (const juce::String& label, juce::StringArray items, int selected, std::function<void (int)> onChange)
{
    Row row;
    row.label = makeLabel (label);
    auto box = std::make_unique<juce::ComboBox> (juce::String());
    fillItems (*box, items, selected);
    auto* boxPtr = box.get();
    box->onChange = [this, boxPtr, cb = std::move (onChange)]
    {
        // Ids are index + 1, so a box with nothing selected has id 0 and reports -1.
        if (cb && ! subjectGone())
            cb (boxPtr->getSelectedId() - 1);
    };
    row.control = boxPtr;
    adopt (std::move (box));
    return appendRow (std::move (row));
}

int SettingsStack::addSlider (const juce::String& label, double min, double max, double step, double value, std::function<void (double)> onChange, std::function<void()> onCommit, std::function<juce::String (double)> format)
{
    Row row;
    row.label = makeLabel (label);

    // The first text is set here because the silent setValue below triggers no callback. It must
    // also come before onValueChange is built, since that lambda takes the formatter by move.
    if (format)
    {
        auto box = std::make_unique<juce::Label> (juce::String(), format (value));
        box->setJustificationType (juce::Justification::centredRight);
        box->setEditable (false, false);
        row.valueBox = box.get();
        adopt (std::move (box));
    }

    auto slider = std::make_unique<GestureSlider>();
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider->setRange (min, max, step);
    slider->setValue (value, juce::dontSendNotification);

    auto* s = slider.get();
    auto* valueBox = row.valueBox;
    // Both onDragEnd and onValueChange need the commit callback, so they share one copy of it.
    auto commit = std::make_shared<std::function<void()>> (std::move (onCommit));

    s->onDragStart = [s]
    { s->held = true; };
    s->onDragEnd = [this, s, commit]
    {
        // Cleared before the commit and even when the subject is gone, so a finished gesture
        // cannot hold back later commits.
        s->held = false;
        if (*commit && ! subjectGone())
            (*commit)();
    };
    // The value box follows the slider even after the subject is gone; only the outside callbacks
    // stop. The change is passed on before any commit, so a commit finds the new value already
    // delivered. During a press the commit is left to onDragEnd, while a change outside a gesture
    // commits at once.
    s->onValueChange = [this, s, valueBox, commit, change = std::move (onChange), fmt = std::move (format)]
    {
        const double v = s->getValue();
        if (valueBox != nullptr && fmt)
            valueBox->setText (fmt (v), juce::dontSendNotification);
        if (subjectGone())
            return;
        if (change)
            change (v);
        if (*commit && ! s->held && ! s->isMouseButtonDown())
            (*commit)();
    };

    row.control = s;
    adopt (std::move (slider));
    return appendRow (std::move (row));
}

int SettingsStack::addToggle (const juce::String& label, bool initial, std::function<void (bool)> onChange)
{
    Row row;
    row.label = makeLabel (label);

    auto sw = std::make_unique<ToggleSwitch>();
    sw->on = initial;
    // This is the index appendRow is about to return. The lambda keeps the index and not a Row
    // pointer, because a growing vector moves its rows.
    const int index = (int) rows.size();
    sw->onChange = [this, index, cb = std::move (onChange)] (bool on)
    {
        if (cb && ! subjectGone())
            cb (on);
        // Runs after the callback and whether or not the subject still exists, since dependent
        // rows must follow the switch either way.
        if (rows[(size_t) index].hasDependents)
            relayout();
    };
    row.control = sw.get();
    adopt (std::move (sw));
    return appendRow (std::move (row));
}

bool SettingsStack::isRowShown (int index) const
{
    if (! validRow (index) || ! rows[(size_t) index].visible)
        return false;

    // Each step moves to a parent; the step budget stops a cycle that setParentRow allowed.
    int parent = rows[(size_t) index].parentRow;
    for (size_t steps = 0; parent >= 0 && steps < rows.size(); ++steps)
    {
        if (parent >= (int) rows.size())
            return false;
        const auto& p = rows[(size_t) parent];
        if (! p.visible)
            return false;
        // Only a switch can hide its dependents by its value; a parent that is a group, choice or
        // slider passes on just its visibility.
        if (auto* sw = dynamic_cast<ToggleSwitch*> (p.control); sw != nullptr && ! sw->on)
            return false;
        parent = p.parentRow;
    }
    // A negative parent means the walk reached a row without one. If the steps ran out in a cycle,
    // parent is still an index and the row counts as hidden: two rows that are each other's parent
    // both disappear.
    return parent < 0;
}

// A group with three rows under it needs 30 + 3 * 40 = 150 pixels. The width only grows here: a
// stack already wider than kMinWidth keeps its width.
void SettingsStack::sizeToFit()
{
    int height = 0;
    for (int i = 0; i < (int) rows.size(); ++i)
        if (isRowShown (i))
            height += rows[(size_t) i].isGroup ? kGroupHeight : kRowHeight;

    setBounds (getX(), getY(), juce::jmax (getWidth(), kMinWidth), height);
}

// The new list and selection are set silently, so the row's onChange does not run; rows that hold
// no choice are left alone.
void SettingsStack::setChoiceItems (int row, const juce::StringArray& items, int selected)
{
    if (! validRow (row))
        return;
    if (auto* box = dynamic_cast<juce::ComboBox*> (rows[(size_t) row].control))
    {
        box->clear (juce::dontSendNotification);
        fillItems (*box, items, selected);
    }
}

void SettingsStack::relayout()
{
    sizeToFit();
    // Called directly because JUCE runs resized from setBounds only when the size changes. Hiding
    // one row and showing another keeps the height, yet the rows still have to move.
    resized();
    if (onHeightChanged)
        onHeightChanged();
}

// Marking the parent is what makes a switch call relayout when it is flipped; without the mark its
// dependents would not appear or vanish with it.
void SettingsStack::setParentRow (int row, int parentRow)
{
    if (! validRow (row) || ! validRow (parentRow))
        return;
    rows[(size_t) row].parentRow = parentRow;
    rows[(size_t) parentRow].hasDependents = true;
    relayout();
}

void SettingsStack::setRowVisible (int row, bool visible)
{
    setRowsVisible ({ { row, visible } });
}

void SettingsStack::setRowsVisible (std::initializer_list<std::pair<int, bool>> changes)
{
    bool changed = false;
    for (const auto& [row, visible] : changes)
    {
        // Unknown rows and flags that already match are skipped, so a call that changes nothing
        // causes no relayout.
        if (! validRow (row) || rows[(size_t) row].visible == visible)
            continue;
        auto& r = rows[(size_t) row];
        r.visible = visible;
        // This follows the row's own flag only. The relayout below sets visibility again from
        // isRowShown, so a row made visible under a switch that is off still stays hidden.
        if (r.label != nullptr)
            r.label->setVisible (visible);
        if (r.control != nullptr)
            r.control->setVisible (visible);
        changed = true;
    }
    if (changed)
        relayout();
}

// Dims the caption and control to 45 % but leaves the value box as it is; the row keeps its place,
// so no relayout is needed.
void SettingsStack::setRowEnabled (int row, bool enabled)
{
    if (! validRow (row))
        return;
    const float alpha = enabled ? 1.0f : 0.45f;
    for (auto* c : { (juce::Component*) rows[(size_t) row].label, rows[(size_t) row].control })
        if (c != nullptr)
        {
            c->setEnabled (enabled);
            c->setAlpha (alpha);
        }
}

void SettingsStack::setRowLabel (int row, const juce::String& text)
{
    if (validRow (row) && rows[(size_t) row].label != nullptr)
        rows[(size_t) row].label->setText (text, juce::dontSendNotification);
}

void SettingsStack::lookAndFeelChanged()
{
    const auto& look = LookContext::of (*this);
    for (auto& r : rows)
        applyLook (r, look);
}

void SettingsStack::parentHierarchyChanged()
{
    lookAndFeelChanged();
}

void SettingsStack::applyLook (Row& row, const LookContext& look)
{
    const auto& theme = look.theme();
    if (row.label != nullptr)
    {
        // The caption colour depends on the control's type, so the add methods must set
        // row.control before appendRow calls this.
        const bool isSwitch = dynamic_cast<ToggleSwitch*> (row.control) != nullptr;
        row.label->setColour (juce::Label::textColourId, juce::Colour (isSwitch ? theme.textPrimary : theme.textSecondary));
        row.label->setFont (look.uiFont (12.5f, 400));
    }
    if (row.valueBox != nullptr)
    {
        row.valueBox->setColour (juce::Label::textColourId, juce::Colour (theme.textDim));
        row.valueBox->setFont (look.uiMonoFont (11.5f, 400));
    }
}

void SettingsStack::layoutControlRow (Row& row, int y)
{
    const int w = getWidth();
    const int indent = row.parentRow >= 0 ? kDependentIndent : 0;
    const int available = w - indent;
    const bool hasBox = row.valueBox != nullptr;

    // A slider with a value box in a 220 pixel stack has 220 - 46 - 112 = 62 left, raised to 80.
    // With its slot it takes 126 pixels on the right, and the caption gets the other 94. At 320
    // pixels the control grows to 162.
    const int controlW = juce::jlimit (kMinControl, kMaxControl, (hasBox ? available - kValueSlot : available) - kLabelAllowance);
    int right = hasBox ? controlW + kValueSlot : controlW;
    // In a very narrow stack the minimum width gives way, so the control and its slot do not reach
    // into the indent.
    if (available < right)
        right = available;

    int effective = right;
    if (hasBox)
    {
        const int slot = juce::jmin (right, kValueSlot);
        row.valueBox->setBounds (w - slot + (slot - kValueBoxW) / 2, y, kValueBoxW, kValueBoxH);
        effective = right - slot;
    }

    if (row.control != nullptr)
    {
        const int areaX = w - right;
        if (dynamic_cast<ToggleSwitch*> (row.control) != nullptr)
        {
            // A switch sits at the right end of its area: at 220 pixels the area is 108 wide from
            // x = 112, so the switch starts at 182 and ends at 220. In an area narrower than the
            // switch it is centred and sticks out on both sides.
            const int x = effective >= kSwitchW ? areaX + effective - kSwitchW : areaX + (effective - kSwitchW) / 2;
            row.control->setBounds (x, y + 6, kSwitchW, kSwitchH);
        }
        else
        {
            row.control->setBounds (areaX, y + 2, effective, 30);
        }
    }

    if (row.label != nullptr)
        row.label->setBounds (indent, y, w - indent - right, 34);
}

void SettingsStack::resized()
{
    int y = 0;
    bool first = true;

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto& row = rows[(size_t) i];
        const bool shown = isRowShown (i);
        // Visibility is set again for every row, value boxes included, because a flipped parent
        // switch changes what shows without touching the rows' own flags.
        for (auto* c : { (juce::Component*) row.label, row.control, (juce::Component*) row.valueBox })
            if (c != nullptr)
                c->setVisible (shown);
        if (! shown)
            continue;

        // Hidden rows take no space and keep an outdated top, which does no harm as paint skips
        // them.
        row.top = y;
        if (row.isGroup)
        {
            // Marks the first group that shows, not the first one added, so the dividing line is
            // left out above whichever heading comes first.
            row.firstGroup = first;
            first = false;
            y += kGroupHeight;
        }
        else
        {
            layoutControlRow (row, y);
            y += kRowHeight;
        }
    }
    repaint();
}

void SettingsStack::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const int w = getWidth();

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        if (! isRowShown (i))
            continue;

        if (row.isGroup)
        {
            if (! row.firstGroup && w > 0)
            {
                g.setColour (juce::Colour (theme.chromeHairline));
                g.fillRect (0, row.top + 4, w, 1);
            }
            g.setColour (juce::Colour (theme.textTertiary));
            g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 500).withExtraKerningFactor (0.16f));
            g.drawText (row.title.toUpperCase(), juce::Rectangle<int> (0, row.top + 12, w, 14), juce::Justification::centredLeft, false);
        }
        else if (row.parentRow >= 0)
        {
            // Draws an elbow to the caption inside the 18 pixel indent: down 17 pixels at x = 9,
            // then 5 across, ending at 14.
            g.setColour (juce::Colour (theme.chromeDivider));
            g.fillRect (9, row.top, 1, 17);
            g.fillRect (9, row.top + 17, 5, 1);
        }
    }
}

void addBackdropRows (SettingsStack& stack, BackdropOptions& options, juce::Component& owner, const std::function<void()>& onChanged, bool withGuides)
{
    const juce::Component::SafePointer<juce::Component> safeOwner (&owner);

    // A plain pointer into the owner, so store follows it only after checking that the owner still
    // exists.
    auto* opts = &options;
    // The member pointer lets both switches share one routine. It copies onChanged, because the
    // parameter is a reference that may not outlive this call while the toggles keep their
    // callbacks. The flag is stored before the repaint and the callback, so both see the new
    // value.
    auto store = [safeOwner, opts, onChanged] (bool BackdropOptions::*field, bool on)
    {
        if (safeOwner == nullptr)
            return;
        opts->*field = on;
        safeOwner->repaint();
        if (onChanged)
            onChanged();
    };

    stack.addToggle ("Background", options.showBg, [store] (bool on)
                     { store (&BackdropOptions::showBg, on); });
    if (withGuides)
        stack.addToggle ("Guides", options.showGuides, [store] (bool on)
                         { store (&BackdropOptions::showGuides, on); });
}
