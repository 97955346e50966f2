/*
 * Shows the options of one widget: its own settings editor in a scrolling body, below that a
 * folding group of settings that follow the app or override it, and a footer with the actions.
 * show() loads the controls from the widget; user changes then leave through the callbacks, mostly
 * by way of report(), which refreshes the summary first and sends nothing when widgetGone() is
 * true. The rows in use, the fold state and the editor's height together determine both
 * preferredHeight() and the layout made in resized(). clear() drops the editor and hides the
 * panel.
 */
#include "canvas/WidgetInspector.h"

#include "canvas/SettingsStack.h"
#include "canvas/VizWidget.h"
#include "engine/midi/MidiTracks.h"
#include "look/LookContext.h"
#include "look/paint/AccentPaint.h"
#include "look/paint/GradientLibrary.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
constexpr int kHeaderHeight = 62;
constexpr int kFooterHeight = 104;
// 62 + 104 + 24 = 190 px, the height needed besides the editor and the inherited group.
constexpr int kChromeHeight = kHeaderHeight + kFooterHeight + 24; // plus the body's 12-px margins
constexpr int kInheritClosed = 46;
constexpr int kInheritOpenExtra = 70; // section header plus the footnote under the rows
// Has to equal kRowHeight + kRowGap (26 + 6), or the computed content height and the rows placed
// by layoutBody() drift apart.
constexpr int kInheritRowPitch = 32;
constexpr int kRowHeight = 26, kRowGap = 6, kLabelWidth = 84;
// List entries are numbered upward from 2. These two ids lie far above them, so the handlers can
// tell the special entries from an index.
constexpr int kDisconnectedId = 900;
constexpr int kCustomColourId = 1000;

// Stored amounts run 0..2 while the strength one usually picks lies in 0.2..1; the slider spans the
// whole stored range so showing a widget never moves its amount.
constexpr double kGlowAmountMin = 0.2, kGlowAmountMax = 2.0, kGlowAmountStep = 0.05;

// juce::String expects plain ASCII from a bare char pointer, so text with accents or symbols has
// to be marked as UTF-8.
juce::String fromUtf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

void styleRowLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

// The hook runs before the list opens, so its owner can refill the items in time.
void RefreshingComboBox::showPopup()
{
    if (onBeforePopup)
        onBeforePopup();
    juce::ComboBox::showPopup();
}

