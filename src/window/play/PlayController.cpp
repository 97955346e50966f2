/*
 * Turns choices of source, plug-in mode and instrument into stored settings, selector positions
 * and calls to the play service. Mode choices set the fields first and then go through
 * applySourceMode, which brings the controls and the stored sound source into line before the
 * hooks tell the rest of the window. The settings are shared state: the sound source and
 * instrument id are written there, and the button's text and the menu are built from them. Frames
 * pass straight to the music feed, whose captured chords come back through chordCaptured and go to
 * the options panel or the label dialog.
 */
#include "window/play/PlayController.h"

#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/IconTextButton.h"
#include "look/LookContext.h"
#include "look/SegmentedControl.h"
#include "uisettings/UiSettings.h"
#include "widgets/harmony/ZirovUzielDialog.h"
#include "window/sources/SourceLabels.h"

namespace
{
// Any stored source but plugin starts as builtIn, midiOut included, since that value doesn't tell
// which instrument mode was selected.
PlayController::PluginMode pluginModeOf (SoundSource stored)
{
    return stored == SoundSource::plugin ? PlayController::PluginMode::hosted : PlayController::PluginMode::builtIn;
}

void select (SegmentedControl& selector, int index)
{
    if (selector.selectedIndex == index)
        return;
    selector.selectedIndex = index;
    selector.repaint();
}
} // namespace

PlayController::PlayController (PlayService& playService, MidiFileService& midiFile, PrefsService& prefsService, const MidiTrack* partnerTrack, const LookContext& lookToRead, Controls controlsToDrive, ChordTargets targets, Hooks hooksToCall)
    : play (playService)
    , prefs (prefsService)
    , look (lookToRead)
    , controls (controlsToDrive)
    , chordTargets (targets)
    , hooks (std::move (hooksToCall))
    , plugin (pluginModeOf (prefsService.values().play.soundSource.load()))
    , musicFeed (playService, midiFile, prefsService, partnerTrack, lookToRead)
{
    musicFeed.onChordCaptured = [this] (const std::vector<int>& notes, MusicFeed::CaptureTarget target)
    { chordCaptured (notes, target); };
    musicFeed.onCaptureRepaint = [this]
    {
        // A capture can be armed for the label dialog while the panel is hidden, so the panel is
        // repainted only while it shows.
        if (chordTargets.optionsPanel.isShowing())
            chordTargets.optionsPanel.repaint();
    };
    musicFeed.listeningInputs = [this]
    { return hooks.listeningInputs != nullptr ? hooks.listeningInputs() : 0; };
}

PlayController::~PlayController()
{
    // The play service outlives this object and its callback captures this, so a pack that
    // finishes loading later must find no callback.
    play.setInstrumentLoaded (nullptr);
}

//==============================================================================
void PlayController::chooseSourceMode (int mode)
{
    const auto previousLive = liveSource;
    source = (SourceMode) juce::jlimit ((int) SourceMode::midiInputs, (int) SourceMode::midiFile, mode);

    // The MIDI file chosen by hand changes neither the live mode nor the layout.
    if (source == SourceMode::midiFile)
    {
        applySourceMode();
        return;
    }

    liveSource = source;
    applySourceMode();
    // Compared with the last live mode, not the last source: going from instrument to midiFile and
    // back to instrument leaves the layout unmarked, while going on to midiInputs marks it.
    if (source != previousLive && hooks.layoutChanged != nullptr)
        hooks.layoutChanged();
}

void PlayController::choosePluginMode (int mode)
{
    plugin = (PluginMode) juce::jlimit ((int) PluginMode::builtIn, (int) PluginMode::hosted, mode);
    applySourceMode();
    if (hooks.layoutChanged != nullptr)
        hooks.layoutChanged();
}

void PlayController::showFileAsSource()
{
    source = SourceMode::midiFile;
    applySourceMode();
}

void PlayController::restoreModes (SourceMode sourceMode, SourceMode liveSourceMode, PluginMode pluginMode)
{
    source = sourceMode;
    liveSource = liveSourceMode;
    plugin = pluginMode;
}

