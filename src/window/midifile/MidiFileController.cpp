/*
 * Runs the main window's MIDI file: it loads, ejects and plays it through the engine's player and
 * keeps the button, title and transport bar in step. The import dialog and a drop both end in
 * load(), which refreshes those views only once the player has taken the file; eject() empties the
 * player first and then refreshes them. Player state is read from published() and transport(),
 * while commands go to requests() and saved controls to editTransport(). Two steps are made for
 * calling once a frame: followLeadInAndTempo() feeds the player, refreshBars() polls the bars.
 */
#include "window/midifile/MidiFileController.h"

#include "base/BrowseStart.h"
#include "base/TonariumLog.h"
#include "canvas/WidgetCanvas.h"
#include "engine/services/EngineServices.h"
#include "engine/services/MidiFileService.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/settings/Settings.h"
#include "look/IconTextButton.h"
#include "look/LookContext.h"
#include "online/TonariumAnalytics.h"
#include "uisettings/UiSettings.h"
#include "widgets/timeline/MetronomeBar.h"
#include "widgets/timeline/PianoRollWidget.h"
#include "widgets/timeline/TransportBar.h"
#include "window/chrome/StatusBar.h"
#include "window/midifile/MidiFileDrop.h"
#include "window/takes/RecordOverlay.h"

namespace
{
// The button's dot while a file is loaded; otherwise refreshFileButton() takes the theme's
// tertiary text colour.
constexpr juce::uint32 kLoadedFileDot = 0xFF5FD0BD;
constexpr double kMaxLeadInSeconds = 20.0;
// Bounds for the metronome's tempo divided by the file's: a file is driven at a quarter of its own
// tempo at the slowest and at twice at the fastest.
constexpr double kMinTempoScale = 0.25, kMaxTempoScale = 2.0;
constexpr float kStatusFontSize = 14.5f; // the status bar's text size, which its bars share
} // namespace

MidiFileController::MidiFileController (EngineServices& p, IconTextButton& button, StatusBar& bar, RecordOverlay& o, Hooks h)
    : processor (p)
    , fileButton (button)
    , statusBar (bar)
    , overlay (o)
    , hooks (std::move (h))
{
    attachBars();
}

void MidiFileController::attachBars()
{
    // The transport bar's edit function keeps this reference, so the player has to outlive the
    // status bar that owns the bar.
    auto& file = processor.midiFile();

    auto metronome = std::make_unique<MetronomeBar> (processor.play().metronome());
    metronome->fixedFontSize = kStatusFontSize;
    // Without a timer of its own the bar shows changes only when refreshBars() polls it.
    metronome->followOwnerFrames();
    // The status bar owns both the bar and the width function, so the pointer lives as long.
    metronomeBar = metronome.get();
    statusBar.setMetronomeBar (std::move (metronome), [bar = metronomeBar] (int height)
                               { return bar->computeMetrics (height).naturalWidth(); });

    // The bar gets the edit access as a function, so editTransport() is called when the bar asks
    // for it and not while the bar is being built.
    auto transport = std::make_unique<TransportBar> (file.transport(), file.requests(), [&file]() -> MidiFileSavedControls&
                                                     { return file.editTransport(); });
    transport->fixedFontSize = kStatusFontSize;
    transport->followOwnerFrames();
    // Taken before the move below, which leaves the unique_ptr empty.
    transportBar = transport.get();
    statusBar.setTransportBar (std::move (transport), [bar = transportBar] (int height)
                               { return bar->computeMetrics (height).naturalWidth(); });

    statusBar.player = &file.requests();
    // A file the session restored before the window opened shows at once.
    statusBar.fileShown = file.published().loaded.load();
    statusBar.resized();
}

void MidiFileController::showTransportBar (bool shown)
{
    // Loading a second file over the first ends here, so the status bar is laid out only when the
    // transport bar comes or goes.
    if (statusBar.fileShown == shown)
        return;
    statusBar.fileShown = shown;
    statusBar.resized();
}

void MidiFileController::load (const juce::File& file, const juce::String& via)
{
    juce::String error;
    if (! processor.midiFile().load (file, error))
    {
        // The previous file, if any, stays loaded and shown.
        overlay.showWarning (error.isNotEmpty() ? error : juce::String ("Could not load that MIDI file"), RecordOverlay::kToastMs);
        return;
    }

    // Counted after the failure return, so only files the player accepted are tracked.
    TonariumAnalytics::track ("midi_file_loaded", "via", via);

    // importStart() reads this path for the next dialog. A dropped file sets it as well, and
    // eject() leaves it alone.
    UiSettings::of (processor.prefs().edit()).window.midiBrowsePath = file.getFullPathName();
    processor.prefs().save();

    // Called without a check, like the relayout and window hooks, so the owner must set all three:
    // calling an empty std::function throws.
    hooks.fileBecameSource();

    refreshFileButton();
    updateWindowTitle();
    showTransportBar (true);

    overlay.showToast ("Loaded " + file.getFileName());
}

