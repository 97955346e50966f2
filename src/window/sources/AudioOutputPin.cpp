/*
 * Brings the device manager in line with the stored pin, in two steps: the driver type first, then
 * the output on that driver. Both choose methods store the choice before they run the pass,
 * because reconcile reads its target from the settings. The attempt counters carry over between
 * passes, so repeated calls stop retrying a device that will not open. The rate and buffer of a
 * matching open device are stored too, and a later driver switch puts them back.
 */
#include "window/sources/AudioOutputPin.h"

AudioOutputPin::AudioOutputPin (StoredRecord<AudioDeviceSettings> s)
    : settings (s)
{
}

// The callback is optional: calling an empty std::function would throw.
void AudioOutputPin::write (const juce::String& line) const
{
    if (log)
        log (line);
}

void AudioOutputPin::save() const
{
    if (savePrefs)
        savePrefs();
}

// Emptying lastWantedOutput as well makes the next pass treat its target as a new one, even if
// that output had been given up on.
void AudioOutputPin::resetAttempts()
{
    outputOpenAttempts = 0;
    lastWantedOutput = {};
}

// Falls back to the first listed type when no name matches, so the result is null only for an
// empty list; reconcile rules that out before it dereferences the pointer.
juce::AudioIODeviceType* AudioOutputPin::currentType (juce::AudioDeviceManager& devices)
{
    const auto& types = devices.getAvailableDeviceTypes();
    for (auto* type : types)
        if (type->getTypeName() == devices.getCurrentAudioDeviceType())
            return type;
    return types.isEmpty() ? nullptr : types.getFirst();
}

juce::AudioIODeviceType* AudioOutputPin::typeNamed (juce::AudioDeviceManager& devices, const juce::String& name)
{
    juce::AudioIODeviceType* found = nullptr;
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            found = type; // the last of that name, as the shell's own type list picks
    return found;
}

// An empty name means no pin and counts as not listed. The names come from the type's last scan.
bool AudioOutputPin::lists (juce::AudioIODeviceType& type, const juce::String& output)
{
    return output.isNotEmpty() && type.getDeviceNames (false).contains (output);
}

// Picks the pin if listed, otherwise the driver's default. An empty name in the result means the
// driver lists no outputs and there is nothing to open.
AudioOutputPin::Wanted AudioOutputPin::wantedOutput (juce::AudioIODeviceType& type) const
{
    const auto names = type.getDeviceNames (false);
    Wanted wanted;
    wanted.count = names.size();

    if (names.isEmpty())
        return wanted;

    if (settings.get().audioOutputDevicePin.isNotEmpty() && names.contains (settings.get().audioOutputDevicePin))
    {
        wanted.name = settings.get().audioOutputDevicePin;
        return wanted;
    }

    wanted.defaultIndex = type.getDefaultDeviceIndex (false);
    // A default index outside the list falls back to the first output: with three names, an index
    // of -1 or 3 gives names[0].
    wanted.name = juce::isPositiveAndBelow (wanted.defaultIndex, names.size()) ? names[wanted.defaultIndex] : names[0];
    return wanted;
}