void PlayController::applySourceMode()
{
    select (controls.sourceSelector, (int) source);
    select (controls.pluginModeSelector, (int) plugin);

    // A chosen hardware MIDI output plays the notes; choosing none gives the instrument back.
    // Only a change is an edit: an edit marks the settings for saving.
    const auto& settings = prefs.values();
    // The output id wins over the plug-in mode but leaves it untouched: with hosted and an id the
    // result is midiOut, and once the id is empty the next call gives plugin again.
    const auto sound = settings.midi.hardwareMidiOutId.isNotEmpty() ? SoundSource::midiOut
                       : plugin == PluginMode::hosted               ? SoundSource::plugin
                                                                    : SoundSource::sampled;
    if (settings.play.soundSource != sound)
        prefs.edit().play.soundSource = sound;

    refreshInstrumentButton();
    // Runs last, so the hook finds the selectors, the stored sound source and the button already
    // up to date.
    if (hooks.modesApplied != nullptr)
        hooks.modesApplied();
}

//==============================================================================
void PlayController::configureInstrumentControls()
{
    auto& slider = controls.synthVolume;
    // Set without notification and before the callback is connected, so showing the stored volume
    // doesn't ask for a layout save.
    slider.setValue (play.synthVolume(), juce::dontSendNotification);
    slider.onValueChange = [this]
    {
        play.setSynthVolume ((float) controls.synthVolume.getValue());
        if (hooks.layoutSaveDue != nullptr)
            hooks.layoutSaveDue();
    };

    controls.instrumentButton.onClick = [this]
    { showInstrumentMenu(); };

    // A pack loads in the background; its name replaces "loading" when it is in.
    play.setInstrumentLoaded ([this] (const juce::String&, bool)
                              { refreshInstrumentButton(); });
}

void PlayController::refreshInstrumentButton()
{
    const auto text = SourceLabels::instrument (play.availableInstruments(),
                                                prefs.values().play.internalInstrument,
                                                play.instrumentLoading());
    SourceLabels::setTextIfChanged (controls.instrumentButton, text);
}

void PlayController::showInstrumentMenu()
{
    const auto instruments = play.availableInstruments();
    const auto model = TopBarMenus::instrumentMenu (! controls.pluginModeSelector.isVisible(), (int) plugin, instruments, prefs.values().play.internalInstrument);
    // The choice can arrive after the controller is gone, hence the weak reference. The list is
    // captured by value, so the chosen id is resolved against the instruments the menu showed,
    // even if the available ones change meanwhile.
    juce::WeakReference<PlayController> weak (this);
    model.showUnder (controls.instrumentButton, [weak, instruments] (int id)
                     {
                         if (weak != nullptr)
                             weak->runMenuChoice (TopBarMenus::resolveInstrumentMenu (id, (int) instruments.size()), instruments); });
}

bool PlayController::runMenuChoice (TopBarMenus::Choice choice, const std::vector<InternalInstrument>& instruments)
{
    if (choice.action == TopBarMenus::Action::setPluginMode)
    {
        choosePluginMode (choice.index);
        return true;
    }
    if (choice.action != TopBarMenus::Action::chooseInstrument)
        return false;

    // An index outside the list still counts as handled but changes nothing: with 3 instruments, 0
    // to 2 are taken, while -1 and 3 end here.
    if (choice.index < 0 || (size_t) choice.index >= instruments.size())
        return true;
    // Stored before the button is refreshed, because its text is read from this setting.
    prefs.edit().play.internalInstrument = instruments[(size_t) choice.index].id;
    play.applyInternalInstrument();
    refreshInstrumentButton();
    if (hooks.layoutChanged != nullptr)
        hooks.layoutChanged();
    return true;
}

//==============================================================================
void PlayController::feedMusic (WidgetCanvas* canvas, LessonClient* lesson, double units, double nowMs)
{
    musicFeed.run (canvas, lesson, units, nowMs);
}

void PlayController::clearHeldMusic()
{
    musicFeed.holdAndKeep.latch = {};
    musicFeed.holdAndKeep.keeper = {};
    musicFeed.captureLatch = {};
    // Reset together with the capture latch, so the next chord to latch counts as new. An armed
    // capture stays armed and waits for that chord.
    musicFeed.captureWasLatched = false;
}

void PlayController::chordCaptured (const std::vector<int>& notes, MusicFeed::CaptureTarget target)
{
    auto& dialog = chordTargets.labelDialog;
    // A visible dialog takes the chord even when the capture was armed for the panel; the panel
    // gets it only while the dialog is hidden.
    if (! dialog.isVisible() && target != MusicFeed::CaptureTarget::dialog)
    {
        if (chordTargets.toOptions != nullptr)
            chordTargets.toOptions (notes);
        return;
    }

    dialog.show (notes, std::nullopt, look.chordDisplay().noteNameStyle, UiSettings::of (prefs.values()).chords.globalKeyIndex);
    if (auto* parent = dialog.getParentComponent())
        dialog.setBounds (parent->getLocalBounds());
    dialog.toFront (true);
}
