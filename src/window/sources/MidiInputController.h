#pragma once

#include "engine/midi/SilentMidiInputControl.h"
#include "engine/settings/Settings.h"
#include "engine/settings/StoredRecord.h"
#include "window/sources/MidiDeviceHub.h"

#include <functional>

/** Keeps the shell's set of MIDI inputs in step with the user's choices: opens new inputs,
    keeps the port the application transmits to closed (feedback guard), keeps user-disabled
    inputs closed and silent ones in the silent-input collector only, releases inputs that have
    gone, and clears any default MIDI output. Also the user's operations on one input and the
    listening rule the menus and the MIDI source button use. [[ message_thread ]]
*/
class MidiInputController
{
public:
    /** hub gives the device side, or null outside the standalone build. */
    MidiInputController (StoredRecord<MidiSettings> settings, SilentMidiInputControl& silentInputs, std::function<MidiDeviceHub*()> hub);

    /** The input pass. */
    void sync();

    /** Available inputs that are listening; 0 without a device side. */
    int listeningCount() const;

    /** Not disabled, and silent or enabled in the device manager; false without a device side. */
    bool isListening (const juce::String& identifier, const juce::String& name) const;

    bool isSilent (const juce::String& identifier, const juce::String& name) const;

    /** The available inputs and whether each listens; empty without a device side. */
    juce::Array<juce::MidiDeviceInfo> availableInputs() const;

    void setEnabledByUser (const juce::String& identifier, bool enabled);
    void setSilentByUser (const juce::MidiDeviceInfo& device, bool silent);

    /** Lets the next pass decide again on the inputs named like the output open before a new
        hardware MIDI output was chosen. */
    void forgetInputsNamed (const juce::String& name);

    /** After a long gap (sleep): every input is new again and the collector closes its inputs. */
    void forgetAll();

    // Hooks the window fills.
    std::function<void (const juce::String&)> log;
    std::function<void()> savePrefs;
    std::function<void()> sourcesChanged;     // relabel the MIDI source button
    std::function<void()> releaseAllNotes;    // panic and file flush
    std::function<void (int)> onInputEnabled; // analytics, with the listening count

    juce::StringArray knownMidiInputs;       // inputs the pass has decided on
    juce::StringArray autoEnabledMidiInputs; // inputs the pass enabled itself

private:
    bool matches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& device, const juce::Array<juce::MidiDeviceInfo>& available) const;
    juce::String feedbackPortName (MidiDeviceHub& devices) const;
    void write (const juce::String& line) const;
    void changed() const;

    StoredRecord<MidiSettings> settings;
    SilentMidiInputControl& silentInputs;
    std::function<MidiDeviceHub*()> hub;
};