juce::File MidiFileController::importStart() const
{
    return browseStartFor (UiSettings::of (processor.prefs().values()).window.midiBrowsePath, juce::File::userMusicDirectory);
}

void MidiFileController::import()
{
    // A new dialog replaces (and ends) the previous one.
    fileChooser = std::make_unique<juce::FileChooser> ("Import a MIDI file", importStart(), "*.mid;*.midi", true);

    // The dialog answers asynchronously, perhaps after the controller has gone; the weak reference
    // then reads null and the answer is dropped.
    auto chosen = [weakThis = juce::WeakReference<MidiFileController> (this)] (const juce::File& result)
    {
        if (weakThis == nullptr)
            return;
        // A cancelled dialog gives an empty path; a vanished file or a folder does nothing.
        if (result != juce::File() && result.exists() && ! result.isDirectory())
            weakThis->load (result, "import");
    };

    if (launchFileChooser != nullptr)
    {
        // The callback is moved away here, so the return also keeps the launch below from using an
        // emptied one.
        launchFileChooser (*fileChooser, std::move (chosen));
        return;
    }

    // The chooser has to stay alive until it answers, which is why it is a member and not a local.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                              { chosen (chooser.getResult()); });
}

void MidiFileController::eject()
{
    // Has to come first: the button and the title are rebuilt from the player's published file
    // name.
    processor.midiFile().eject();
    refreshFileButton();
    updateWindowTitle();
    showTransportBar (false);
}

void MidiFileController::playOrPause()
{
    // start() clears the scrub state and asks for the count-in only from the very beginning.
    auto& transport = processor.midiFile().requests();
    // Read before the command goes out, so the log names the position at which playing was paused
    // or started, to one decimal: 12.34 is written as "12.3 s".
    const auto at = juce::String (processor.midiFile().published().displayPosition.load (std::memory_order_relaxed), 1) + " s";
    if (transport.playing.load())
    {
        transport.pause();
        TonariumLog::write ("MIDI file: paused at " + at);
    }
    else
    {
        transport.start();
        TonariumLog::write ("MIDI file: playing from " + at);
    }
}

void MidiFileController::refreshFileButton()
{
    // Text and dot have separate sources: the text comes from the published path, the dot from the
    // loaded flag. Each repaints the button only when it differs from what is shown.
    const auto& player = processor.midiFile().published();

    const auto text = player.file.isEmpty() ? juce::String ("No file") : juce::File (player.file).getFileName();
    if (fileButton.getButtonText() != text)
    {
        fileButton.setButtonText (text);
        fileButton.repaint();
    }

    const auto dot = player.loaded.load (std::memory_order_relaxed) ? kLoadedFileDot : LookContext::of (fileButton).theme().textTertiary;
    if (fileButton.dotColour != dot)
    {
        fileButton.dotColour = dot;
        fileButton.repaint();
    }

    // Asked for on every call, even when neither text nor dot changed, so this method does not
    // belong in a per-frame step.
    hooks.relayout();
}

void MidiFileController::updateWindowTitle()
{
    auto* window = hooks.window();
    if (window == nullptr)
        return;

    // The title is rebuilt from the published path each time, so an ejected file leaves the plain
    // name. The dash goes through CharPointer_UTF8 because a juce::String made from a plain char
    // literal expects ASCII.
    const auto& file = processor.midiFile().published().file;
    window->setName (file.isEmpty() ? juce::String ("Tonarium")
                                    : "Tonarium " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " " + juce::File (file).getFileName());
}

//==============================================================================
bool MidiFileController::wantsDrag (const juce::StringArray& files)
{
    return MidiFileDrop::anyQualifies (files);
}

bool MidiFileController::dragEntered (const juce::StringArray& files)
{
    // Only the change from no hint to hint returns true; a repeated enter while the hint shows
    // asks for no second repaint.
    if (dropHover || ! MidiFileDrop::anyQualifies (files))
        return false;
    dropHover = true;
    return true;
}

bool MidiFileController::dragExited()
{
    // A drag that never raised the hint, such as one without a MIDI file, leaves nothing to
    // repaint.
    if (! dropHover)
        return false;
    dropHover = false;
    return true;
}

