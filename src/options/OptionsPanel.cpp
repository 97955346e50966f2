/*
 * Builds and runs the options panel: a navigation column with a search field, a footer, and a
 * scrolled page of controls. The constructor creates the controls once and parks them hidden in
 * the content; resized then places the frame and has layoutContent arrange the current page. User
 * input leaves through the on... callbacks, which are tested for being set before they are called.
 * Search text, scroll offset and current page are kept in members, and the navigation entries are
 * computed from them on demand, so drawing changes and clicks need no cached list.
 */
#include "options/OptionsPanel.h"

#include "base/TonariumLog.h"
#include "look/HarmoLookAndFeel.h"
#include "options/OptionsLayout.h"
#include "widgets/timeline/MetronomeBar.h" // the page's bar dies with the panel

namespace
{
// The lesson partner's note colours, item id = row + 1; 0 follows the accent.
struct StudentColour
{
    const char* name;
    juce::uint32 argb;
};
// An argb of 0 is a marker, not a colour: it is sent and recognised as empty text, as the partner
// colour handler and partnerColourId both show.
constexpr StudentColour kStudentColours[] { { "Same as accent", 0 }, { "Blue", 0xFF5B8CFF }, { "Green", 0xFF3DDC8A }, { "Purple", 0xFFB07CFF }, { "Pink", 0xFFFF6FB5 }, { "Yellow", 0xFFFFD166 }, { "Cyan", 0xFF4DD0E1 } };

// Both tables are read with a combo box id minus 1, because JUCE keeps id 0 for "nothing
// selected". Inserting a value shifts the ids of those after it.
constexpr int kClipSeconds[] { 10, 15, 30, 60 };
constexpr int kBitDepths[] { 16, 24, 32 };

constexpr int kSearchWidth = 188, kSearchHeight = 30;
constexpr int kFooterButtonHeight = 34;
constexpr int kNavWheelStep = 60;

using OptionsSetup::rowLabel;
using OptionsSetup::sliderRange;
} // namespace

const std::vector<juce::uint32>& OptionsPanel::accentPalette()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and is shared by all panels.
    static const std::vector<juce::uint32> colours { 0xFFFF5B5B, 0xFFFF8A3D, 0xFFEAB308, 0xFF3DDC8A, 0xFF5FD0BD, 0xFF5B8CFF, 0xFFB45BFF, 0xFFFF5BA8, 0xFFFFFFFF };
    return colours;
}

const std::vector<juce::uint32>& OptionsPanel::backdropPalette()
{
    // The first entry has zero alpha; the others are opaque.
    static const std::vector<juce::uint32> colours { 0x00000000, 0xFF000000, 0xFF1D1D24, 0xFF2A2E38, 0xFF0E1B2E, 0xFF221433, 0xFF00B140, 0xFF0047BB };
    return colours;
}

