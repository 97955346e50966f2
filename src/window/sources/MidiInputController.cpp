/*
 * Decides which MIDI inputs feed the shell's player and which go to the silent-input collector,
 * and applies that through the hub. The work is in sync(): it forgets departed inputs, closes
 * disabled or silent ones found open, opens those it has not decided on, then gives the collector
 * its set. The user's operations store the choice, take the input out of knownMidiInputs and run
 * sync(), so a click and a newly plugged device follow the same path. Without a hub, sync() does
 * nothing.
 */
#include "window/sources/MidiInputController.h"

#include "engine/AppPreferences.h"

namespace
{
bool containsIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (const auto& device : devices)
        if (device.identifier == identifier)
            return true;
    return false;
}
} // namespace

MidiInputController::MidiInputController (StoredRecord<MidiSettings> s, SilentMidiInputControl& silent, std::function<MidiDeviceHub*()> h)
    : settings (s)
    , silentInputs (silent)
    , hub (std::move (h))
{
}

void MidiInputController::write (const juce::String& line) const
{
    if (log)
        log (line);
}

void MidiInputController::changed() const
{
    if (sourcesChanged)
        sourcesChanged();
}

bool MidiInputController::matches (const juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& device, const juce::Array<juce::MidiDeviceInfo>& available) const
{
    return midiDeviceListMatches (list, device.identifier, device.name, available);
}

// Looks the chosen output up by identifier but returns its name, because the guard in sync()
// compares names: the input and output side of one port need not share an identifier. An empty
// result, from no choice or an output that is not present, leaves the guard with nothing to
// refuse.
juce::String MidiInputController::feedbackPortName (MidiDeviceHub& devices) const
{
    if (settings.get().hardwareMidiOutId.isEmpty())
        return {};

    for (const auto& output : devices.getOutputDevices())
        if (output.identifier == settings.get().hardwareMidiOutId)
            return output.name;

    return {};
}

juce::Array<juce::MidiDeviceInfo> MidiInputController::availableInputs() const
{
    auto* devices = hub ? hub() : nullptr;
    return devices != nullptr ? devices->getInputDevices() : juce::Array<juce::MidiDeviceInfo>();
}

void MidiInputController::sync()
{
    auto* devices = hub ? hub() : nullptr;
    if (devices == nullptr)
        return;

    if (const auto defaultOut = devices->getDefaultMidiOutput(); defaultOut.isNotEmpty())
    {
        write ("MIDI: clearing a default MIDI output ('" + defaultOut + "') -- Tonarium does not use one, and it forms a feedback loop through a loopback port");
        devices->clearDefaultMidiOutput();
    }

    const auto feedbackName = feedbackPortName (*devices);
    // One reading of the inputs serves the whole pass, so the steps below agree on what is
    // present.
    const auto available = devices->getInputDevices();

    // Runs backwards so that removing entry i does not shift the entries still to visit. A
    // forgotten input is undecided again, so it is opened afresh when it is plugged back in.
    for (int i = knownMidiInputs.size(); --i >= 0;)
        if (! containsIdentifier (available, knownMidiInputs[i]))
            knownMidiInputs.remove (i);

    for (int i = autoEnabledMidiInputs.size(); --i >= 0;)
    {
        const auto id = autoEnabledMidiInputs[i];
        if (containsIdentifier (available, id))
            continue;
        // The input is no longer listed, yet the device side may still hold it as enabled.
        // Dropping the entry afterwards keeps the release from repeating on the next pass.
        devices->setInputEnabled (id, false);
        write ("MIDI: input gone, released '" + id + "'");
        autoEnabledMidiInputs.remove (i);
    }

    // Looks at known inputs too: the opening loop further down skips those, so it would not close
    // one that had come back enabled.
    for (const auto& input : available)
    {
        if (matches (settings.get().disabledMidiInputs, input, available) && devices->isInputEnabled (input.identifier))
        {
            devices->setInputEnabled (input.identifier, false);
            autoEnabledMidiInputs.removeString (input.identifier);
            write ("MIDI: re-asserting user-disabled input '" + input.identifier + "' -- JUCE re-opened it on a device-list change");
        }
    }

    for (const auto& input : available)
    {
        // A silent input must not feed the player as well, or its notes would sound. It is closed
        // here before the collector is asked to open it.
        if (matches (settings.get().silentMidiInputs, input, available) && devices->isInputEnabled (input.identifier))
        {
            devices->setInputEnabled (input.identifier, false);
            autoEnabledMidiInputs.removeString (input.identifier);
            write ("MIDI: re-asserting silenced input '" + input.name + "' out of the device manager -- JUCE re-opened it on a device-list change");
        }
    }

    bool openAttempted = false;

    for (const auto& input : available)
    {
        if (knownMidiInputs.contains (input.identifier))
            continue;

        // Recorded as decided without being opened. A later change of the user's mind therefore
        // has to take the identifier out of knownMidiInputs first, as setEnabledByUser and
        // setSilentByUser do.
        if (matches (settings.get().disabledMidiInputs, input, available) || matches (settings.get().silentMidiInputs, input, available))
        {
            knownMidiInputs.add (input.identifier);
            continue;
        }

        // With an output named 'Loop 1' chosen, the input 'Loop 1' is recorded as decided and left
        // unopened, while 'Loop 2' goes on to be opened. forgetInputsNamed undoes the decision
        // when another output is chosen.
        if (feedbackName.isNotEmpty() && feedbackName == input.name)
        {
            write ("MIDI: not auto-enabling '" + input.name + "' -- it is the port Tonarium transmits to (feedback loop guard)");
            knownMidiInputs.add (input.identifier);
            continue;
        }

        // Opened afresh, so an input the shell restored from its saved setup starts clean.
        if (devices->isInputEnabled (input.identifier))
            devices->setInputEnabled (input.identifier, false);
        devices->setInputEnabled (input.identifier, true);
        openAttempted = true;

        // setInputEnabled returns nothing, so the result is read back. A failed input stays out of
        // knownMidiInputs, which is what makes the next pass try it again.
        if (devices->isInputEnabled (input.identifier))
        {
            knownMidiInputs.add (input.identifier);
            autoEnabledMidiInputs.addIfNotAlreadyThere (input.identifier);
            write ("MIDI: enabled input '" + input.name + "'");
        }
        else
        {
            write ("MIDI: FAILED to open input '" + input.name + "' -- will retry");
        }
    }

    // The silent-input collector opens the silent inputs the user has not switched off.
    const auto openBefore = silentInputs.openInputs();
    // Disabled wins over silent: an input in both lists goes neither to the player nor to the
    // collector.
    silentInputs.syncInputs (devices->ports(), [this, &available] (const juce::MidiDeviceInfo& device)
                             { return device.identifier.isNotEmpty() && matches (settings.get().silentMidiInputs, device, available)
                                      && ! matches (settings.get().disabledMidiInputs, device, available); });

    const auto openAfter = silentInputs.openInputs();
    const bool collectorChanged = openBefore != openAfter;
    if (collectorChanged)
        write ("MIDI: " + juce::String (openAfter.size()) + " silenced input(s) open (visualised, never routed to the instrument)");

    // A failed attempt counts too, since an input that was enabled before has been switched off by
    // then and the button's text may no longer fit.
    if (collectorChanged || openAttempted)
        changed();
}

