#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** Opens the application's audio device while scanning as few device types as it can. The
    device manager's own start scans every type it knows twice (the JACK client alone opens
    three times before it plays); here the saved type is the only one the manager holds while
    the device opens, so it is scanned once, and the other types join later, scanned once each.
    Without a saved type the types are tried in the manager's own order and the first that lists
    a device wins, as the manager itself would choose. When the chosen device does not run (a
    listed sound server that is not running opens with no channels, or fails), the next types'
    devices are tried, then the chosen type's others, until one runs. [[ message_thread ]]
*/
class ShellDevices
{
public:
    /** Makes every device type this platform offers, in the order the manager would use. */
    using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** The manager must outlive this object. Without a factory, the manager's own types. */
    explicit ShellDevices (juce::AudioDeviceManager& manager, TypeFactory factory = {});

    /** Opens the device saved in savedSetup (the manager's state XML; null on a first start),
        falling back to the default device of the first type that has one, then to any device
        that runs. Returns the error of the last attempt, empty once a device runs. */
    juce::String open (int numInputChannels, int numOutputChannels, const juce::XmlElement* savedSetup);

    /** Adds the device types open() held back, each scanned once, so device lists and settings
        show every type. Does nothing the second time. */
    void addRemainingTypes();

    /** Whether every device type is in the manager. */
    bool allTypesAdded() const noexcept { return heldBack.isEmpty(); }

    /** Whether the manager's device is open and playing. */
    static bool deviceRuns (juce::AudioDeviceManager& manager);

    /** Devices open() tries at most after the chosen one failed: a bound on the start's delay
        where every device fails. */
    static constexpr int kMaxFallbackDevices = 16;

private:
    static bool listsADevice (juce::AudioIODeviceType& type);

    /** After the chosen device failed: the other types' devices (default first), then the failed
        type's other devices, until one runs. */
    juce::String openAnyRunningDevice (juce::String error);

    juce::AudioDeviceManager& devices;
    TypeFactory makeTypes;
    juce::OwnedArray<juce::AudioIODeviceType> heldBack;
    juce::Array<bool> heldBackScanned; // parallel to heldBack: already scanned while choosing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellDevices)
};