//==============================================================================
OptionsPanel::OptionsPanel()
{
    buildInterfaceControls();
    buildTextControls();
    buildSwitches();
    buildMetronomeControls();
    buildRecordingControls();
    buildDeviceControls();
    buildCaptureControls();

    // Every page control waits hidden in the content until a layout places it.
    auto& c = pageControls;
    // addChildComponent leaves visibility alone, so nothing shows yet. A new page control needs a
    // place in this list unless something else adds it, because without a parent it cannot appear.
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &c.themeMode, &c.accentStyle, &c.fit, &c.frameRate, &c.modeLabel, &c.styleLabel, &c.accentLabel, &c.savedLabel, &c.accentHint, &c.backdropLabel, &c.pictureLabel, &c.fitLabel, &c.dimLabel, &c.amountLabel, &c.partnerLabel, &c.frameRateLabel, &c.particleStyleRow1, &c.particleStyleRow2, &c.particleStyleLabel, &c.particleStyleMoreLabel, &c.gradientEditor, &c.chooseButton, &c.removeButton, &c.focusButton, &c.dim, &c.glowAmount, &c.glow, &c.gpu, &c.particles, &c.transparent, &c.partnerColour, &c.interfaceFont, &c.widgetFont, &c.uiSize, &c.interfaceFontLabel, &c.widgetFontLabel, &c.uiSizeLabel, &c.metronomeSound, &c.subdivision, &c.metronomeVolume, &c.accentDownbeat, &c.clickAudible, &c.clickInCapture, &c.followHost, &c.followMidiFile, &c.startLesson, &c.hearPartner, &c.sustainPedal, &c.holdLastChord, &c.holdLabelOnly, &c.fadeHeldNotes, &c.keepBassNote, &c.captureKeyboard, &c.recordButton, &c.recordStatusLabel, &c.trackSummaryLabel, &c.recordingsFolderLabel, &c.savedFileLabel, &c.clipLength, &c.bitDepth, &c.inputDevice, &c.grabClip, &c.copyToClipboard, &c.videoButton, &c.videoStatusLabel, &c.gutter, &c.gutterLabel, &c.gutterReadout, &c.showStatusBar, &c.shareUsage, &c.reportBugButton, &c.noticesButton })
        content.addChildComponent (control);
    for (auto& item : c.statusItems)
        content.addChildComponent (item);
    chordPage.addTo (content);

    // The wheel scrolls the page, never a slider under the pointer.
    for (auto* slider : { &c.dim, &c.glowAmount, &c.gutter, &c.metronomeVolume })
        slider->setScrollWheelEnabled (false);

    // The false leaves ownership with the panel; the viewport must not delete a member.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (OptionsGeometry::kScrollBarThickness);
    addAndMakeVisible (viewport);

    buildSearch();
    buildFooter();
    applyThemeColours();

    // Tab stays among the panel's controls; Escape in the lesson code field reaches the panel.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    pageControls.lessonCode.setEscapeAndReturnKeysConsumed (false);
}

bool OptionsPanel::keyPressed (const juce::KeyPress& key)
{
    // Only a bare Escape is taken, and it counts as handled even with no callback set. Other keys,
    // and Escape with a modifier, are passed on to the parent.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    if (onCloseRequested)
        onCloseRequested();
    return true;
}

std::unique_ptr<juce::ComponentTraverser> OptionsPanel::createKeyboardFocusTraverser()
{
    return focusMark.makeTraverser();
}

OptionsPanel::~OptionsPanel()
{
    // The device manager and an open picker can outlive the panel and hold plain pointers to it as
    // a listener, so it has to sign off from both. The picker may already be gone, in which case
    // the safe pointer gives null.
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);
    if (auto* picker = accentPicker.getComponent())
    {
        picker->removeChangeListener (this);
        picker->removeComponentListener (this);
    }
}