// Wires up the controls once. Which rows a widget gets is decided later, in show().
WidgetInspector::WidgetInspector (MidiPorts& portsToUse)
    : ports (portsToUse)
{
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    styleRowLabel (fontLabel, "Font");
    styleRowLabel (glowLabel, "Glow");
    styleRowLabel (amountLabel, "Amt");
    styleRowLabel (midiLabel, "MIDI");
    styleRowLabel (namesLabel, "Names");
    styleRowLabel (accentLabel, "Accent");
    applyLook();

    fontBox.onChange = [this]
    {
        const auto family = fontBox.selectedFamily();
        report ([this, family]
                { if (onFontChanged) onFontChanged (family); });
    };

    // A segment's index is the glow mode plus one: -1 is Auto at 0, 0 is Off at 1, and 1 is On at
    // 2.
    glowModeControl.segments = { "Auto", "Off", "On" };
    glowModeControl.selectedIndex = 0;
    glowModeControl.onChange = [this] (int index)
    { glowSegmentClicked (index); };

    glowAmountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    glowAmountSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    glowAmountSlider.setRange (kGlowAmountMin, kGlowAmountMax, kGlowAmountStep);
    glowAmountSlider.setValue (1.0, juce::dontSendNotification);
    glowAmountSlider.setScrollWheelEnabled (false);
    // Does not go through report(): the amount has no entry in the summary, so there is nothing to
    // refresh.
    glowAmountSlider.onValueChange = [this]
    {
        glowAmountValue = (float) glowAmountSlider.getValue();
        if (onGlowChanged && ! widgetGone())
            onGlowChanged (glowModeControl.selectedIndex - 1, glowAmountValue);
    };

    // Filled again at each opening, so the list shows the sources present at that moment.
    midiBox.onBeforePopup = [this]
    { rebuildDeviceCombo(); };
    midiBox.onChange = [this]
    { midiChosen(); };

    namesBox.addItem ("Use app setting", 1);
    namesBox.addItem ("English", 2);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape before it.
    namesBox.addItem (fromUtf8 ("Solf\xc3\xa8ge (fran\xc3\xa7"
                                "ais)"),
                      3);
    namesBox.addItem (fromUtf8 ("Solf\xc3\xa8ge (English)"), 4);
    namesBox.setSelectedId (1, juce::dontSendNotification);
    namesBox.onChange = [this]
    {
        // Ids 1 to 4 become styles -1 to 2, so "Use app setting" sends -1 and English sends 0.
        // show() adds the 2 back.
        const int style = namesBox.getSelectedId() - 2;
        report ([this, style]
                { if (onNoteNamesChanged) onNoteNamesChanged (style); });
    };

    accentBox.onChange = [this]
    { accentChosen(); };

    for (auto* c : std::initializer_list<juce::Component*> { &fontLabel, &fontBox, &glowLabel, &glowModeControl, &amountLabel, &glowAmountSlider, &midiLabel, &midiBox, &namesLabel, &namesBox, &accentLabel, &accentBox })
        body.addChildComponent (*c);
    for (auto* c : std::initializer_list<juce::Component*> { &fontLabel, &fontBox, &glowLabel, &glowModeControl })
        c->setVisible (true);

    // False because the body belongs to the panel and the viewport must not delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    saveButton.setButtonText ("Save as default");
    duplicateButton.setButtonText ("Duplicate");
    removeButton.setButtonText ("Remove");
    saveButton.style = IconTextButton::faceplate;
    duplicateButton.style = IconTextButton::faceplate;
    removeButton.style = IconTextButton::accentOutline;
    // The three actions change no setting shown here, so they check for the widget themselves
    // instead of using report().
    saveButton.onClick = [this]
    { if (onSaveAsDefault && ! widgetGone()) onSaveAsDefault(); };
    duplicateButton.onClick = [this]
    { if (onDuplicate && ! widgetGone()) onDuplicate(); };
    removeButton.onClick = [this]
    { if (onRemove && ! widgetGone()) onRemove(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (duplicateButton);
    addAndMakeVisible (removeButton);
}

WidgetInspector::~WidgetInspector()
{
    // The call-out box owns the picker and may outlive the panel.
    if (auto* picker = getOpenColourPicker())
        picker->removeChangeListener (this);
    // The body is detached and the editor destroyed while the panel's members are all still alive,
    // so the order in which the members are destroyed does not matter.
    viewport.setViewedComponent (nullptr, false);
    settingsEditor.reset();
}

// Null when no picker was opened or when the call-out box has already deleted it.
juce::ColourSelector* WidgetInspector::getOpenColourPicker() const
{
    return colourPicker.getComponent();
}

// The panel's own display is brought up to date in either case; the callback runs only while there
// is a widget to receive the change.
void WidgetInspector::report (const std::function<void()>& send)
{
    refreshInheritSummary();
    repaint();
    body.repaint();
    if (! widgetGone())
        send();
}

//==============================================================================
void WidgetInspector::show (const juce::String& title, const juce::String& fontFamily, std::unique_ptr<juce::Component> editor, VizWidget* widget)
{
    shownWidget = widget;
    hadWidget = widget != nullptr;

    titleLabel.setText (title, juce::dontSendNotification);
    saveButton.setButtonText ("Save as default for new " + title.toLowerCase() + " widgets");

    fontBox.showFamily (fontFamily);

    if (widget != nullptr)
    {
        // The stored mode is clamped before it becomes a segment index, so a stored 5 shows as On
        // (index 2) rather than pointing past the segments.
        glowModeControl.selectedIndex = juce::jlimit (-1, 1, widget->glowMode) + 1;
        // In Auto the app's amount is shown, because the widget's own is not in force.
        const float amount = widget->glowMode >= 0 ? widget->glowAmount : LookContext::of (*this).values().glowAmount;
        glowAmountValue = amount;
        // The lower end gives way to a smaller stored amount: 0.1 makes the range 0.1 to 2.0,
        // while 0.5 leaves it at 0.2 to 2.0. A negative amount lowers the end to 0 and no further.
        glowAmountSlider.setRange (juce::jmin (kGlowAmountMin, (double) juce::jmax (0.0f, amount)), kGlowAmountMax, kGlowAmountStep);
        // Silent, so that loading a widget does not come back through onValueChange as an edit.
        glowAmountSlider.setValue (amount, juce::dontSendNotification);
        showGlow = widget->usesGlow();
    }
    else
    {
        // Without a widget the glow row is still offered, while the MIDI, names and accent rows
        // stay hidden.
        showGlow = true;
    }
    glowModeControl.repaint();
    glowLabel.setVisible (showGlow);
    glowModeControl.setVisible (showGlow);
    showGlowAmount = showGlow && glowModeControl.selectedIndex == 2;
    amountLabel.setVisible (showGlowAmount);
    glowAmountSlider.setVisible (showGlowAmount);

    showMidi = widget != nullptr && widget->usesMidi();
    if (showMidi)
    {
        // Copied before the rebuild, which picks the selected entry from these two values.
        shownDeviceId = widget->deviceId;
        shownDeviceName = widget->deviceName;
        rebuildDeviceCombo();
    }
    midiLabel.setVisible (showMidi);
    midiBox.setVisible (showMidi);

    showNoteNames = widget != nullptr && widget->usesNoteNames();
    if (showNoteNames)
        namesBox.setSelectedId (widget->noteNames + 2, juce::dontSendNotification);
    namesLabel.setVisible (showNoteNames);
    namesBox.setVisible (showNoteNames);

    showAccent = widget != nullptr && widget->usesAccent();
    if (showAccent)
        rebuildAccentList (widget->accentText);
    accentLabel.setVisible (showAccent);
    accentBox.setVisible (showAccent);

    // Assigning the new editor destroys the former one, which leaves the body as it goes.
    settingsEditor = std::move (editor);
    if (settingsEditor != nullptr)
    {
        // The editor has to arrive with its height set: it is taken here as the wanted height,
        // before any layout changes it.
        editorHeight = settingsEditor->getHeight();
        body.addAndMakeVisible (*settingsEditor);
        if (auto* base = dynamic_cast<SettingsEditorBase*> (settingsEditor.get()))
        {
            base->watchSubject (widget);
            // A report with an unchanged height is ignored. The layout started here sizes the
            // editor itself, and without that check it could set off another round.
            base->onHeightChanged = [this]
            {
                if (settingsEditor == nullptr || settingsEditor->getHeight() == editorHeight)
                    return;
                editorHeight = settingsEditor->getHeight();
                resized();
                if (onPreferredHeightChanged)
                    onPreferredHeightChanged();
            };
        }
        disableSliderWheel (*settingsEditor);
    }
    else
    {
        editorHeight = 0;
    }

    // Needs the controls loaded above, because it reads them rather than the widget. It also sets
    // overriddenCount, which decides on the next line whether the group starts open.
    refreshInheritSummary();
    inheritExpanded = overriddenCount > 0;

    viewport.setViewPosition (0, 0);
    resized();
    setVisible (true);
}

void WidgetInspector::clear()
{
    settingsEditor.reset();
    editorHeight = 0;
    // showGlow is left as it is, since show() assigns it with or without a widget.
    showMidi = showNoteNames = showAccent = showGlowAmount = false;
    for (auto* c : std::initializer_list<juce::Component*> { &midiLabel, &midiBox, &namesLabel, &namesBox, &accentLabel, &accentBox, &amountLabel, &glowAmountSlider })
        c->setVisible (false);
    shownWidget = nullptr;
    hadWidget = false;
    setVisible (false);
}

// With a 200 px editor and the group closed this gives 190 + 200 + 46 = 436. Opened with four rows
// it gives 190 + 200 + 70 + 128 = 588.
int WidgetInspector::preferredHeight() const
{
    return kChromeHeight + (settingsEditor != nullptr ? editorHeight : 0)
           + (inheritExpanded ? kInheritOpenExtra + kInheritRowPitch * inheritRows : kInheritClosed);
}

// Walks the whole tree below root, so sliders nested in groups are reached too. With the wheel
// off, scrolling over a slider moves the panel instead of changing a value.
void WidgetInspector::disableSliderWheel (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            slider->setScrollWheelEnabled (false);
        disableSliderWheel (*child);
    }
}

//==============================================================================
void WidgetInspector::glowSegmentClicked (int index)
{
    // Index 2 is On, the one mode that has an amount of its own to set.
    const bool amountShown = index == 2;
    if (amountShown != showGlowAmount)
    {
        setGlowAmountShown (amountShown);
        resized();
        if (onPreferredHeightChanged)
            onPreferredHeightChanged();
    }
    // Taking 1 off turns the segment back into a mode, so On sends 1 together with the current
    // amount.
    report ([this, index]
            { if (onGlowChanged) onGlowChanged (index - 1, glowAmountValue); });
}

void WidgetInspector::setGlowAmountShown (bool shown)
{
    showGlowAmount = shown;
    amountLabel.setVisible (shown);
    glowAmountSlider.setVisible (shown);
}

// Fills two parallel lists, MidiTracks entries first and then the input devices. A source at index
// i has the item id i + 2, because id 1 is "All devices".
void WidgetInspector::rebuildDeviceCombo()
{
    midiBox.clear (juce::dontSendNotification);
    midiBox.addItem ("All devices", 1);
    deviceIds.clear();
    deviceNames.clear();

    for (const auto* track : MidiTracks::all())
    {
        deviceIds.add (track->id);
        deviceNames.add (track->name);
    }
    for (const auto& device : ports.getInputDevices())
    {
        deviceIds.add (device.identifier);
        deviceNames.add (device.name);
    }
    // A source without a name gets no item but keeps its place in the lists, so the ids of those
    // after it still lead to the right entry.
    for (int i = 0; i < deviceNames.size(); ++i)
        if (deviceNames[i].isNotEmpty())
            midiBox.addItem (deviceNames[i], i + 2);

    // An empty id means all devices. Otherwise the id is tried first and the name second, which
    // finds a device again when its identifier has changed; a match at index 0 selects id 2.
    int selected = 0;
    if (shownDeviceId.isEmpty())
        selected = 1;
    else if (const int byId = deviceIds.indexOf (shownDeviceId); byId >= 0)
        selected = byId + 2;
    else if (const int byName = deviceNames.indexOf (shownDeviceName); byName >= 0 && shownDeviceName.isNotEmpty())
        selected = byName + 2;

    if (selected == 0)
    {
        // The stored source stays the widget's choice; it just is not there now.
        midiBox.addItem (shownDeviceName + " (disconnected)", kDisconnectedId);
        selected = kDisconnectedId;
    }
    // Silent, because this also runs each time the list opens and must not pass for a choice by
    // the user.
    midiBox.setSelectedId (selected, juce::dontSendNotification);
}

void WidgetInspector::midiChosen()
{
    // Id 1 clears the stored source; from 2 upward the id minus 2 is the list index, so id 4 is
    // entry 2.
    const int id = midiBox.getSelectedId();
    if (id == 1)
    {
        shownDeviceId = {};
        shownDeviceName = {};
    }
    else if (id >= 2 && id - 2 < deviceIds.size())
    {
        // Both are kept, so that rebuildDeviceCombo() can fall back on the name when the id is not
        // found.
        shownDeviceId = deviceIds[id - 2];
        shownDeviceName = deviceNames[id - 2];
    }
    else
    {
        return; // the disconnected entry, or nothing
    }
    report ([this]
            { if (onMidiDeviceChanged) onMidiDeviceChanged (shownDeviceId, shownDeviceName); });
}

// Lists the built-in gradients and then the user's, and keeps the text form of each in
// accentTexts. That text is what a choice sends and what the widget's current accent is compared
// with.
void WidgetInspector::rebuildAccentList (const juce::String& accentText)
{
    accentBox.clear (juce::dontSendNotification);
    accentTexts.clear();
    accentBox.addItem ("App accent", 1);

    auto addGradients = [this] (const std::vector<SavedGradient>& gradients)
    {
        for (const auto& gradient : gradients)
        {
            AccentPaint paint;
            paint.colour = AccentPaint::kDefaultColour;
            paint.stops = gradient.stops;
            // The text is stored even if the gradient has no name and so gets no item. The id is
            // the size after adding plus 1, so the first gradient has id 2 and index 0.
            accentTexts.push_back (paint.toString());
            if (gradient.name.isNotEmpty())
                accentBox.addItem (gradient.name, (int) accentTexts.size() + 1);
        }
    };
    addGradients (GradientLibrary::builtIns());
    addGradients (LookContext::of (*this).values().gradients);

    accentBox.addSeparator();
    accentBox.addItem (fromUtf8 ("Custom colour\xe2\x80\xa6"), kCustomColourId);

    // A text that is not empty and matches no listed gradient is treated as a custom colour.
    int selected = kCustomColourId;
    if (accentText.isEmpty())
        selected = 1;
    else if (const auto it = std::find (accentTexts.begin(), accentTexts.end(), accentText); it != accentTexts.end())
        selected = (int) (it - accentTexts.begin()) + 2;

    // Gives the picker its starting colour, with the theme's accent handed in as the fallback.
    // When the widget follows the app, customColour keeps its earlier value.
    if (accentText.isNotEmpty())
    {
        AccentPaint fallback;
        fallback.colour = LookContext::of (*this).theme().accent;
        customColour = AccentPaint::fromString (accentText, fallback).representative();
    }
    // Must be silent: with the custom entry selected, a notification would reach accentChosen()
    // and open the picker just from showing the widget.
    accentBox.setSelectedId (selected, juce::dontSendNotification);
}

void WidgetInspector::accentChosen()
{
    const int id = accentBox.getSelectedId();
    // Nothing is sent yet; the accent changes when the picker reports a colour.
    if (id == kCustomColourId)
    {
        openColourPicker();
        return;
    }
    // An empty text stands for following the app's accent.
    if (id == 1)
        report ([this]
                { if (onAccentChanged) onAccentChanged ({}); });
    else if (id >= 2 && id - 2 < (int) accentTexts.size())
        report ([this, text = accentTexts[(size_t) (id - 2)]]
                { if (onAccentChanged) onAccentChanged (text); });
}

void WidgetInspector::openColourPicker()
{
    const auto& theme = LookContext::of (*this).theme();
    auto picker = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace | juce::ColourSelector::showSliders);
    picker->setSize (260, 280);
    picker->setColour (juce::ColourSelector::backgroundColourId, juce::Colour (theme.panelFloat));
    picker->setColour (juce::ColourSelector::labelTextColourId, juce::Colour (theme.textPrimary));
    // Set silently and before the listener is added, so opening the picker does not count as a
    // change.
    picker->setCurrentColour (juce::Colour (customColour), juce::dontSendNotification);
    picker->addChangeListener (this);
    // Taken before the next line moves the picker into the call-out box, after which the local
    // pointer is null.
    colourPicker = picker.get();
    // With no parent given, the box is a window on the desktop, so the area it points at has to be
    // in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (picker), accentBox.getScreenBounds(), nullptr);
}

