/*
 * Connects the window to the audio and MIDI devices: it runs the periodic device checks, carries
 * out menu choices, and fills and wires the audio source rows of the options panel. The periodic
 * methods are given elapsed frame units, which the timed ones add up until their period is due,
 * and recoverFromGap() restarts the device checks after a pause. Device choices pass through the
 * MIDI input controller or the output pin, and the window learns of changes through
 * hooks.sourcesChanged.
 */
#include "window/sources/SourcesController.h"

#include "base/SourceSlots.h"
#include "base/TonariumLog.h"
#include "engine/audio/StandaloneBridge.h"
#include "engine/services/EngineServices.h"
#include "engine/services/PlayService.h"
#include "engine/services/PrefsService.h"
#include "engine/services/SourcesService.h"
#include "engine/services/TakesService.h"
#include "engine/settings/Settings.h"
#include "online/TonariumAnalytics.h"
#include "options/OptionsPanel.h"
#include "window/frame/FramePump.h"
#include "window/takes/RecordOverlay.h"

namespace
{
/** Frame units between output reconciles and MIDI input syncs. */
constexpr double kReconcilePeriodUnits = 60.0;
// At 60 units a second, both periods come to one second.
constexpr double kMidiSyncPeriodUnits = 60.0;
/** The audio callback serves a note release within this; then the report is given. */
constexpr int kStuckNoteReportDelayMs = 150;
/** Frame units between capture-statistics lines (a minute at 60 units a second). */
constexpr double kCaptureStatsPeriodUnits = 3600.0;

// Null when the bridge function is unset or has no manager to give, so callers have to test the
// result. They ask again at each use, because the manager may be replaced, a case midiHub()
// handles.
juce::AudioDeviceManager* shellDeviceManager()
{
    return TonariumBridge::getAudioDeviceManager != nullptr ? TonariumBridge::getAudioDeviceManager() : nullptr;
}
} // namespace

// The lambdas and deviceOptionsHooks() capture `this` while the object is still being built, so
// they must not be run until construction is over. Making them only stores the pointer.
SourcesController::SourcesController (EngineServices& p, RecordOverlay& o, bool standalone, Hooks h)
    : processor (p)
    , overlay (o)
    , hooks (std::move (h))
    , inputs (p.prefs().record (&Settings::midi), p.sources().silentMidiInputs(), [this]
              { return midiHub(); })
    , outputPin (p.prefs().record (&Settings::audioDevice))
    , deviceRows (p, outputPin, inputs, deviceOptionsHooks())
{
    if (standalone)
    {
        // Has to be in place before midiHub() first builds the hub, which takes the raw pointer
        // once and keeps it. Null means no test input, and the hub then offers the platform's
        // devices alone.
        testMidiInput = TestMidiPipeInput::fromEnvironment();
        if (testMidiInput != nullptr)
            TonariumLog::write ("MIDI: test input '" + juce::String (TestMidiPipeInput::kName) + "' reads "
                                + juce::SystemStats::getEnvironmentVariable (TestMidiPipeInput::kEnvironmentVariable, {}));
    }

    inputs.log = [] (const juce::String& line)
    { TonariumLog::write (line); };
    inputs.savePrefs = [this]
    { processor.prefs().save(); };
    inputs.sourcesChanged = [this]
    { hooks.sourcesChanged(); };
    inputs.releaseAllNotes = [this]
    { processor.play().panic(); };
    inputs.onInputEnabled = [] (int count)
    { TonariumAnalytics::track ("midi_input_enabled", "device_count", count); };

    outputPin.log = [] (const juce::String& line)
    { TonariumLog::write (line); };
    outputPin.savePrefs = [this]
    { processor.prefs().save(); };
    outputPin.heldInput = [this]
    { return processor.sources().heldInput(); };
}

DeviceOptions::Hooks SourcesController::deviceOptionsHooks()
{
    DeviceOptions::Hooks device;
    device.deviceManager = shellDeviceManager;
    device.midiOutputs = [this]
    {
        // Without a hub the list comes straight from JUCE, so outputs can be offered with no shell
        // device manager. chooseMidiOutDevice looks names up by the same two routes.
        auto* hub = midiHub();
        return hub != nullptr ? hub->getOutputDevices() : juce::MidiOutput::getAvailableDevices();
    };
    device.chooseMidiOut = [this] (const juce::String& identifier)
    { chooseMidiOutDevice (identifier); };
    device.resetStuckNotes = [this]
    { resetStuckNotes(); };
    device.sourcesChanged = [this]
    { hooks.sourcesChanged(); };
    return device;
}