void OptionsPanel::buildInterfaceControls()
{
    auto& c = pageControls;
    c.themeMode.segments = { "Dark", "Light" };
    c.themeMode.onChange = [this] (int index)
    {
        if (onThemeMode)
            onThemeMode (index);
    };
    c.accentStyle.segments = { "Solid", "Gradient" };
    c.fit.segments = { "Fill", "Fit", "Stretch", "Tile" };
    c.fit.onChange = [this] (int index)
    {
        if (onBackdropFit)
            onBackdropFit (index);
    };
    c.frameRate.segments = { "Match display", "60 fps" };
    c.frameRate.onChange = [this] (int index)
    {
        if (onFrameRate)
            onFrameRate (index);
    };

    rowLabel (c.modeLabel, "Mode");
    rowLabel (c.styleLabel, "Style");
    rowLabel (c.accentLabel, "Accent");
    rowLabel (c.savedLabel, "Saved");
    rowLabel (c.backdropLabel, "Backdrop");
    rowLabel (c.pictureLabel, "Picture");
    rowLabel (c.fitLabel, "Fit");
    rowLabel (c.dimLabel, "Dim");
    rowLabel (c.amountLabel, "Amount");
    rowLabel (c.partnerLabel, "Colour");
    rowLabel (c.frameRateLabel, "Frame rate");
    rowLabel (c.particleStyleLabel, "Style");
    // The second row of styles continues the first, so its label stays blank.
    rowLabel (c.particleStyleMoreLabel, {});
    c.particleStyleRow1.segments = { "Sparks", "Streaks", "Embers", "Fireworks", "Plume" };
    c.particleStyleRow2.segments = { "Sparkler", "Stardust", "Beam", "Ripple", "Fizz" };
    // A pick in one row clears the other: together they are one choice of ten.
    const auto pickStyle = [this] (SegmentedControl& other, int first)
    {
        return [this, &other, first] (int index)
        {
            // -1 means no segment is selected. The field is set directly, so the other row's
            // onChange does not run and clear this one in turn.
            other.selectedIndex = -1;
            other.repaint();
            if (onParticleStyle)
                onParticleStyle (first + index);
        };
    };
    c.particleStyleRow1.onChange = pickStyle (c.particleStyleRow2, 0);
    c.particleStyleRow2.onChange = pickStyle (c.particleStyleRow1, kParticleStylesPerRow);
    c.accentHint.setJustificationType (juce::Justification::topLeft);
    c.accentHint.setBorderSize ({});

    sliderRange (c.dim, 0.0, 0.8, 0.05);
    c.dim.onValueChange = [this]
    {
        if (onBackdropDim)
            onBackdropDim ((float) pageControls.dim.getValue());
    };
    sliderRange (c.glowAmount, 0.2, 1.0, 0.05);
    c.glowAmount.onValueChange = [this]
    {
        if (onGlowAmount)
            onGlowAmount ((float) pageControls.glowAmount.getValue());
    };

    for (int i = 0; i < (int) std::size (kStudentColours); ++i)
        c.partnerColour.addItem (kStudentColours[i].name, i + 1);
    c.partnerColour.onChange = [this]
    {
        // The id is 0 when nothing is selected, which the range test below turns away before the
        // table is read.
        const int id = pageControls.partnerColour.getSelectedId();
        if (id < 1 || id > (int) std::size (kStudentColours) || ! onLessonPartnerColour)
            return;
        const auto argb = kStudentColours[id - 1].argb;
        // "Same as accent" goes out as empty text, a real colour as the text of a solid
        // AccentPaint. partnerColourId compares against this same form, so the two must change
        // together.
        onLessonPartnerColour (argb == 0 ? juce::String() : AccentPaint { argb, {} }.toString());
    };

    c.focusButton.onClick = [this]
    {
        if (onLeaveEditMode)
            onLeaveEditMode();
    };
}

// The way back from stored text to a combo box id: empty text gives 1 and the text of Blue, the
// second row, gives 2. The comparison is on the exact text, and a paint that is not in the table
// gives 0, the id for no selection.
int OptionsPanel::partnerColourId (const juce::String& paintText)
{
    for (int i = 0; i < (int) std::size (kStudentColours); ++i)
        if (kStudentColours[i].argb == 0 ? paintText.isEmpty() : AccentPaint { kStudentColours[i].argb, {} }.toString() == paintText)
            return i + 1;
    return 0;
}