void WidgetInspector::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* picker = dynamic_cast<juce::ColourSelector*> (source);
    if (picker == nullptr)
        return;
    // The accent is kept opaque whatever alpha the picker holds: 0x80123456 becomes 0xFF123456.
    customColour = picker->getCurrentColour().getARGB() | 0xFF000000u;
    AccentPaint paint;
    paint.colour = customColour;
    report ([this, text = paint.toString()]
            { if (onAccentChanged) onAccentChanged (text); });
}

// Sorts the settings in use into following and overridden by reading the controls, where item id 1
// or glow segment 0 means following the app. The controls must therefore be set before this is
// called.
void WidgetInspector::refreshInheritSummary()
{
    juce::StringArray following, overridden;
    auto list = [&] (const char* name, bool follows)
    { (follows ? following : overridden).add (name); };

    list ("Font", fontBox.getSelectedId() == 1);
    if (showGlow)
        list ("Glow", glowModeControl.selectedIndex == 0);
    if (showMidi)
        list ("MIDI", midiBox.getSelectedId() == 1);
    if (showNoteNames)
        list ("Note names", namesBox.getSelectedId() == 1);
    if (showAccent)
        list ("Accent", accentBox.getSelectedId() == 1);

    // The amount is a row but not a setting in the summary. Font, Glow set to On and MIDI make 3
    // entries and 4 rows.
    inheritRows = following.size() + overridden.size() + (showGlowAmount ? 1 : 0);
    overriddenCount = overridden.size();
    const auto dot = fromUtf8 (" \xc2\xb7 ");
    // Overrides take precedence in the text: if one exists, the settings that follow the app are
    // not named.
    inheritSummary = overriddenCount > 0 ? overridden.joinIntoString (dot) + " -- overridden"
                                         : following.joinIntoString (dot) + " -- following app settings";
}

