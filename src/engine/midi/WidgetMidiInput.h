#pragma once

#include "engine/midi/WidgetMidiHub.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class MidiTrack;

/** A widget's own MIDI source: a hardware input chosen by device, reached through the shared
    `WidgetMidiHub`, or a bound `MidiTrack`. It keeps the velocities and wheels it receives and
    publishes a change counter so the widget's frame step copies the notes without a lock:
    compare `generation` with the value seen last, copy the 128 velocities only when it differs.
*/
class WidgetMidiInput final
{
public:
    explicit WidgetMidiInput (WidgetMidiHub& hubToUse = WidgetMidiHub::system());

    /** Leaves the hub; once it returns no callback runs into this input. [[ message_thread ]] */
    ~WidgetMidiInput();

    /** Records notes and wheels; channels are merged. Allocates nothing and takes no lock.
        [[ platform MIDI thread ]] */
    void receive (const juce::MidiMessage& message);

    /** Binds a new source: closes the current one, then binds the `MidiTrack` whose whole id is
        `id` when it begins "track:" (none when no track has that id), or asks the hub for the
        device `id` names, opened now when offered and by the hub's rescan once it appears; an
        empty id leaves the widget on the main input. [[ message_thread ]] */
    void setSource (const juce::String& id, const juce::String& name);

    /** Leaves the device, unbinds the track, clears notes and wheels and increases `generation`.
        A device still wanted is connected again by the hub's next rescan. [[ message_thread ]] */
    void close();

    /** The stream the widget follows instead of a device, or null; set by the widget when its
        source id begins "track:" (the track lives for the whole program). */
    MidiTrack* track = nullptr;

    /** Identifier of the wanted device, or a whole track id; empty means the main input. */
    juce::String desiredId;

    /** Name remembered with the identifier, used when the identifier is no longer offered. */
    juce::String desiredName;

    /** Identifier of the device it is connected to, and whether it is; kept by the hub. */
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
    WidgetMidiHub& hub;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidgetMidiInput)
};