void OptionsPanel::buildTextControls()
{
    auto& c = pageControls;
    c.interfaceFont.onChange = [this]
    {
        // An empty family means that no font is chosen, so it is not reported as a choice.
        const auto family = pageControls.interfaceFont.selectedFamily();
        if (family.isNotEmpty() && onInterfaceFont)
            onInterfaceFont (family);
    };
    c.widgetFont.onChange = [this]
    {
        const auto family = pageControls.widgetFont.selectedFamily();
        if (family.isNotEmpty() && onWidgetFont)
            onWidgetFont (family);
    };
    c.uiSize.segments = { "S", "M", "L" };
    c.uiSize.selectedIndex = 1;
    c.uiSize.onChange = [this] (int index)
    {
        if (onUiSize)
            onUiSize (index);
    };
    rowLabel (c.interfaceFontLabel, "Interface font");
    rowLabel (c.widgetFontLabel, "Widget font");
    rowLabel (c.uiSizeLabel, "UI size");

    rowLabel (c.gutterLabel, "Gutter");
    sliderRange (c.gutter, 0.0, 24.0, 1.0);
    c.gutterReadout.setJustificationType (juce::Justification::centredRight);
    c.gutter.onValueChange = [this]
    {
        const int px = (int) pageControls.gutter.getValue();
        // The readout is written here and not by the callback's receiver, so it follows the slider
        // even when nobody listens.
        pageControls.gutterReadout.setText (juce::String (px) + "px", juce::dontSendNotification);
        if (onCanvasGutter)
            onCanvasGutter (px);
    };
}

void OptionsPanel::buildSwitches()
{
    auto& c = pageControls;
    // A switch that changes which rows its page shows lays the page out before it calls back.
    auto wire = [this] (ToggleSwitch& toggle, std::function<void (bool)> OptionsPanel::*callback, bool reflows)
    {
        // The handler keeps a pointer to the callback member and looks it up when the switch is
        // flipped. A copy of the std::function taken here, during construction, would miss
        // whatever the owner assigns later.
        toggle.onChange = [this, callback, reflows] (bool on)
        {
            if (reflows)
                reflowKeepingScroll();
            if (this->*callback)
                (this->*callback) (on);
        };
    };
    wire (c.glow, &OptionsPanel::onGlowEnabled, true);
    wire (c.gpu, &OptionsPanel::onGpuEffects, true);
    wire (c.particles, &OptionsPanel::onParticlesEnabled, true);
    wire (c.transparent, &OptionsPanel::onTransparentBackground, true);
    wire (c.startLesson, &OptionsPanel::onHostLesson, true);
    wire (c.hearPartner, &OptionsPanel::onHearLessonPartner, false);
    wire (c.sustainPedal, &OptionsPanel::onSustainPedal, false);
    wire (c.holdLastChord, &OptionsPanel::onHoldLastChord, true);
    wire (c.holdLabelOnly, &OptionsPanel::onHoldLabelOnly, true);
    wire (c.fadeHeldNotes, &OptionsPanel::onFadeHeldNotes, false);
    wire (c.keepBassNote, &OptionsPanel::onKeepBassNote, false);
    // Not made with wire because two steps must come between the layout and the callback: the item
    // switches take their greyed or normal state, and the content is redrawn.
    c.showStatusBar.onChange = [this] (bool on)
    {
        reflowKeepingScroll();
        workspacePage.applyStatusBarState(); // the items keep their states, greyed while hidden
        content.repaint();
        if (onStatusBarVisible)
            onStatusBarVisible (on);
    };
    wire (c.shareUsage, &OptionsPanel::onShareUsageData, false);
    wire (c.copyToClipboard, &OptionsPanel::onCopyToClipboard, false);
    // i is captured by value, since the loop variable is gone by the time a switch is flipped. It
    // is also the item number that the callback receives.
    for (int i = 0; i < OptionsControls::kStatusItems; ++i)
        c.statusItems[(size_t) i].onChange = [this, i] (bool on)
        {
            content.repaint(); // the preview shows the item or drops it
            if (onStatusBarItem)
                onStatusBarItem (i, on);
        };

    c.reportBugButton.onClick = [this]
    {
        if (onReportBug)
            onReportBug();
    };
}

