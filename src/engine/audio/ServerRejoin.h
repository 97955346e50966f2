#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

/** Rejoins a JACK server that went away and came back. The frame loop hands it the shell's device
    manager every frame: when the device it played through on JACK stops (the server quit or was
    killed), it says so once in the log and asks, every 2 s on a thread of its own, whether a server
    answers again; once one does, the next frame reopens the device as it was (output and any
    input it held) and the log says so. Meanwhile the device manager has no running device, so the
    MIDI pump keeps the keys lit.

    It owns the judgement that the server is away: whoever else must know (the audio input, which
    may scan no JACK device meanwhile) asks serverAway, so no two parts ever disagree about it.
    [[ message_thread ]], except the probe.
*/
class ServerRejoin
{
public:
    static constexpr int kRetryMs = 2000;

    /** Whether a server answers now; called on the rejoin's own thread. */
    using Probe = std::function<bool()>;

    /** Without a probe, libjack is asked. */
    explicit ServerRejoin (Probe probe = {});
    ~ServerRejoin();

    /** One frame. Returns true while the device is lost, when nothing else should reopen or
        reconcile it. */
    bool check (juce::AudioDeviceManager* manager);

    /** Brings the judgement up to date with the device manager, as a frame does but reopening
        nothing, and returns it: true while the server the device played through is away. */
    bool serverAway (juce::AudioDeviceManager* manager);

    bool isLost() const noexcept { return lost; }

    std::function<void (const juce::String&)> log;

private:
    class Watch;

    void write (const juce::String& line) const;
    bool rejoin (juce::AudioDeviceManager& manager);

    Probe probe;
    std::unique_ptr<Watch> watch;
    juce::AudioDeviceManager::AudioDeviceSetup lastRunningSetup;
    bool ranOnJack = false;
    bool lost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerRejoin)
};