bool AudioOutputPin::reconcile (juce::AudioDeviceManager* devices)
{
    // getAvailableDeviceTypes scans the device lists when the manager still has to.
    if (devices == nullptr || devices->getAvailableDeviceTypes().isEmpty())
        return false;

    auto* type = currentType (*devices);

    if (settings.get().audioOutputPinUnset)
    {
        // Adoption waits for a pass that finds an output named in the setup; until then the flag
        // stays set. It comes before the pin is read below, so this same pass already works with
        // the adopted one.
        const auto open = devices->getAudioDeviceSetup().outputDeviceName;
        if (open.isNotEmpty())
        {
            settings.edit().audioOutputDevicePin = open;
            settings.edit().audioOutputDeviceType = type->getTypeName();
            settings.edit().audioOutputPinUnset = false;
            save();
            write ("Audio output: adopted '" + open + "' as the pin (upgrade from a build with no pin; following the system default here would have moved the user).");
        }
    }

    // An open device ends the run of failures, so a later loss gets the full number of attempts
    // again.
    if (devices->getCurrentAudioDevice() != nullptr)
        outputOpenAttempts = 0;

    const auto pin = settings.get().audioOutputDevicePin;
    const auto pinnedType = settings.get().audioOutputDeviceType;
    bool switched = false;
    juce::AudioIODeviceType* switchTo = nullptr;

    // Nothing pinned, or the pinned driver is already current: no switch is due and the switch
    // count starts over.
    if ((pinnedType.isEmpty() && pin.isEmpty()) || pinnedType == type->getTypeName())
    {
        driverSwitchAttempts = 0;
    }
    else if (pinnedType.isEmpty())
    {
        // The current driver wins when it lists the pin, which avoids a needless switch; otherwise
        // the first type in the list that has it becomes the owner.
        juce::AudioIODeviceType* owner = lists (*type, pin) ? type : nullptr;
        for (auto* candidate : devices->getAvailableDeviceTypes())
            if (owner == nullptr && lists (*candidate, pin))
                owner = candidate;

        if (owner != nullptr)
        {
            settings.edit().audioOutputDeviceType = owner->getTypeName();
            save();
            write ("Audio output: pin '" + pin + "' belongs to driver " + owner->getTypeName() + " (recorded; it was saved by name only)");
            if (owner != type)
                switchTo = owner;
        }
    }
    else if (auto* pinned = typeNamed (*devices, pinnedType))
    {
        // A pinned driver that lacks the pinned output is not switched to, so the present driver
        // keeps playing until the output shows up there.
        if (pin.isEmpty() || lists (*pinned, pin))
            switchTo = pinned;
    }

    // The count clears only once the pinned driver is current, so a switch that does not take is
    // tried three times and then left.
    if (switchTo != nullptr && driverSwitchAttempts < kMaxDriverSwitches)
    {
        ++driverSwitchAttempts;
        write ("Audio output: driver " + type->getTypeName() + " -> " + switchTo->getTypeName() + " (pinned)");
        devices->setCurrentAudioDeviceType (switchTo->getTypeName(), true);
        // Read again, since every step below must look at the driver now in use.
        type = currentType (*devices);
        switched = true;
    }

    // An input the audio input holds rides along; one the driver does not list cannot.
    auto held = heldInput ? heldInput() : juce::String();
    if (held.isNotEmpty() && ! type->getDeviceNames (true).contains (held))
        held = {};

    // The device step, on the driver's cached output list first.
    if (wantedOutput (*type).name.isEmpty())
        return switched;

    auto setup = devices->getAudioDeviceSetup();
    bool applyRateAndBuffer = false;

    // After a driver switch the stored rate and buffer replace the new driver's own. With 48000
    // and 256 stored and a setup of 44100 and 512, both are overwritten; a stored 0 leaves that
    // value as it is.
    if (switched && ((settings.get().audioOutputRate > 0.0 && settings.get().audioOutputRate != setup.sampleRate) || (settings.get().audioOutputBuffer > 0 && settings.get().audioOutputBuffer != setup.bufferSize)))
    {
        if (settings.get().audioOutputRate > 0.0)
            setup.sampleRate = settings.get().audioOutputRate;
        if (settings.get().audioOutputBuffer > 0)
            setup.bufferSize = settings.get().audioOutputBuffer;
        applyRateAndBuffer = true;
    }
    else
    {
        auto* open = devices->getCurrentAudioDevice();
        if (setup.inputDeviceName == held && setup.outputDeviceName == wantedOutput (*type).name && open != nullptr)
        {
            // Running on another driver than the pinned one: its rate and buffer must not
            // overwrite those kept for the return.
            if (pinnedType.isNotEmpty() && pinnedType != type->getTypeName())
                return switched;

            const auto rate = open->getCurrentSampleRate();
            const auto buffer = open->getCurrentBufferSizeSamples();
            if ((rate != settings.get().audioOutputRate || buffer != settings.get().audioOutputBuffer))
            {
                settings.edit().audioOutputRate = rate;
                settings.edit().audioOutputBuffer = buffer;
                save();
            }
            return switched;
        }
    }

    const bool noDevice = devices->getCurrentAudioDevice() == nullptr;
    // Leaves before the scan below, so an output that was given up on does not cost a device scan
    // on each pass.
    if (noDevice && outputOpenAttempts >= kMaxOpenAttempts && wantedOutput (*type).name == lastWantedOutput)
        return switched; // given up until something changes

    type->scanForDevices();
    // The scan may have changed the list, so the target is worked out again and can differ from
    // the cached one.
    const auto wanted = wantedOutput (*type);
    if (wanted.name.isEmpty())
        return switched;

    if (! applyRateAndBuffer && setup.inputDeviceName == held && setup.outputDeviceName == wanted.name && ! noDevice)
        return switched;

    // A different target gets its own five attempts.
    if (wanted.name != lastWantedOutput)
    {
        lastWantedOutput = wanted.name;
        outputOpenAttempts = 0;
    }
    if (noDevice)
    {
        // Reached when the cached list named another output but the fresh scan leads back to the
        // one already given up on.
        if (outputOpenAttempts >= kMaxOpenAttempts)
            return switched;
        ++outputOpenAttempts;
    }

    const auto from = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : juce::String ("(none)");
    setup.outputDeviceName = wanted.name;
    // An unchanged input keeps its channels. A new one gets its first two (bits 0 and 1), and with
    // none held the channels are cleared.
    if (setup.inputDeviceName != held || held.isEmpty())
    {
        setup.inputDeviceName = held;
        setup.inputChannels.clear();
        if (held.isNotEmpty())
            setup.inputChannels.setRange (0, 2, true);
    }
    // With the default flag on, JUCE would replace the input channels set above with its own
    // choice.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;
    const auto error = devices->setAudioDeviceSetup (setup, true);

    write ("Audio output: " + from + " -> " + wanted.name + " (" + (wanted.name == pin ? "pinned" : "system default")
           + ", di=" + juce::String (wanted.defaultIndex) + ", " + juce::String (wanted.count) + " outputs)");
    if (error.isNotEmpty())
        write ("Audio output: FAILED to open \"" + wanted.name + "\": " + error);

    return true;
}