void OptionsPanel::buildRecordingControls()
{
    auto& c = pageControls;
    c.recordButton.onClick = [this]
    {
        if (onToggleRecording)
            onToggleRecording();
    };
    c.videoButton.onClick = [this]
    {
        if (onToggleVideoRecording)
            onToggleVideoRecording();
    };
    for (int i = 0; i < (int) std::size (kClipSeconds); ++i)
        c.clipLength.addItem (juce::String (kClipSeconds[i]) + " s", i + 1);
    c.clipLength.onChange = [this]
    {
        // Ids start at 1, so the third item, id 3, reads kClipSeconds[2] and gives 30 seconds and
        // the text "Grab last 30s". With nothing selected the id is 0 and the button keeps its
        // text.
        const int id = pageControls.clipLength.getSelectedId();
        if (id < 1 || id > (int) std::size (kClipSeconds))
            return;
        const int seconds = kClipSeconds[id - 1];
        if (onClipLength)
            onClipLength (seconds);
        pageControls.grabClip.text = "Grab last " + juce::String (seconds) + "s";
        pageControls.grabClip.repaint();
    };
    // These ids must follow the order of kBitDepths: id 2 reads kBitDepths[1], which is 24.
    c.bitDepth.addItem ("16-bit", 1);
    c.bitDepth.addItem ("24-bit", 2);
    c.bitDepth.addItem ("32-bit float", 3);
    c.bitDepth.onChange = [this]
    {
        const int id = pageControls.bitDepth.getSelectedId();
        if (id >= 1 && id <= (int) std::size (kBitDepths) && onRecordBitDepth)
            onRecordBitDepth (kBitDepths[id - 1]);
    };
    c.inputDevice.setTextWhenNothingSelected ("System default");
    c.inputDevice.onChange = [this]
    {
        // The id is an index into inputDeviceNames plus 1, so the box has to be filled in the
        // order of that list. The test uses the list's present size, which guards against an id
        // beyond its end.
        const int id = pageControls.inputDevice.getSelectedId();
        if (id >= 1 && id <= inputDeviceNames.size() && onInputDevice)
            onInputDevice (inputDeviceNames[id - 1]);
    };

    c.grabClip.text = "Grab last 15s";
    // Without a callback the button gets an empty list; calling an empty std::function would
    // throw.
    c.grabClip.filesProvider = [this]
    { return onGrabClip ? onGrabClip() : juce::Array<juce::File>(); };
    c.grabClip.filesSink = [this] (const juce::Array<juce::File>& files)
    { savedFilesArrived (files); };
    c.recordStatusLabel.setText ("Idle", juce::dontSendNotification);
    c.videoStatusLabel.setText ("Idle", juce::dontSendNotification);
    c.savedFileLabel.setText (juce::String::fromUTF8 ("Audio only \xc2\xb7 click to save \xc2\xb7 drag into a DAW"), juce::dontSendNotification);
    setRecordTracks ({});
}

void OptionsPanel::buildSearch()
{
    searchField.setMultiLine (false);
    searchField.setJustification (juce::Justification::centredLeft);
    searchField.setIndents (26, 6); // the text clears the magnifier the panel draws
    searchField.onTextChange = [this]
    { searchChanged(); };
    searchField.onReturnKey = [this]
    { searchReturned(); };
    // Escape clears a search; on an empty field it closes, as everywhere else in the panel.
    searchField.onEscapeKey = [this]
    {
        if (searchField.isEmpty())
        {
            if (onCloseRequested)
                onCloseRequested();
            return;
        }
        // searchChanged is called by hand so that the stored text and the list follow at once,
        // whether or not the field reports its own clearing.
        searchField.clear();
        searchChanged();
    };
    addAndMakeVisible (searchField);
}