void MidiFileController::dropped (const juce::StringArray& files)
{
    // Cleared before the early return, so a drop without a MIDI file takes the hint away too.
    dropHover = false;

    const auto path = MidiFileDrop::firstMidiFile (files);
    if (path.isEmpty())
        return;

    // Drops carry absolute paths; anything else is read against the working folder, never
    // handed to File as it stands.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    load (file, "drop");
}

//==============================================================================
void MidiFileController::followLeadInAndTempo (const WidgetCanvas* canvas)
{
    // The largest rollSpeed among the falling rolls wins: rolls of 3 and 5 give a count-in of 5 s,
    // and one of 25 is cut to 20. Without a canvas or a falling roll it stays 0, which also clears
    // the value of an earlier frame.
    double leadIn = 0.0;
    if (canvas != nullptr)
        for (const auto& sibling : canvas->widgetsOfType ("pianoRoll"))
            if (const auto* roll = dynamic_cast<const PianoRollWidget*> (sibling.widget); roll != nullptr && roll->rollMode == PianoRollWidget::Mode::falling)
                leadIn = juce::jmax (leadIn, roll->rollSpeed);

    // Runs every frame: the count-in is no stored value, the tempo scale is.
    processor.midiFile().requests().countIn.store (juce::jlimit (0.0, kMaxLeadInSeconds, leadIn), std::memory_order_relaxed);

    // Acts only when the metronome's tempo moves, so a tempo scale set elsewhere stands until
    // then. The remembered tempo starts at 0, which makes the first real tempo count as a change.
    const double bpm = processor.play().meter().bpm;
    if (! juce::approximatelyEqual (bpm, lastMetronomeBpm))
    {
        lastMetronomeBpm = bpm;
        const auto& shown = processor.midiFile().published();
        // A file starting at 120 bpm under a metronome at 90 gets the scale 0.75; at 300 the ratio
        // 2.5 is cut to 2. The test for a positive file tempo also guards the division.
        if (const double fileBpm = shown.startBpm.load(); shown.loaded.load() && fileBpm > 0.0)
            processor.midiFile().editTransport().tempoScale.store (juce::jlimit (kMinTempoScale, kMaxTempoScale, bpm / fileBpm));
    }
}

void MidiFileController::refreshBars()
{
    // A bar the status bar no longer holds (replaced, or gone) is not polled.
    if (metronomeBar != nullptr && statusBar.metronomeBar.get() == metronomeBar)
        metronomeBar->timerCallback();
    // Only the addresses are compared before the call, so a pointer to a bar that has been
    // replaced is not followed.
    if (transportBar != nullptr && statusBar.transportBar.get() == transportBar)
        transportBar->timerCallback();
}

//==============================================================================
TopBarMenus::FileState MidiFileController::fileState() const
{
    auto& file = processor.midiFile();
    // A snapshot for drawing the menu. Without a file the path is empty, and so is the name taken
    // from it.
    TopBarMenus::FileState state;
    state.loaded = file.published().loaded.load();
    state.playing = file.transport().playing.load();
    state.loop = file.transport().loop.load();
    state.muteCh10 = file.transport().muteCh10.load();
    state.fileName = juce::File (file.published().file).getFileName();
    return state;
}

void MidiFileController::showFileMenu()
{
    // The menu's answer comes through a callback that may outlive the controller, hence the weak
    // reference.
    juce::WeakReference<MidiFileController> weak (this);
    TopBarMenus::fileMenu (fileState()).showUnder (fileButton, [weak] (int id)
                                                   {
                                                       if (weak != nullptr)
                                                           weak->runMenuChoice (TopBarMenus::resolveFileMenu (id)); });
}

bool MidiFileController::runMenuChoice (TopBarMenus::Choice choice)
{
    using TopBarMenus::Action;
    // The toggles invert the value the transport holds now, not the one in the menu's snapshot, so
    // a change made while the menu was open is respected.
    auto& file = processor.midiFile();
    if (choice.action == Action::importFile)
        import();
    else if (choice.action == Action::playToggle)
        playOrPause();
    else if (choice.action == Action::stop)
        file.requests().stop();
    else if (choice.action == Action::toggleLoop)
        file.editTransport().loop = ! file.transport().loop.load();
    else if (choice.action == Action::toggleMuteDrums)
        file.editTransport().muteCh10 = ! file.transport().muteCh10.load();
    else if (choice.action == Action::revealFile)
        juce::File (file.published().file).revealToUser();
    else if (choice.action == Action::ejectFile)
        eject();
    else
        return false;
    // True says that the choice belonged here, not that it succeeded: an import whose dialog is
    // later cancelled still returns true.
    return true;
}
