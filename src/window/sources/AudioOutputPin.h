#pragma once

#include "engine/settings/Settings.h"
#include "engine/settings/StoredRecord.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Keeps the shell's device manager on the output the user pinned (by name and driver type):
    follows the driver's default output while the pinned one is absent and returns to it when it
    comes back, with bounded retries. Outside the standalone build (no device manager) nothing is
    reconciled and a choice is only stored. [[ message_thread ]]
*/
class AudioOutputPin
{
public:
    explicit AudioOutputPin (StoredRecord<AudioDeviceSettings> settings);

    /** One reconciliation pass; true when it switched the driver type or applied a new setup
        (even one that failed to open). */
    bool reconcile (juce::AudioDeviceManager* devices);

    /** The user pins an output (empty: the system default) and the pass runs. */
    void chooseOutput (juce::AudioDeviceManager* devices, const juce::String& name);

    /** The user chooses a driver type; a pin it does not list is cleared. False, and nothing
        changes, without a device manager or a driver of that name. */
    bool chooseDriver (juce::AudioDeviceManager* devices, const juce::String& typeName);

    /** After a long gap between frames the devices may have changed: retries start afresh. */
    void resetAttempts();

    /** The input device the audio input holds in the application's own device (its JACK client
        carries the input ports too); empty when none. A reconciled setup keeps it. */
    std::function<juce::String()> heldInput;

    std::function<void (const juce::String&)> log;
    std::function<void()> savePrefs;

    static constexpr int kMaxOpenAttempts = 5;
    static constexpr int kMaxDriverSwitches = 3;

    int outputOpenAttempts = 0;
    juce::String lastWantedOutput;
    int driverSwitchAttempts = 0;

private:
    struct Wanted
    {
        juce::String name;
        int defaultIndex = -1; // -1 when the pin was found
        int count = 0;
    };

    Wanted wantedOutput (juce::AudioIODeviceType& type) const;
    static juce::AudioIODeviceType* currentType (juce::AudioDeviceManager& devices);
    static juce::AudioIODeviceType* typeNamed (juce::AudioDeviceManager& devices, const juce::String& name);
    static bool lists (juce::AudioIODeviceType& type, const juce::String& output);
    void write (const juce::String& line) const;
    void save() const;

    StoredRecord<AudioDeviceSettings> settings;
};