void OptionsPanel::buildFooter()
{
    footerDone.style = IconTextButton::filled;
    for (auto* b : { &footerUpdate, &footerRevealLog, &footerReportBug, &footerCancel })
        b->style = IconTextButton::outline;
    // All five start hidden. Log, Cancel and Done are shown right away, resized decides about the
    // bug button, and the update button stays hidden until something else shows it, which resized
    // takes into account.
    for (auto* b : { &footerUpdate, &footerRevealLog, &footerReportBug, &footerCancel, &footerDone })
        addChildComponent (b);
    footerRevealLog.setVisible (true);
    footerCancel.setVisible (true);
    footerDone.setVisible (true);

    // Shared by Done and Cancel: both just ask the owner to close. The controls have already
    // reported their changes as they were made, so there is nothing to hand over here.
    auto close = [this]
    {
        if (onCloseRequested)
            onCloseRequested();
    };
    footerDone.onClick = close;
    footerCancel.onClick = close;
    footerReportBug.onClick = [this]
    {
        if (onReportBug)
            onReportBug();
    };
    footerRevealLog.onClick = []
    {
        // Before a log has been written its folder is shown instead, if that exists. The
        // comparison with an empty File rules out a log without a path.
        const auto log = TonariumLog::logFile();
        if (log.existsAsFile())
            log.revealToUser();
        else if (log.getParentDirectory().isDirectory() && log != juce::File())
            log.getParentDirectory().revealToUser();
    };
    footerUpdate.onClick = [this]
    {
        // The waiting state is set before the callback, so that an answer given within the call is
        // not overwritten by "Checking...". Whatever receives the result has to enable the button
        // again.
        footerUpdate.setEnabled (false);
        footerUpdate.setButtonText ("Checking...");
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
}

//==============================================================================
void OptionsPanel::searchChanged()
{
    // Trimmed and lowered here because OptionsNav::matches lowers only its own side of the
    // comparison. The offset goes back to 0 so the new list starts at its first entry, and the
    // page on view does not change.
    searchText = searchField.getText().trim().toLowerCase();
    navScroll = 0;
    repaint (navColumn());
}

void OptionsPanel::searchReturned()
{
    // Return opens a page only when the search leaves exactly one: "viridis" leaves Meter gradient
    // and opens it, while an empty field keeps all twelve and does nothing.
    const auto pages = OptionsNav::pagesFor (searchText);
    if (pages.size() == 1)
        showPage (pages.front());
}

void OptionsPanel::showPage (int newPage)
{
    // A number outside the table is pulled to its nearest end, so 12 opens page 11.
    currentPage = juce::jlimit (0, OptionsNav::kNumPages - 1, newPage);
    viewport.setViewPosition (0, 0);
    // Called directly because the panel's size has not changed, and this is where the current page
    // gets laid out. The view position is reset first so the new page starts at its top.
    resized();
    repaint();
}

juce::Rectangle<int> OptionsPanel::navColumn() const
{
    return OptionsGeometry::of (getLocalBounds(), fullSize).nav();
}

std::vector<OptionsNav::Entry> OptionsPanel::navEntries() const
{
    // Worked out anew from the bounds, the search and the scroll on every call, so hit areas
    // cannot lag behind them. navScroll is passed by reference and comes back clamped, which is
    // why this const method can change it. The list ends 8 px above the footer.
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    const int top = geometry.card.getY() + geometry.bar + OptionsGeometry::kNavListTop;
    const int visible = geometry.footer().getY() - 8 - top;
    return OptionsNav::entries (searchText, geometry.card.getX() + 10, top, visible, navScroll);
}

//==============================================================================
void OptionsPanel::resized()
{
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    const auto card = geometry.card;
    searchField.setBounds (card.getX() + 10, card.getY() + geometry.bar + 12, kSearchWidth, kSearchHeight);

    const auto footer = geometry.footer();
    const int buttonY = footer.getY() + footer.getHeight() / 2 - kFooterButtonHeight / 2;
    // Done ends 16 px from the card's right edge, and Cancel ends 10 px to the left of Done.
    footerDone.setBounds (card.getRight() - 108, buttonY, 92, kFooterButtonHeight);
    footerCancel.setBounds (card.getRight() - 206, buttonY, 88, kFooterButtonHeight);

    // The left group shares what the two close buttons leave, in the ratio 168 : 108.
    const bool withUpdate = footerUpdate.isVisible();
    // The left group starts 148 px into the card and stops 10 px short of Cancel, hence 158. At
    // full size it needs 168 + 8 + 108 = 284 px, or 108 without the update button.
    const int space = footerCancel.getX() - card.getX() - 158;
    int updateWidth = 168, logWidth = 108;
    if (space < (withUpdate ? 284 : 108))
    {
        const int shared = juce::jmax (0, withUpdate ? space - 8 : space);
        // 276 is 168 + 108. With 200 px of space, 192 are shared: the update button gets 192 * 168
        // / 276 = 116 and the log button the remaining 76. Taking the remainder keeps rounding
        // from losing a pixel.
        updateWidth = withUpdate ? shared * 168 / 276 : 0;
        logWidth = withUpdate ? shared - updateWidth : shared;
    }
    int x = card.getX() + 148;
    if (withUpdate)
    {
        footerUpdate.setBounds (x, buttonY, updateWidth, kFooterButtonHeight);
        x += updateWidth + 8;
    }
    footerRevealLog.setBounds (x, buttonY, logWidth, kFooterButtonHeight);
    x += logWidth + 8;
    footerReportBug.setBounds (x, buttonY, 128, kFooterButtonHeight);
    // Shown only when someone listens and the 128 px button fits with 18 px to spare before
    // Cancel. This is decided at layout, so a callback assigned later takes effect with the next
    // resized.
    footerReportBug.setVisible (onReportBug != nullptr && footerCancel.getX() - x - 146 >= 0);

    viewport.setBounds (geometry.viewport());
    layoutContent (geometry.contentWidth());
}

void OptionsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto geometry = OptionsGeometry::of (getLocalBounds(), fullSize);
    // Outside full size the area around the card counts as a way out: a press there asks to close
    // and goes no further.
    if (! fullSize && ! geometry.card.contains (e.getPosition()))
    {
        if (onCloseRequested)
            onCloseRequested();
        return;
    }
    // Headers are skipped by kind; their page of -1 would otherwise be clamped to the first page.
    // A press on the current page's entry does nothing, so its scroll position is kept.
    for (const auto& entry : navEntries())
        if (entry.kind == OptionsNav::Entry::Kind::page && entry.area.contains (e.getPosition()))
        {
            if (entry.page != currentPage)
                showPage (entry.page);
            return;
        }
}