// Builds the hub on first use and again when the bridge gives a different device manager. The
// pointer is owned here and goes stale at such a change, so callers should fetch it for each
// operation and not keep it.
MidiDeviceHub* SourcesController::midiHub()
{
    auto* devices = shellDeviceManager();

    if (devices != shellMidiHubDevices)
    {
        // Destroying the old hub takes the player off the test input. If no new manager has come,
        // this also leaves the null that callers read as no device side.
        shellMidiHub.reset();
        shellMidiHubDevices = devices;

        if (devices != nullptr)
        {
            auto* player = TonariumBridge::getShellMidiCallback != nullptr ? TonariumBridge::getShellMidiCallback() : nullptr;
            shellMidiHub = std::make_unique<ShellMidiDeviceHub> (*devices, player, testMidiInput.get());
        }
    }

    return shellMidiHub.get();
}

juce::String SourcesController::audioOutputName() const
{
    if (auto* devices = shellDeviceManager())
        return devices->getAudioDeviceSetup().outputDeviceName;
    return {};
}

void SourcesController::openAudioSettings()
{
    if (TonariumBridge::showAudioSettings != nullptr)
        TonariumBridge::showAudioSettings();
}

// Without a device manager the answer is yes, so a window with no devices of its own does not
// report one missing. The lost server is tested before the device so that the more specific reason
// reaches the button. A device that is open but not playing counts as not running.
DeviceRunning SourcesController::audioDeviceRuns() const
{
    auto* devices = shellDeviceManager();
    if (devices == nullptr)
        return DeviceRunning::yes;
    if (processor.sources().audioServerLost())
        return DeviceRunning::serverAway;
    auto* device = devices->getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying() ? DeviceRunning::yes : DeviceRunning::no;
}

juce::StringArray SourcesController::listeningInputNames() const
{
    juce::StringArray listening;
    for (const auto& input : inputs.availableInputs())
        if (inputs.isListening (input.identifier, input.name))
            listening.add (input.name);
    return listening;
}

//==============================================================================
void SourcesController::setMidiInputEnabledByUser (const juce::String& identifier, bool enabled)
{
    inputs.setEnabledByUser (identifier, enabled);
}

void SourcesController::setMidiInputSilentByUser (const juce::MidiDeviceInfo& device, bool silent)
{
    inputs.setSilentByUser (device, silent);
}

void SourcesController::resetStuckNotes()
{
    // The releases happen later, in the audio callback, so the report works by difference: with a
    // total of 40 now and 43 after the delay, the toast says 'Released 3 stuck notes'. An
    // unchanged total gives 'No stuck notes'. A second press within the delay replaces the pending
    // report.
    const int before = processor.play().notesReleased();
    processor.play().panic();

    hooks.clearHeldMusic();

    // Owned, so that a report still pending when the controller goes goes with it.
    stuckNoteReport = std::make_unique<DelayedCall> (kStuckNoteReportDelayMs, [this, before]
                                                     {
                                                         const int n = processor.play().notesReleased() - before;
                                                         overlay.showToast (n <= 0   ? juce::String ("No stuck notes")
                                                                            : n == 1 ? juce::String ("Released 1 stuck note")
                                                                                     : "Released " + juce::String (n) + " stuck notes",
                                                                            RecordOverlay::kToastMs);
                                                         TonariumLog::write ("Panic: released " + juce::String (juce::jmax (0, n)) + " note(s)"); });
}

void SourcesController::chooseMidiOutDevice (const juce::String& identifier)
{
    // Stays empty when the identifier matches none of the present outputs.
    juce::String name;
    if (auto* hub = midiHub())
    {
        for (const auto& output : hub->getOutputDevices())
            if (output.identifier == identifier)
                name = output.name;
    }
    else
    {
        for (const auto& output : juce::MidiOutput::getAvailableDevices())
            if (output.identifier == identifier)
                name = output.name;
    }

    // Must come before openMidiOut, while midiOutName() still gives the old output. Inputs with
    // that name may have been refused by the feedback guard, and the next sync() can now open
    // them.
    inputs.forgetInputsNamed (processor.play().midiOutName());

    // The feedback guard reads the output's identifier from these same preferences, so the next
    // sync() judges the inputs by the new output.
    auto& midi = processor.prefs().edit().midi;
    midi.hardwareMidiOutId = identifier;
    midi.hardwareMidiOutName = name;
    processor.play().openMidiOut (identifier, name);
    hooks.sourcesChanged();
}

void SourcesController::chooseAudioOutputDevice (const juce::String& name)
{
    // An empty name means following the system default, which is what the menu's
    // followDefaultOutput action passes.
    outputPin.chooseOutput (shellDeviceManager(), name);
    hooks.sourcesChanged();
}