void AudioOutputPin::chooseOutput (juce::AudioDeviceManager* devices, const juce::String& name)
{
    settings.edit().audioOutputDevicePin = name;
    // Without a scanned driver list the stored driver type stays as it was.
    if (devices != nullptr && ! devices->getAvailableDeviceTypes().isEmpty())
        settings.edit().audioOutputDeviceType = devices->getCurrentAudioDeviceType();
    save();
    outputOpenAttempts = 0;
    reconcile (devices);
}

bool AudioOutputPin::chooseDriver (juce::AudioDeviceManager* devices, const juce::String& typeName)
{
    if (devices == nullptr)
        return false;

    auto* type = typeNamed (*devices, typeName);
    if (type == nullptr)
        return false;

    // Checked against the new driver before the switch; a pin that it also lists survives the
    // change.
    if (settings.get().audioOutputDevicePin.isNotEmpty() && ! lists (*type, settings.get().audioOutputDevicePin))
        settings.edit().audioOutputDevicePin = {};

    settings.edit().audioOutputDeviceType = typeName;
    save();
    outputOpenAttempts = 0;
    driverSwitchAttempts = 0;

    write ("Audio output: driver -> " + typeName + " (chosen)");
    // Switching here means reconcile normally finds the pinned driver current and does not count a
    // switch of its own. The previous driver's rate and buffer are then not forced on the new one,
    // whose own values get stored once its device matches.
    devices->setCurrentAudioDeviceType (typeName, true);
    reconcile (devices);
    return true;
}