void OptionsPanel::onContentMouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A press anywhere in a switch's row acts like one on the switch itself: the state flips
    // first, then the same onChange runs with the new value, including any new layout it brings.
    for (const auto& [area, toggle] : laidOut.toggleHits)
        if (toggle != nullptr && area.contains (p))
        {
            if (! toggle->isEnabled()) // a disabled switch ignores its row as it ignores the pointer
                return;
            toggle->on = ! toggle->on;
            toggle->repaint();
            if (toggle->onChange)
                toggle->onChange (toggle->on);
            // onChange may have laid the page out again and replaced toggleHits, so the loop must
            // not go on.
            return;
        }

    // Reached when no switch row took the press. These three pages test the position against cells
    // of their own.
    if (currentPage == OptionsNav::interface)
    {
        clickInterfaceCells (e);
    }
    else if (currentPage == OptionsNav::meterGradient)
    {
        clickMeterCells (e);
    }
    else if (currentPage == OptionsNav::textAndNotes)
    {
        clickNoteNameCells (e);
    }
}

void OptionsPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! navColumn().contains (e.getPosition()))
        return;
    // Sixty pixels per unit of wheel travel, so a deltaY of -0.5 moves the list up by 30. The sum
    // may overshoot here; navEntries clamps it the next time the entries are computed.
    navScroll += juce::roundToInt (wheel.deltaY * kNavWheelStep);
    repaint (navColumn());
}