//==============================================================================
int WidgetInspector::bodyContentHeight() const
{
    // The same sum as preferredHeight() without the header and footer, leaving 24 for the margins.
    // A change to one has to be made in the other.
    return 24 + (settingsEditor != nullptr ? editorHeight : 0)
           + (inheritExpanded ? kInheritRowPitch * inheritRows + kInheritOpenExtra : kInheritClosed);
}

void WidgetInspector::resized()
{
    const int w = getWidth(), h = getHeight();
    closeArea = { w - 32, 15, 18, 18 };

    // When space is short the header is served first, then the footer, and the viewport gets the
    // rest: at a height of 150 they take 62, 88 and 0.
    const int header = juce::jmin (h, kHeaderHeight);
    titleLabel.setBounds (33, 9, w - 60, 18);

    const int footer = juce::jmin (h - header, kFooterHeight);
    const int footerTop = h - footer;
    const int footerBottom = h;
    const int saveY = footerTop + 13;
    // In a full footer the buttons end at 13 + 34 + 8 + 34 = 89 of 104 px. In a shorter one the
    // limit shrinks them, down to 0, instead of giving a negative height.
    const int saveH = juce::jlimit (0, 34, footerBottom - saveY);
    saveButton.setBounds (14, saveY, w - 28, saveH);
    const int pairY = saveY + saveH + 8;
    const int pairH = juce::jlimit (0, 34, footerBottom - pairY);
    // The pair shares the width left after two 14 px margins and the 8 px between them: at 300
    // wide, each gets 132.
    const int pairW = (w - 28 - 8) / 2;
    duplicateButton.setBounds (14, pairY, pairW, pairH);
    removeButton.setBounds (14 + pairW + 8, pairY, pairW, pairH);

    viewport.setBounds (0, header, w, h - header - footer);

    const int content = bodyContentHeight();
    const int viewH = viewport.getHeight();
    // Gives up 8 px, the scroll bar's thickness, only when the content is taller than the view and
    // the bar is needed.
    const int bodyW = juce::jmax (80, viewport.getWidth() - (content > viewH ? 8 : 0));
    body.setSize (bodyW, juce::jmax (content, viewH));
    // Called directly, since rows can appear or vanish while the body's size stays the same.
    layoutBody (bodyW);
    repaint();
}

