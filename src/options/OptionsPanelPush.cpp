// The values the main window pushes into the options panel. None of these calls a callback (a
// custom accent being saved is the one exception) and none runs a control's handler.
#include "options/OptionsLayout.h"
#include "options/OptionsPanel.h"

#include "look/HarmoFonts.h"

#include <utility>

namespace
{
// The bytes are UTF-8 for a middle dot and need fromUTF8, as the plain string constructor expects
// ASCII.
const juce::String kDot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Selects without a notification, so a value pushed from outside is not sent back as if the user
// had chosen it.
void select (juce::ComboBox& combo, int id)
{
    combo.setSelectedId (id, juce::dontSendNotification);
}

void setText (IconTextButton& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text); // repaints only on a change
}
} // namespace

// Replaces the whole list. Anything over the limit is cut from the end, where saveCustomAccent
// keeps the oldest colours, and no change is reported back for it.
void OptionsPanel::setSavedAccents (std::vector<juce::uint32> accents)
{
    if ((int) accents.size() > kMaxSavedAccents)
        accents.resize ((size_t) kMaxSavedAccents);
    state.savedAccents = std::move (accents);
    resized();
    repaint();
}

void OptionsPanel::setThemeMode (int mode)
{
    // Out-of-range values go to the nearest end: 5 becomes 1 and -7 becomes -1.
    pageControls.themeMode.selectedIndex = juce::jlimit (-1, 1, mode);
    pageControls.themeMode.repaint();
}

// Takes the paint as text along with a solid colour. The solid colour is handed to fromString as
// the fallback paint, and it also becomes accentColour, even while the paint is a gradient.
void OptionsPanel::setAccent (const juce::String& paintText, juce::uint32 solidColour)
{
    state.accentPaint = AccentPaint::fromString (paintText, AccentPaint { solidColour, {} });
    pageControls.accentStyle.selectedIndex = state.accentPaint.isGradient() ? 1 : 0;
    state.accentColour = solidColour;

    // A custom solid accent the user picked elsewhere joins the saved ones, so it stays offered.
    if (! state.accentPaint.isGradient() && saveCustomAccent (state.accentPaint.colour))
        reflowKeepingScroll();
}

void OptionsPanel::setSavedGradients (std::vector<SavedGradient> gradients)
{
    state.savedGradients = std::move (gradients);
    resized();
    repaint();
}

void OptionsPanel::setCanvasColour (juce::uint32 argb)
{
    const auto& palette = backdropPalette();
    const auto found = std::find (palette.begin(), palette.end(), argb);
    // The match is exact, alpha included. A colour outside the palette gives -1, and no swatch
    // counts as chosen.
    state.backdropIndex = found == palette.end() ? -1 : (int) std::distance (palette.begin(), found);
    repaint();
}

void OptionsPanel::setCanvasTransparent (bool transparent, bool canRender)
{
    // Compared before the new value is stored. A change in canRender needs a new layout, while a
    // change in transparent just repaints its switch.
    const bool changed = state.standalone != canRender;
    state.standalone = canRender;
    if (pageControls.transparent.on != transparent)
    {
        pageControls.transparent.on = transparent;
        pageControls.transparent.repaint();
    }
    if (changed)
    {
        layoutContent (content.getWidth());
        resized();
    }
    refreshVideoRows();
}

void OptionsPanel::setBackdropPicture (const juce::String& path, int fit, float dim)
{
    state.backdropPicture = path;
    pageControls.fit.selectedIndex = juce::jlimit (0, 3, fit);
    // Dimming stops at 0.8, so a pushed 0.95 shows as 0.8.
    pageControls.dim.setValue (juce::jlimit (0.0f, 0.8f, dim), juce::dontSendNotification);
    reflowKeepingScroll();
}

void OptionsPanel::setGlow (bool enabled, float amount)
{
    pageControls.glow.on = enabled;
    pageControls.glowAmount.setValue (amount, juce::dontSendNotification);
    // The values are stored before the reflow, so the layout pass runs with the new ones.
    reflowKeepingScroll();
}

void OptionsPanel::setGpu (const GpuState& gpu)
{
    // The old values are compared before they are overwritten. Pushing the same state again then
    // costs no layout pass.
    const bool changed = state.gpuWanted != gpu.wanted || state.gpuAvailable != gpu.available || state.gpuFailed != gpu.failed;
    state.gpuWanted = gpu.wanted;
    state.gpuAvailable = gpu.available;
    state.gpuFailed = gpu.failed;
    pageControls.gpu.on = gpu.wanted;
    if (changed)
        reflowKeepingScroll();
}