bool MidiInputController::isSilent (const juce::String& identifier, const juce::String& name) const
{
    return midiDeviceListMatches (settings.get().silentMidiInputs, identifier, name, availableInputs());
}

bool MidiInputController::isListening (const juce::String& identifier, const juce::String& name) const
{
    auto* devices = hub ? hub() : nullptr;
    if (devices == nullptr)
        return false;

    const auto available = devices->getInputDevices();
    if (midiDeviceListMatches (settings.get().disabledMidiInputs, identifier, name, available))
        return false;
    // Answered from the stored list, because sync() keeps a silent input out of the device manager
    // and isInputEnabled would say false for it.
    if (midiDeviceListMatches (settings.get().silentMidiInputs, identifier, name, available))
        return true;
    return devices->isInputEnabled (identifier);
}

int MidiInputController::listeningCount() const
{
    int count = 0;
    for (const auto& input : availableInputs())
        count += isListening (input.identifier, input.name) ? 1 : 0;
    return count;
}

// Closes a disabled input directly but leaves opening to sync(), so the silent list and the
// feedback guard still apply to an input the user switches on.
void MidiInputController::setEnabledByUser (const juce::String& identifier, bool enabled)
{
    auto* devices = hub ? hub() : nullptr;
    if (devices == nullptr || identifier.isEmpty())
        return;

    // Stays empty for an input that is not plugged in; the choice is then stored under its
    // identifier alone.
    juce::String name;
    for (const auto& input : devices->getInputDevices())
        if (input.identifier == identifier)
            name = input.name;

    if (name.isNotEmpty() || identifier.isNotEmpty())
    {
        midiDeviceListSet (settings.edit().disabledMidiInputs, { name, identifier }, ! enabled);
        if (savePrefs)
            savePrefs();
    }

    if (! enabled)
    {
        autoEnabledMidiInputs.removeString (identifier);
        devices->setInputEnabled (identifier, false);
    }

    // Without this, sync() would pass over the input as already decided and enabling it would open
    // nothing.
    knownMidiInputs.removeString (identifier);
    sync();

    if (enabled && onInputEnabled)
        onInputEnabled (listeningCount());

    write ("MIDI: user " + juce::String (enabled ? "enabled" : "disabled") + " input '" + identifier + "'");
    changed();
}

void MidiInputController::setSilentByUser (const juce::MidiDeviceInfo& device, bool silent)
{
    if (device.identifier.isNotEmpty() || device.name.isNotEmpty())
    {
        midiDeviceListSet (settings.edit().silentMidiInputs, device, silent);
        if (savePrefs)
            savePrefs();
    }

    knownMidiInputs.removeString (device.identifier);

    // Once the input stops feeding the player, note-offs for keys still held on it no longer
    // arrive, so the notes are released before sync() closes it.
    if (silent && releaseAllNotes)
        releaseAllNotes();

    sync();

    write (silent ? "MIDI: '" + device.name + "' is now SILENT (visualised, not routed to the instrument)"
                  : "MIDI: '" + device.name + "' is now audible");
    changed();
}

void MidiInputController::forgetInputsNamed (const juce::String& name)
{
    if (name.isEmpty())
        return;

    // Compares names as the feedback guard does, so the inputs it refused for the old output
    // become undecided again.
    for (const auto& input : availableInputs())
        if (input.name == name)
            knownMidiInputs.removeString (input.identifier);
}

void MidiInputController::forgetAll()
{
    // autoEnabledMidiInputs is kept, so the next sync() can still release inputs that vanished
    // during the gap. Those still present count as new and are closed and reopened.
    knownMidiInputs.clear();
    silentInputs.closeAll();
}