void WidgetInspector::layoutBody (int bodyW)
{
    const int inner = bodyW - 28;
    const int bodyH = body.getHeight();
    int y = 12;

    if (settingsEditor != nullptr)
    {
        // Limits the editor to what is left of the body, and to 0 when nothing is.
        const int eh = juce::jlimit (0, juce::jmax (0, bodyH - y), editorHeight);
        settingsEditor->setBounds (14, y, inner, eh);
        // setBounds() calls resized() only when the size changes, so the editor is told explicitly
        // to lay itself out again.
        settingsEditor->resized();
        y += eh;
    }

    inheritHeaderArea = { 14, y, inner, kInheritClosed };
    y += kInheritClosed;

    struct InheritRow
    {
        juce::Label& label;
        juce::Component& control;
        bool shown;
        int controlHeight;
        bool gapAfter;
    };
    // The rows from top to bottom with the height of each control. The last one has no gap after
    // it.
    const InheritRow inheritRowTable[] = {
        { fontLabel, fontBox, true, 26, true },
        { glowLabel, glowModeControl, showGlow, 24, true },
        { amountLabel, glowAmountSlider, showGlowAmount, 20, true },
        { midiLabel, midiBox, showMidi, 26, true },
        { namesLabel, namesBox, showNoteNames, 26, true },
        { accentLabel, accentBox, showAccent, 26, false },
    };

    for (const auto& row : inheritRowTable)
    {
        // A row needs both an open group and a setting that applies to this widget. This overrides
        // the visibility set earlier in show().
        const bool visible = inheritExpanded && row.shown;
        row.label.setVisible (visible);
        row.control.setVisible (visible);
        if (! visible)
            continue;

        const int rowH = juce::jlimit (0, kRowHeight, bodyH - y);
        const int labelW = juce::jmin (inner, kLabelWidth);
        row.label.setBounds (14, y, labelW, rowH);
        // Controls lower than the row are centred in it: the 20 px slider in a 26 px row sits 3 px
        // down.
        row.control.setBounds (14 + labelW, y + (rowH - row.controlHeight) / 2, inner - labelW, row.controlHeight);
        y += rowH + (row.gapAfter ? kRowGap : 0);
    }
    body.repaint();
}

