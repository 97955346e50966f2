#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

class MidiTrack;

/** A widget's own MIDI source: a hardware input chosen by device, or a bound `MidiTrack`. It
    keeps the velocities and wheels it receives, reopens the device after it was unplugged, and
    publishes a change counter so the widget's frame step copies the notes without a lock:
    compare `generation` with the value seen last, copy the 128 velocities only when it differs.

    Every widget owns one; its 1000 ms rescan runs from construction on.
*/
class WidgetMidiInput final : public juce::MidiInputCallback,
                              private juce::Timer
{
public:
    static constexpr int kRescanIntervalMs = 1000;

    explicit WidgetMidiInput (MidiPorts& portsToUse = MidiPorts::system());

    /** Stops the rescan and closes the device. [[ message_thread ]] */
    ~WidgetMidiInput() override;

    /** Records notes and wheels; channels are merged. [[ platform MIDI thread ]] */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Every 1000 ms: closes the device when it vanished from the list and, while nothing is
        open, tries to open the wanted one. Does nothing for the main input or a track.
        [[ message_thread ]] */
    void timerCallback() override;

    /** Binds a new source: closes the current one, then binds the `MidiTrack` whose whole id is
        `id` when it begins "track:" (none when no track has that id), or tries to open the
        device now when `id` names one (the rescan keeps trying while it is absent); an empty id
        leaves the widget on the main input. [[ message_thread ]] */
    void setSource (const juce::String& id, const juce::String& name);

    /** Opens the wanted device if it is offered: by identifier, else by the remembered name.
        Callers make sure nothing is open. [[ message_thread ]] */
    void tryOpenDesired();

    /** Stops and destroys the device, unbinds the track, clears notes and wheels and increases
        `generation`. [[ message_thread ]] */
    void close();

    std::unique_ptr<MidiInputPort> device;

    /** The stream the widget follows instead of a device, or null; set by the widget when its
        source id begins "track:" (the track lives for the whole program). */
    MidiTrack* track = nullptr;

    /** Identifier of the wanted device, or a whole track id; empty means the main input. */
    juce::String desiredId;

    /** Name remembered with the identifier, used when the identifier is no longer offered. */
    juce::String desiredName;

    /** Identifier of the open device; empty when none. */
    juce::String openId;

    bool open = false;

    /** Last note-on velocity while the key is down, 0 when up. */
    std::array<std::atomic<juce::uint8>, 128> velocity;

    /** Increased after every change of `velocity` and when the input closes. */
    std::atomic<juce::uint32> generation { 0 };

    /** Pitch bend centred on 0 (-8192..8191) and modulation wheel (0..127). */
    std::atomic<int> bend { 0 };
    std::atomic<int> mod { 0 };

private:
    bool followsDevice() const;

    MidiPorts& ports;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetMidiInput)
};
