#pragma once

#include "base/DelayedCall.h"
#include "engine/midi/TestMidiPipeInput.h"
#include "window/chrome/DeviceRunning.h"
#include "window/chrome/TopBarMenus.h"
#include "window/sources/AudioOutputPin.h"
#include "window/sources/DeviceOptions.h"
#include "window/sources/DeviceWatchdog.h"
#include "window/sources/MidiInputController.h"
#include "window/sources/ShellMidiDeviceHub.h"
#include "window/sources/SourceLabels.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

class EngineServices;
class OptionsPanel;
class RecordOverlay;

/** The main window's devices: the MIDI inputs (with the developer test input) through the
    shell's device hub, the hardware MIDI output, the pinned audio output, the audio-callback
    watchdog and the stuck-note reset, with the frame's device steps. The shell's devices exist
    only in the standalone build; elsewhere the steps find none and do nothing.
    [[ message_thread ]]
*/
class SourcesController
{
public:
    /** What the devices need from the rest of the window. */
    struct Hooks
    {
        /** An input, the MIDI output or the audio output changed: the sources shown follow. */
        std::function<void()> sourcesChanged;
        /** Notes were released by hand: no held chord or kept bass stays on screen. */
        std::function<void()> clearHeldMusic;
        /** A source setting the working layout keeps changed: the layout is saved soon. */
        std::function<void()> layoutSaveDue;
    };

    /** The overlay shows the stuck-note report and outlives the controller. */
    SourcesController (EngineServices& processor, RecordOverlay& overlay, bool standalone, Hooks hooks);

    //==============================================================================
    // Actions

    void setMidiInputEnabledByUser (const juce::String& identifier, bool enabled);
    void setMidiInputSilentByUser (const juce::MidiDeviceInfo& device, bool silent);
    /** Releases every sounding note; 150 ms later says how many were stuck. */
    void resetStuckNotes();
    /** Chooses the hardware MIDI output (empty: none). */
    void chooseMidiOutDevice (const juce::String& identifier);
    /** Opens the shell's audio and MIDI device settings; nothing outside the standalone build. */
    void openAudioSettings();
    /** Pins an output device; empty follows the system default. */
    void chooseAudioOutputDevice (const juce::String& name);

    //==============================================================================
    // Frame steps

    /** A wall-clock gap: every device step starts afresh. */
    void recoverFromGap();
    /** Every 60 frame units (and on the first frame) puts the pinned output back in place,
        never under a running take; the first also logs the output in use. A device that stopped
        or started running changes the sources shown. */
    void reconcileOutput (double units, bool takeRecording);
    /** Reopens the audio device when the callback has stopped. */
    void watchAudioCallback (double units, bool takeRecording);
    /** Follows plugged and unplugged MIDI inputs every 60 frame units. */
    void syncMidiInputsWhenDue (double units);
    /** Logs a capture source's fault as it comes and goes; every 3600 frame units logs each
        enabled capture source's buffer statistics. */
    void logCaptureStatistics (double units);

    //==============================================================================
    // Menus

    /** The menus' MIDI inputs, each with its silent and listening state. */
    std::vector<TopBarMenus::MidiInputRow> midiInputRows() const;
    /** The output devices of the shell's current device type; rescan asks the system first. */
    TopBarMenus::OutputList outputList (bool rescan) const;
    /** The MIDI-input and audio-output menus, shown under the button that opened them. */
    void showMidiSourceMenu (juce::Component& button);
    /** While no device runs, the output button opens the audio settings instead. */
    void showAudioOutputMenu (juce::Component& button);
    /** Carries out a menu's input, output and stuck-note choices; false for any other. inputs is
        the input list captured when the menu opened. */
    bool runMenuChoice (TopBarMenus::Choice choice, const std::vector<TopBarMenus::MidiInputRow>& inputs);

    //==============================================================================
    // Options

    /** Shows the audio sources (the app's sound, desktop audio, the audio input) with the record
        tracks in use; fires none of the panel's callbacks. Also whenever a take starts or ends. */
    void pushOptions (OptionsPanel& panel);
    /** Answers the panel's source switches, gains, record tracks and mono choice. */
    void wireOptions (OptionsPanel& panel);
    /** The Devices rows, pushed and wired on their own. */
    DeviceOptions& deviceOptions() { return deviceRows; }

    //==============================================================================
    /** The MIDI device side: the shell's, or null outside the standalone build. */
    MidiDeviceHub* midiHub();
    /** The MIDI inputs, for the menus' rows and labels and for tests. */
    MidiInputController& midiInputs() { return inputs; }
    const MidiInputController& midiInputs() const { return inputs; }
    /** The audio output device open now; empty without one. */
    juce::String audioOutputName() const;
    /** Whether the shell's audio device is open and playing, or waits for its JACK server to
        return; outside the standalone build the host plays, and this is always yes. */
    DeviceRunning audioDeviceRuns() const;
    /** The names of the MIDI inputs listened to. */
    juce::StringArray listeningInputNames() const;

    /** The device upkeep's own state, for tests of the frame. */
    DeviceWatchdog& deviceWatchdog() { return watchdog; }
    AudioOutputPin& audioOutputPin() { return outputPin; }
    double unitsSinceMidiSync() const { return midiSyncUnits; }

private:
    DeviceOptions::Hooks deviceOptionsHooks();
    void saveLayoutSoon() const;
    /** Logs a change of audioDeviceRuns() and has the window show it. */
    void noteWhetherTheDeviceRuns();

    EngineServices& processor;
    RecordOverlay& overlay;
    const Hooks hooks;

    std::unique_ptr<TestMidiPipeInput> testMidiInput; // standalone only, when the environment asks
    std::unique_ptr<ShellMidiDeviceHub> shellMidiHub; // made when the shell's device manager exists
    std::unique_ptr<DelayedCall> stuckNoteReport;     // the last reset's report, until it is shown
    juce::AudioDeviceManager* shellMidiHubDevices = nullptr;
    MidiInputController inputs;
    AudioOutputPin outputPin;
    DeviceWatchdog watchdog;
    bool desktopShownOn = false; // slot 1's switch as the sources were last pushed for it
    DeviceOptions deviceRows;

    bool outputReconciledOnce = false;
    DeviceRunning deviceRanAtLastCheck = DeviceRunning::yes;
    double reconcileUnits = 0.0;
    double midiSyncUnits = 0.0;
    double captureStatsUnits = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SourcesController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcesController)
};