void OptionsPanel::setParticles (bool on, int style)
{
    auto& c = pageControls;
    // The two rows act as one choice over a single range, and the row without the chosen style is
    // set to -1. With 3 styles per row, style 4 leaves row 1 at -1 and sets row 2 to 1; a style of
    // 9 is first limited to 5.
    const int s = juce::jlimit (0, 2 * kParticleStylesPerRow - 1, style);
    c.particleStyleRow1.selectedIndex = s < kParticleStylesPerRow ? s : -1;
    c.particleStyleRow2.selectedIndex = s < kParticleStylesPerRow ? -1 : s - kParticleStylesPerRow;
    c.particleStyleRow1.repaint();
    c.particleStyleRow2.repaint();
    // Read before the switch is overwritten on the next line, as the reflow depends on the
    // difference.
    const bool changed = c.particles.on != on;
    c.particles.on = on;
    c.particles.repaint();
    if (changed)
        reflowKeepingScroll(); // the style rows show only while particles are on
}

void OptionsPanel::setFrameRate (int frameRate)
{
    // The control tells apart just two cases: a rate above 0 selects index 1 whatever its size,
    // and 0 or less selects index 0.
    pageControls.frameRate.selectedIndex = frameRate > 0 ? 1 : 0;
    pageControls.frameRate.repaint();
}

void OptionsPanel::setMeterColourMap (int map)
{
    // Undoes the shift made when a tile is clicked: -1 becomes tile 0 and 2 becomes tile 3. The
    // reflow is needed since the note's presence depends on whether tile 0 is chosen.
    state.meterMapIndex = map < 0 ? 0 : map + 1;
    reflowKeepingScroll();
}

void OptionsPanel::setInterfaceFont (const juce::String& family)
{
    // An empty name means the default, so the picker shows the name of the sans family.
    // setWidgetFont does the same with the mono family.
    pageControls.interfaceFont.showFamily (family.isEmpty() ? HarmoFonts::sansFamilyName() : family);
}

void OptionsPanel::setWidgetFont (const juce::String& family)
{
    pageControls.widgetFont.showFamily (family.isEmpty() ? HarmoFonts::monoFamilyName() : family);
}

void OptionsPanel::setNoteNames (int style)
{
    state.noteNamesIndex = juce::jlimit (0, 2, style);
    repaint();
}

void OptionsPanel::setUiSize (int size)
{
    pageControls.uiSize.selectedIndex = juce::jlimit (0, 2, size);
    pageControls.uiSize.repaint();
}

void OptionsPanel::setGutter (int px)
{
    pageControls.gutter.setValue (px, juce::dontSendNotification);
    // The readout takes its number back from the slider, not from px, so it shows the value after
    // the slider has applied its own limits.
    pageControls.gutterReadout.setText (juce::String ((int) pageControls.gutter.getValue()) + "px", juce::dontSendNotification);
}

void OptionsPanel::setLessonState (bool hosting, bool hearPartner)
{
    // The card's rows follow the switch: a start that failed or a lesson the partner ended turns
    // it off from here, and the join row must come back with it.
    auto& c = pageControls;
    // The first push always lays the page out, even when the switch already has the pushed value;
    // later ones do so when hosting changes. It has to be worked out before the loop below
    // overwrites the switch.
    const bool relayout = ! state.lessonStatePushed || c.startLesson.on != hosting;
    state.lessonStatePushed = true;
    // exchange stores the new value and returns the old one, so just the switches that really
    // changed are repainted.
    for (auto [toggle, on] : { std::pair { &c.startLesson, hosting }, std::pair { &c.hearPartner, hearPartner } })
        if (std::exchange (toggle->on, on) != on)
            toggle->repaint();
    if (relayout)
        reflowKeepingScroll();
}

void OptionsPanel::setLessonPartnerColour (const juce::String& paintText)
{
    select (pageControls.partnerColour, partnerColourId (paintText));
}