//==============================================================================
void SourcesController::recoverFromGap()
{
    // Attempt counts, the watchdog's readings and the decisions on inputs all date from before the
    // gap. Zeroing the two unit counters starts their periods afresh, so the reconcile and the
    // MIDI sync come a full period later and not on a nearly finished count.
    outputPin.resetAttempts();
    reconcileUnits = 0.0;
    watchdog.reset();
    inputs.forgetAll();
    midiSyncUnits = 0.0;
}

// Runs in stages, where a lost server or an unfinished period ends the call early. The first call
// to get past the server check reconciles without waiting for the period, then logs the open
// device and the pin.
void SourcesController::reconcileOutput (double units, bool takeRecording)
{
    // Desktop audio whose sound server went away turns itself off: its row says so at once.
    if (const bool desktopOn = processor.sources().slotEnabled (SourceSlots::kDesktop); desktopOn != desktopShownOn)
    {
        desktopShownOn = desktopOn;
        hooks.sourcesChanged();
    }

    // A JACK server that went away: the window says so at once, and nothing reconciles until
    // the server is back and rejoined, which the window says as soon.
    if (processor.sources().watchAudioServer (shellDeviceManager()))
    {
        noteWhetherTheDeviceRuns();
        return;
    }

    // Set after the server check, so a start with the server away saves the immediate reconcile
    // and its log line for when the server is back. The test of `first` also short-circuits, so
    // that call adds nothing to reconcileUnits.
    const auto first = ! outputReconciledOnce;
    outputReconciledOnce = true;
    if (! first && ! FramePump::advance (reconcileUnits, units, kReconcilePeriodUnits))
    {
        // The server has just been found present again, but the button still says it is gone.
        // Checking now corrects the text without waiting for the period to end.
        if (deviceRanAtLastCheck == DeviceRunning::serverAway)
            noteWhetherTheDeviceRuns();
        return;
    }

    // Never switch devices under a running take.
    if (! takeRecording && outputPin.reconcile (shellDeviceManager()))
        hooks.sourcesChanged();

    // Also reached when a take has held back the reconcile, so a device that stops during a
    // recording is still reported.
    noteWhetherTheDeviceRuns();

    if (! first)
        return;

    auto* devices = shellDeviceManager();
    if (devices == nullptr)
        return;

    juce::String line = "Audio output: ";
    if (auto* device = devices->getCurrentAudioDevice())
        line << device->getName() << " @ " << juce::String (device->getCurrentSampleRate(), 0) << " Hz, "
             << device->getCurrentBufferSizeSamples() << " samples";
    else
        line << "(no device open)";

    const auto& pin = processor.prefs().values().audioDevice.audioOutputDevicePin;
    line << (pin.isNotEmpty() ? " [pinned: " + pin + "]" : juce::String (" [following the system default]"));
    TonariumLog::write (line);
}

// Acts on changes, not states: a reading equal to the last one returns early. It can therefore be
// called on every frame while the server is away and still write one log line and refresh the
// button once.
void SourcesController::noteWhetherTheDeviceRuns()
{
    const auto runs = audioDeviceRuns();
    if (runs == deviceRanAtLastCheck)
        return;

    deviceRanAtLastCheck = runs;
    TonariumLog::write (runs == DeviceRunning::yes ? "audio: a device runs"
                        : runs == DeviceRunning::serverAway
                            ? "audio: the JACK server is away; the window says so"
                            : "audio: no device runs; the window says so");
    hooks.sourcesChanged();
}

void SourcesController::watchAudioCallback (double units, bool takeRecording)
{
    if (processor.sources().audioServerLost())
        return; // the rejoin reopens the device once its server is back
    // The counters are running totals, passed with the elapsed units so that progress can be
    // judged between calls. Unlike reconcileOutput, which tests for a take itself, this hands the
    // fact on and leaves the decision to the watchdog.
    watchdog.check ({ processor.play().blocksProcessed(), processor.play().deviceStarts() },
                    units,
                    takeRecording ? DeviceWatchdog::TakeRecording::yes : DeviceWatchdog::TakeRecording::no,
                    shellDeviceManager());
}

// This regular pass is how plugged and pulled inputs are noticed here, and it is also the retry:
// an input that failed to open gets another attempt one period later.
void SourcesController::syncMidiInputsWhenDue (double units)
{
    if (FramePump::advance (midiSyncUnits, units, kMidiSyncPeriodUnits))
        inputs.sync();
}