//==============================================================================
void WidgetInspector::lookAndFeelChanged()
{
    applyLook();
}

void WidgetInspector::parentHierarchyChanged()
{
    // The constructor applied the look before the panel had a parent, so it is applied again
    // whenever the hierarchy changes.
    applyLook();
}

// The labels store their font and colours, unlike paint(), which reads the theme afresh each time.
// They have to be set again when the look changes.
void WidgetInspector::applyLook()
{
    const auto& look = LookContext::of (*this);
    const auto& theme = look.theme();
    titleLabel.setFont (look.uiFont (13.5f, 600));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (theme.textPrimary));
    // The accent row's caption keeps the look-and-feel's label colour.
    for (auto* label : { &fontLabel, &glowLabel, &amountLabel, &midiLabel, &namesLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
}

void WidgetInspector::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    const float w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset keeps the 1 px outline inside the panel and in line with the pixels.
    const juce::Rectangle<float> panel (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (juce::Colour (theme.panelFloat));
    g.fillRoundedRectangle (panel, 11.0f);
    g.setColour (juce::Colour (theme.panelFloatBorder));
    g.drawRoundedRectangle (panel, 11.0f, 1.0f);

    const int header = juce::jmin (getHeight(), kHeaderHeight);
    // With the full 62 px header the centre is 31, so the accent square runs from 26.5 to 35.5.
    const float c = (float) (header / 2);
    g.setColour (juce::Colour (theme.accent));
    g.fillRoundedRectangle (14.0f, c - 4.5f, 9.0f, 9.0f, 2.0f);

    g.setColour (juce::Colour (theme.textFaint));
    g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 500).withExtraKerningFactor (0.12f));
    g.drawText ("WIDGET OPTIONS", juce::Rectangle<int> (33, 27, getWidth() - 60, 12), juce::Justification::topLeft, false);

    const auto cross = closeArea.toFloat().reduced (4.5f);
    g.setColour (juce::Colour (theme.textDim));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.4f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.4f);

    // The dividers are 3 px narrower than the panel, so a panel of 3 px or less gets none.
    if (getWidth() > 3)
    {
        g.setColour (juce::Colour (theme.chromeDivider));
        g.fillRect (juce::Rectangle<float> (1.5f, (float) kHeaderHeight, w - 3.0f, 1.0f));
        g.fillRect (juce::Rectangle<float> (1.5f, h - (float) kFooterHeight, w - 3.0f, 1.0f));
    }
}