// The five switches are written directly, so their handlers stay silent, and a single reflow
// follows once they agree with each other.
void OptionsPanel::setDetection (bool sustainPedal, const HoldOptions& hold)
{
    auto& c = pageControls;
    c.sustainPedal.on = sustainPedal;
    c.holdLastChord.on = hold.holdLastChord;
    c.holdLabelOnly.on = hold.labelOnly;
    c.fadeHeldNotes.on = hold.fadeHeld;
    c.keepBassNote.on = hold.keepBassNote;
    reflowKeepingScroll();
}

void OptionsPanel::setStatusBar (bool visible, const std::array<bool, OptionsControls::kStatusItems>& items)
{
    auto& c = pageControls;
    c.showStatusBar.on = visible;
    // Items are matched by position, so the order of the pushed array has to be that of
    // statusItems.
    for (size_t i = 0; i < items.size(); ++i)
        c.statusItems[i].on = items[i];
    workspacePage.applyStatusBarState();
    content.repaint();
}

// An empty reason means lessons are available and lifts the dimming; other text dims the start and
// join controls. Pushing the reason already held returns early, without another layout pass.
void OptionsPanel::setLessonsUnavailable (const juce::String& reason)
{
    if (std::exchange (state.lessonsUnavailable, reason) == reason)
        return;
    auto& c = pageControls;
    for (juce::Component* control : std::initializer_list<juce::Component*> { &c.startLesson, &c.joinLabel, &c.lessonCode, &c.joinButton })
        OptionsLayout::dimUnless (*control, reason.isEmpty());
    reflowKeepingScroll();
}

void OptionsPanel::setShareUsageData (bool share)
{
    // While a reason for being unavailable is set, the switch stays off even if true is pushed.
    pageControls.shareUsage.on = share && state.usageDataUnavailable.isEmpty();
    pageControls.shareUsage.repaint();
}

void OptionsPanel::setUsageDataUnavailable (const juce::String& reason)
{
    if (std::exchange (state.usageDataUnavailable, reason) == reason)
        return;
    auto& toggle = pageControls.shareUsage;
    OptionsLayout::dimUnless (toggle, reason.isEmpty());
    // The switch is forced off here, but clearing the reason does not turn it on again. After
    // that, setShareUsageData has to be called with the wanted value.
    if (reason.isNotEmpty())
        toggle.on = false;
    toggle.repaint();
    reflowKeepingScroll();
}

//==============================================================================
void OptionsPanel::setRecordTracks (const juce::Array<int>& tracks)
{
    // Passing the panel's own list is allowed: the copy is skipped and just the summary text is
    // built again.
    if (&tracks != &recordTracks)
        recordTracks = tracks;

    juce::String summary;
    // Tracks count from 0 and are shown from 1: 0 and 2 give "2 tracks", then "T1, T3", then "one
    // file each".
    if (recordTracks.size() >= 2)
    {
        juce::StringArray names;
        for (const int t : recordTracks)
            names.add ("T" + juce::String (t + 1));
        summary = juce::String (recordTracks.size()) + " tracks" + kDot + names.joinIntoString (", ") + kDot + "one file each";
    }
    else
    {
        // An empty list is worded as track 0, so the summary reads T1.
        const int track = recordTracks.isEmpty() ? 0 : recordTracks.getFirst();
        summary = "1 track (T" + juce::String (track + 1) + ")" + kDot + "one file per take";
    }
    pageControls.trackSummaryLabel.setText (summary, juce::dontSendNotification);
    refreshVideoRows();
}

void OptionsPanel::setInputDevices (const juce::StringArray& names, const juce::String& selected)
{
    inputDeviceNames = names;
    auto& combo = pageControls.inputDevice;
    combo.clear (juce::dontSendNotification);
    // Ids start at 1 because a combo box uses 0 for nothing selected.
    for (int i = 0; i < names.size(); ++i)
        combo.addItem (names[i], i + 1);
    const int index = names.indexOf (selected);
    // clear() also dropped the old selection, so a selected name missing from the list leaves the
    // box with nothing chosen.
    if (index >= 0)
        select (combo, index + 1);
}

void OptionsPanel::setRecordingState (bool recording)
{
    setText (pageControls.recordButton, recording ? "Stop" : "Record");
    pageControls.recordStatusLabel.setText (recording ? juce::String::fromUTF8 ("Recording\xe2\x80\xa6") : juce::String ("Idle"), juce::dontSendNotification);
}