void SourcesController::logCaptureStatistics (double units)
{
    // Faults are looked at on each call; the period below applies to the statistics alone.
    processor.sources().logSourceFaults();
    if (! FramePump::advance (captureStatsUnits, units, kCaptureStatsPeriodUnits))
        return;

    const auto& service = processor.sources();
    for (int slot = 1; slot < SourceSlots::kCount; ++slot)
    {
        if (! service.slotEnabled (slot))
            continue;

        // Drift is a fraction written in parts per million: 0.00005 is logged as 50ppm.
        const auto health = service.captureHealth (slot);
        TonariumLog::write ("Capture source " + juce::String (slot)
                            + ": underruns=" + juce::String (health.underruns)
                            + " trims=" + juce::String (health.pushDrops)
                            + " overruns=" + juce::String (health.overruns)
                            + " cushion=" + juce::String (health.cushion)
                            + " fill=" + juce::String (health.fill)
                            + " drift=" + juce::String (health.drift * 1000000.0) + "ppm");
    }
}

//==============================================================================
std::vector<TopBarMenus::MidiInputRow> SourcesController::midiInputRows() const
{
    // Keeps the order of availableInputs(). A menu choice comes back as an index into this vector.
    std::vector<TopBarMenus::MidiInputRow> rows;
    for (const auto& input : inputs.availableInputs())
        rows.push_back ({ input, inputs.isSilent (input.identifier, input.name), inputs.isListening (input.identifier, input.name) });
    return rows;
}

TopBarMenus::OutputList SourcesController::outputList (bool rescan) const
{
    TopBarMenus::OutputList list;
    auto* devices = shellDeviceManager();
    // Set before the early return, so that the menu can tell a missing manager from one that
    // offers no device types.
    list.deviceManager = devices != nullptr;
    if (devices == nullptr || devices->getAvailableDeviceTypes().isEmpty())
        return list;

    // With no current type the first one stands in. The check above has shown that the list is not
    // empty.
    auto* type = devices->getCurrentDeviceTypeObject();
    if (type == nullptr)
        type = devices->getAvailableDeviceTypes().getFirst();
    list.hasDeviceType = true;
    // JUCE's device types report the names found by their last scan. The menu is built after a
    // rescan, but its answer is looked up without one, since a new scan could reorder the names
    // and make the chosen index point at another device.
    if (rescan)
        type->scanForDevices();
    list.names = type->getDeviceNames (false);
    list.defaultIndex = type->getDefaultDeviceIndex (false);
    return list;
}

void SourcesController::showMidiSourceMenu (juce::Component& button)
{
    // The menu answers later, when the inputs may have changed, so the callback keeps its own copy
    // of the rows and resolves the index against what was shown. The weak reference covers a
    // controller destroyed while the menu is open.
    const auto rows = midiInputRows();
    juce::WeakReference<SourcesController> weak (this);
    TopBarMenus::midiSourceMenu (rows, shellDeviceManager() != nullptr).showUnder (button, [weak, rows] (int id)
                                                                                   {
                                                                                       if (weak != nullptr)
                                                                                           weak->runMenuChoice (TopBarMenus::resolveMidiSourceMenu (id, (int) rows.size(), shellDeviceManager() != nullptr), rows); });
}

void SourcesController::showAudioOutputMenu (juce::Component& button)
{
    // With nothing running, the button leads straight to the audio settings. Where the bridge
    // cannot show them, the menu opens after all.
    if (audioDeviceRuns() != DeviceRunning::yes && TonariumBridge::showAudioSettings != nullptr)
    {
        openAudioSettings();
        return;
    }

    juce::WeakReference<SourcesController> weak (this);
    TopBarMenus::audioOutputMenu (outputList (true), processor.prefs().values().audioDevice.audioOutputDevicePin).showUnder (button, [weak] (int id)
                                                                                                                             {
                                                                                                                             if (weak == nullptr)
                                                                                                                                 return;
                                                                                                                             // Output names are read again now, without a rescan.
                                                                                                                             const auto outputs = weak->outputList (false);
                                                                                                                             weak->runMenuChoice (TopBarMenus::resolveAudioOutputMenu (id, outputs.names.size(), outputs.deviceManager), {}); });
}