void OptionsPanel::lookAndFeelChanged()
{
    applyThemeColours();
    // A new look may bring other fonts, so the page is laid out again, at the scroll position it
    // had.
    reflowKeepingScroll();
}

void OptionsPanel::parentHierarchyChanged()
{
    // A component without a look of its own inherits one from its parents, so the pass made in the
    // constructor, before there was a parent, may have used another theme.
    applyThemeColours();
}

void OptionsPanel::applyThemeColours()
{
    const auto& theme = LookContext::of (*this).theme();
    auto& c = pageControls;
    c.accentHint.setFont (uiFont (11.0f, 400));
    c.gutterReadout.setFont (monoFont (12.0f, 400));
    searchField.setFont (uiFont (12.5f, 400));
    const auto secondary = juce::Colour (theme.textSecondary);
    // The video status label is in this list too, so the failure test has to follow the loop;
    // before it, the danger colour would be overwritten.
    for (auto* label : { &c.modeLabel, &c.styleLabel, &c.accentLabel, &c.savedLabel, &c.backdropLabel, &c.pictureLabel, &c.fitLabel, &c.dimLabel, &c.amountLabel, &c.partnerLabel, &c.frameRateLabel, &c.particleStyleLabel, &c.interfaceFontLabel, &c.widgetFontLabel, &c.uiSizeLabel, &c.gutterLabel, &c.recordStatusLabel, &c.videoStatusLabel })
        label->setColour (juce::Label::textColourId, secondary);
    if (videoStatusTone == StatusTone::failure) // a failure stays in the danger colour of every theme
        c.videoStatusLabel.setColour (juce::Label::textColourId, juce::Colour (theme.danger));
    c.accentHint.setColour (juce::Label::textColourId, juce::Colour (theme.textFaint));
    c.gutterReadout.setColour (juce::Label::textColourId, juce::Colour (theme.textDim));

    HarmoLookAndFeel::applyFieldColours (searchField, theme);
    // The placeholder's colour is passed along with its text, so both are set again with each
    // theme.
    searchField.setTextToShowWhenEmpty ("Search settings", juce::Colour (theme.textTertiary));
    c.gradientEditor.applyLook();
    chordPage.applyLook (LookContext::of (*this));
    applyDeviceAndCaptureColours (theme);
    workspacePage.applyThemeColours();
    videoPage.applyThemeColours(); // ends by refreshing the video rows
}

void OptionsPanel::refreshVideoRows()
{
    videoPage.refreshRows();
}

void OptionsPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // One device manager message covers audio and MIDI alike, so both lists are refreshed before
    // the page is laid out with them. The null test keeps a null source from passing as a manager
    // that was not set.
    if (deviceManager != nullptr && source == deviceManager)
    {
        refreshAudioDevices();
        refreshMidiInputs();
        reflowKeepingScroll();
        return;
    }
    if (auto* picker = accentPicker.getComponent(); picker != nullptr && source == picker)
    {
        // The accent is kept opaque: a pick of 0x80FF5B5B is stored as 0xFFFF5B5B. It is stored
        // before the repaint and the callback so that both work with the new colour. Picks are
        // reported as they happen, while commitSavedAccent waits for the picker to close.
        state.accentColour = picker->getCurrentColour().withAlpha ((juce::uint8) 0xFF).getARGB();
        repaint();
        if (onAccentColour)
            onAccentColour (state.accentColour);
    }
}

// JUCE calls this from the base Component destructor, when the picker's own part is already
// destroyed, so its colour can no longer be read from the argument. The last pick is what
// changeListenerCallback left in state.accentColour.
void OptionsPanel::componentBeingDeleted (juce::Component&)
{
    // The panel listens to the open picker alone (a replaced one is let go), and by now the
    // safe pointer to it is already cleared: this is the picker closing.
    commitSavedAccent();
}