void OptionsPanel::setRecordingConfig (int clipSeconds, int bitDepth, const juce::File& folder)
{
    // The length goes up to the next choice: 12 selects id 2 along with 15, 30 selects id 3, and
    // anything longer selects id 4.
    select (pageControls.clipLength, clipSeconds <= 10 ? 1 : clipSeconds <= 15 ? 2
                                                         : clipSeconds <= 30   ? 3
                                                                               : 4);
    // Any depth other than 16 or 24 falls to the third choice.
    select (pageControls.bitDepth, bitDepth == 16 ? 1 : bitDepth == 24 ? 2
                                                                       : 3);
    pageControls.grabClip.text = "Grab last " + juce::String (clipSeconds) + "s"; // as asked, not as snapped
    pageControls.grabClip.repaint();
    pageControls.recordingsFolderLabel.setText (folder.getFullPathName(), juce::dontSendNotification);
}

void OptionsPanel::setSavedFile (const juce::File& file, int moreFiles)
{
    constexpr int kShownPathChars = 52;
    const auto& theme = LookContext::of (*this).theme();
    auto& label = pageControls.savedFileLabel;
    // An empty file, or one no longer on disk, brings the prompt back in place of a path that
    // leads nowhere.
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
    {
        auto path = file.getFullPathName();
        // Cut from the front, so the file name at the end stays readable: a path of 70 characters
        // shows an ellipsis and its last 52.
        if (path.length() > kShownPathChars)
            path = juce::String::fromUTF8 ("\xe2\x80\xa6") + path.getLastCharacters (kShownPathChars);
        label.setText ("Saved to " + path + (moreFiles > 0 ? " +" + juce::String (moreFiles) + " stems" : juce::String()), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (theme.textSecondary));
    }
    else
    {
        label.setText (juce::String::fromUTF8 ("click to save \xc2\xb7 drag into a DAW"), juce::dontSendNotification);
        // Both branches set the colour, as the label would otherwise keep the one from the
        // previous call.
        label.setColour (juce::Label::textColourId, juce::Colour (theme.textTertiary));
    }
}

void OptionsPanel::setVideoRecordingState (bool recording)
{
    setText (pageControls.videoButton, recording ? "Stop video" : "Record video");
    // The note tone also clears the danger colour an earlier failure may have left on the label.
    setVideoStatus (recording ? juce::String::fromUTF8 ("Recording\xe2\x80\xa6") : juce::String ("Idle"), StatusTone::note);
}

void OptionsPanel::setVideoStatus (const juce::String& text, StatusTone tone)
{
    videoStatusTone = tone;
    const auto& theme = LookContext::of (*this).theme();
    pageControls.videoStatusLabel.setText (text, juce::dontSendNotification);
    pageControls.videoStatusLabel.setColour (juce::Label::textColourId, juce::Colour (tone == StatusTone::failure ? theme.danger : theme.textSecondary));
}

void OptionsPanel::setChordDefinitions (std::vector<ChordDefinition> definitions)
{
    chordPage.setDefinitions (std::move (definitions));
}

void OptionsPanel::setChordNaming (int style, int keyIndex)
{
    chordPage.setNaming (style, keyIndex);
}

void OptionsPanel::startChordCapture()
{
    // Capture starts by adding a definition on the chord page; setChordCapture then passes the
    // notes on to that page.
    chordPage.addDefinition();
}

void OptionsPanel::setChordCapture (const std::vector<int>& notes)
{
    chordPage.setCapture (notes);
}

void OptionsPanel::setUpdate (bool available, bool found)
{
    updaterAvailable = available;
    // Remembered so that setUpdateChecked can choose the button text again without being told the
    // result.
    updateFound = found;
    footerUpdate.setVisible (available);
    // Enabled here as well as in setUpdateChecked, so a result that arrives while the button is
    // disabled makes it usable again.
    footerUpdate.setEnabled (true);
    footerUpdate.style = found ? IconTextButton::filled : IconTextButton::outline;
    footerUpdate.repaint();
    setText (footerUpdate, found ? "Update available" : "Check for updates");
    resized();
    repaint();
}

// Makes the button usable again and gives it the text for the last known result. Whether an update
// was found stays as setUpdate left it.
void OptionsPanel::setUpdateChecked()
{
    footerUpdate.setEnabled (true);
    setText (footerUpdate, updateFound ? "Update available" : "Check for updates");
}