// The cross is painted rather than being a button, so the click is tested here against the area
// set in resized().
void WidgetInspector::mouseUp (const juce::MouseEvent& e)
{
    if (closeArea.contains (e.getPosition()) && onClose)
        onClose();
}

void WidgetInspector::Body::paint (juce::Graphics& g)
{
    const auto& theme = LookContext::of (*this).theme();
    // Set by layoutBody(), so before the first layout it is empty and nothing is drawn.
    const auto area = inspector.inheritHeaderArea;
    if (area.isEmpty())
        return;

    const float x = (float) area.getX(), y = (float) area.getY();
    const int w = area.getWidth();

    g.setColour (juce::Colour (theme.chromeHairline));
    g.fillRect (area.getX(), area.getY(), w, 1);

    juce::Path chevron;
    // Points down while the group is open and to the right while it is closed.
    if (inspector.inheritExpanded)
    {
        chevron.startNewSubPath (x + 1.0f, y + 19.0f);
        chevron.lineTo (x + 5.0f, y + 23.5f);
        chevron.lineTo (x + 9.0f, y + 19.0f);
    }
    else
    {
        chevron.startNewSubPath (x + 3.0f, y + 17.0f);
        chevron.lineTo (x + 7.5f, y + 21.0f);
        chevron.lineTo (x + 3.0f, y + 25.0f);
    }
    g.setColour (juce::Colour (theme.textDim));
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colour (theme.textTertiary));
    g.setFont (LookContext::of (*this).uiMonoFont (10.0f, 500).withExtraKerningFactor (0.16f));
    // 76 px covers the 16 px indent, the 58 px for the word at the right edge and 2 px between
    // them.
    g.drawText ("INHERITED FROM OPTIONS", juce::Rectangle<int> (area.getX() + 16, area.getY() + 10, w - 76, 12), juce::Justification::topLeft, false);

    const auto small = LookContext::of (*this).uiFont (11.5f, 400);
    g.setFont (small);
    g.setColour (juce::Colour (inspector.overriddenCount > 0 ? theme.textSecondary : theme.textFaint));
    g.drawText (inspector.inheritSummary, juce::Rectangle<int> (area.getX() + 16, area.getY() + 25, w - 76, 14), juce::Justification::topLeft, true);

    g.setColour (juce::Colour (theme.textDim));
    g.drawText (inspector.inheritExpanded ? "Hide" : "Override", juce::Rectangle<int> (area.getRight() - 58, area.getY() + 16, 58, 14), juce::Justification::centredRight, false);

    if (inspector.inheritExpanded)
    {
        g.setColour (juce::Colour (theme.textFaint));
        // Placed from the bottom of the body, so it stays at the lower edge even when the body is
        // stretched to fill the view.
        g.drawText ("Changing one of these affects this widget only.", juce::Rectangle<int> (area.getX(), getHeight() - 26, getWidth() - 14, 14), juce::Justification::topLeft, true);
    }
}

void WidgetInspector::Body::mouseUp (const juce::MouseEvent& e)
{
    // Clicks outside the group's header strip do not fold or unfold it.
    if (! inspector.inheritHeaderArea.contains (e.getPosition()))
        return;
    inspector.inheritExpanded = ! inspector.inheritExpanded;
    // Comes before resized(), which computes the content height from the row count updated here.
    // The owner is told last, once the panel's new state is complete.
    inspector.refreshInheritSummary();
    inspector.resized();
    inspector.repaint();
    if (inspector.onPreferredHeightChanged)
        inspector.onPreferredHeightChanged();
}
