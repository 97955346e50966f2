#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The JACK driver, in place of JUCE's own. A device name is a JACK client's name ("system" for
    the sound card): its capture ports are the inputs, its playback ports the outputs, and the
    device's own client, kClientName, holds in_N and out_N ports wired to them.

    libjack cancels a client's threads (asynchronously) when the client deactivates or closes,
    and when a client opens after the server died it closes every client the dead server left.
    JUCE's device runs its callback, the device manager's and ours under locks on those threads,
    and so could leave a lock held for good. Here libjack's threads touch only atomics: the
    process thread runs the callback only between two closes, and a close waits for the process
    thread to leave the callback before the client deactivates.

    A device is opened, started, stopped and closed by one thread at a time: the message thread,
    or a worker opening it while the message thread waits for that. Its timer works on the message
    thread (a server's loss, changed connections, a changed period) and skips a tick rather than
    wait for such a call; a loss is settled there, so the callback is told it stopped on the
    message thread, and so are the type's listeners told of changed channels.

    A device whose server went away says it is neither open nor playing from the first call on
    the message thread after (or its next timer tick), and never touches its client again. Such
    a client stays libjack's until it closes the client itself, and the server may have started
    a last cycle before it died: libjack's callbacks reach only a link that outlives the device.

    When the server changes its period or rate, the callback is restarted (on the message
    thread) to prepare for them; until then it gets no block larger than it prepared for.
*/
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    /** The client the application's ports live in, as a patchbay shows it. */
    static constexpr const char* kClientName = "Tonarium";

    JackDeviceType();
    ~JackDeviceType() override;

    /** Opens a client for a moment to list the server's clients; a server that does not answer
        lists none. [[ message_thread ]] */
    void scanForDevices() override;

    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