// Carries out a resolved choice and returns false for an action it does not handle. For the input
// actions `rows` must be the list the index was resolved against; the others do not read it, so
// the audio menu passes an empty one.
bool SourcesController::runMenuChoice (TopBarMenus::Choice choice, const std::vector<TopBarMenus::MidiInputRow>& rows)
{
    using TopBarMenus::Action;
    if (choice.action == Action::toggleInputListening)
    {
        const auto& device = rows[(size_t) choice.index].device;
        // Toggles the state as it is now, not as the row showed it when the menu opened.
        setMidiInputEnabledByUser (device.identifier, ! inputs.isListening (device.identifier, device.name));
    }
    else if (choice.action == Action::toggleInputSilent)
    {
        const auto& device = rows[(size_t) choice.index].device;
        setMidiInputSilentByUser (device, ! inputs.isSilent (device.identifier, device.name));
    }
    else if (choice.action == Action::followDefaultOutput)
        chooseAudioOutputDevice ({});
    else if (choice.action == Action::chooseOutput)
        chooseAudioOutputDevice (outputList (false).names[choice.index]);
    else if (choice.action == Action::resetStuckNotes)
        resetStuckNotes();
    else
        return false;
    return true;
}

//==============================================================================
void SourcesController::pushOptions (OptionsPanel& panel)
{
    // The services hold the real state and the panel gets copies. The handlers in wireOptions call
    // this again after a request that may have been refused, which puts the rows back to what is
    // in force.
    auto& service = processor.sources();
    auto& takes = processor.takes();
    const bool recording = takes.audioTakeRunning() || takes.videoTakeRunning();

    auto row = [&] (const char* label, int slot, bool available)
    {
        AudioSourceDesc desc;
        desc.label = label;
        desc.kind = slot;
        desc.enabled = service.slotEnabled (slot);
        desc.available = available;
        desc.gain = service.slotGain (slot);
        desc.trackMask = service.slotTrackMask (slot);
        desc.recording = recording;
        return desc;
    };

    // Built apart from the other rows because it also carries the mono setting.
    auto input = row ("Microphone / audio input", SourceSlots::kInput, true);
    input.isInput = true;
    input.mono = processor.prefs().values().audioDevice.inputMono;

    panel.setAudioSources ({ row ("App audio (synth)", SourceSlots::kApp, true),
                             row ("Desktop audio", SourceSlots::kDesktop, service.desktopAvailable()),
                             input });
    panel.setRecordTracks (takes.activeRecordTracks());
}

void SourcesController::saveLayoutSoon() const
{
    // This hook may be left unset, whereas sourcesChanged is called without a test and has to be
    // filled.
    if (hooks.layoutSaveDue != nullptr)
        hooks.layoutSaveDue();
}

// The handlers hold `this`, and two of them the panel by reference, so both must still exist
// whenever one is called. `kind` is the slot number that pushOptions put into the row.
void SourcesController::wireOptions (OptionsPanel& panel)
{
    panel.onAudioSourceEnabled = [this, &panel] (int kind, bool on)
    {
        if (on)
            TonariumAnalytics::track ("audio_input_enabled", "kind", kind == SourceSlots::kApp ? "app" : kind == SourceSlots::kDesktop ? "desktop"
                                                                                                                                       : "input");
        auto& service = processor.sources();
        if (kind == SourceSlots::kApp)
            service.setAppSoundEnabled (on);
        else if (kind == SourceSlots::kDesktop)
        {
            service.setDesktopEnabled (on);
            pushOptions (panel); // shows whether the desktop audio really started
        }
        else if (kind == SourceSlots::kInput)
            service.setInputEnabled (on);
        saveLayoutSoon();
    };
    panel.onAudioSourceGain = [this] (int kind, float gain)
    {
        // Accepts 0 to kCount - 1. Another kind changes no gain, though the layout save is still
        // requested.
        if (juce::isPositiveAndBelow (kind, SourceSlots::kCount))
            processor.sources().setSlotGain (kind, gain);
        saveLayoutSoon();
    };
    panel.onAudioSourceTracks = [this, &panel] (int kind, juce::uint32 mask)
    {
        // A take in progress keeps its tracks, so a change is refused while audio or video is
        // recording. Otherwise the tracks are rebuilt when setSlotTrackMask returns true. The
        // panel is given the active tracks in either case.
        auto& takes = processor.takes();
        if (takes.audioTakeRunning() || takes.videoTakeRunning())
            pushOptions (panel); // refused: the row's copy goes back to the tracks in use
        else if (juce::isPositiveAndBelow (kind, SourceSlots::kCount) && processor.sources().setSlotTrackMask (kind, mask))
            takes.rebuildRecordTracks();
        panel.setRecordTracks (takes.activeRecordTracks());
        saveLayoutSoon();
    };
    panel.onAudioSourceMono = [this] (int kind, bool mono)
    {
        if (kind == SourceSlots::kInput)
            processor.sources().setInputMono (mono);
        saveLayoutSoon();
    };
}
