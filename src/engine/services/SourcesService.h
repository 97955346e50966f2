#pragma once

#include "engine/audio/PermissionRequest.h"
#include "engine/audio/ServerRejoin.h"
#include "engine/audio/SourceFaultLog.h"

#include <juce_core/juce_core.h>

class AudioPluginAudioProcessor;
class SilentMidiInputControl;

/** The audio sources the window switches and levels: the source mixer's slots, the audio input
    and the desktop audio, and the permissions they ask for. Handed out by the processor, which
    outlives it. [[ message_thread ]]
*/
class SourcesService
{
public:
    /** Hands the audio input the server rejoin, whose judgement of the JACK server it shares. */
    explicit SourcesService (AudioPluginAudioProcessor& owner);
    ~SourcesService();

    /** Whether a slot (as base/SourceSlots.h numbers them) reaches the mix. */
    bool slotEnabled (int slot) const;

    /** A slot's linear gain, and its record tracks (bit k: track T(k+1)). */
    float slotGain (int slot) const;
    juce::uint32 slotTrackMask (int slot) const;

    /** Sets a slot's gain, limited to 0 .. kMaxSlotGain; a value that is no number changes
        nothing. The audio callback takes it at its next block. */
    void setSlotGain (int slot, float gain);
    static constexpr float kMaxSlotGain = 1.5f;

    /** Stores a slot's record tracks (bits 0 to 3 kept); true when they changed. The caller
        rebuilds the record tracks. */
    bool setSlotTrackMask (int slot, juce::uint32 mask);

    /** Whether the application's own sound reaches the mix (slot 0; the other sources are
        switched with their own calls, which start and stop them). */
    void setAppSoundEnabled (bool on);

    /** How a capture slot's ring has fared, for the log. [[ any_thread ]] */
    struct CaptureHealth
    {
        int underruns = 0;
        int pushDrops = 0;
        int overruns = 0;
        int cushion = 0; // frames the consumer aims to keep
        int fill = 0;
        double drift = 0.0; // the consumer's smoothed rate correction
    };
    CaptureHealth captureHealth (int slot) const;

    /** Logs why a capture source fell silent, and when it sounds again; call every frame. */
    void logSourceFaults() { faultLog.check (mixer()); }

    /** Once after the audio input fell back from a missing saved device: what to tell the user.
        Empty otherwise. */
    juce::String takeInputNotice();

    /** Switches the audio input on the saved device and mono choice. */
    void setInputEnabled (bool on);

    /** Whether the audio input's own device is open and feeding its slot. */
    bool inputRunning() const;
    /** The input device the audio input holds in the application's own device; empty when none. */
    juce::String heldInput() const;

    /** One frame of the JACK server watch (see ServerRejoin) on the shell's device manager (null
        outside the standalone build). True while the server is away: nothing else should reopen
        or reconcile the device meanwhile. */
    bool watchAudioServer (juce::AudioDeviceManager* devices) { return serverRejoin.check (devices); }

    /** Whether the JACK server the device played through is away now. */
    bool audioServerLost() const noexcept { return serverRejoin.isLost(); }

    /** Saves the audio input's device (empty: the system default); a running input moves to it
        at once. The output device is not touched. */
    void setInputDevice (const juce::String& name);

    /** Switches the desktop audio. */
    void setDesktopEnabled (bool on);

    /** Whether the desktop audio can be offered at all (the standalone application, on a
        platform with a capture); a start may still fail, which `desktopFailed` then says. */
    bool desktopAvailable() const;
    bool desktopFailed() const;

    /** Pushes only the first input channel when on; kept in the settings as well. */
    void setInputMono (bool mono);

    /** Opens and closes the MIDI inputs kept open to be seen, never routed to the instrument. */
    SilentMidiInputControl& silentMidiInputs() noexcept;

    /** A permission a source asked for since the last call, with its cause, or none. */
    PermissionRequest::Taken takePermissionRequest();

    /** The rate the device was last prepared at (44.1 kHz before). */
    double preparedSampleRate() const noexcept;

private:
    const SourceMixer& mixer() const;

    AudioPluginAudioProcessor& processor;
    ServerRejoin serverRejoin;
    SourceFaultLog faultLog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcesService)
};
