#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

class WidgetMidiInput;

/** Serves every widget's own hardware input from one place: opens each device at most once,
    however many widgets chose it, fans its events out to exactly those widgets, and rescans the
    device list every 1000 ms (only while some widget follows a device) to close devices that
    vanished and open wanted ones that appeared.

    The fan-out runs on the platform MIDI thread without allocating or locking: each device holds
    an immutable list of its widgets' inputs that the message thread replaces, then waits for the
    callbacks already running to finish before freeing the old one.

    Every call is [[ message_thread ]]; the hub outlives every input bound to it.
*/
class WidgetMidiHub final : private juce::Timer
{
public:
    static constexpr int kRescanIntervalMs = 1000;

    explicit WidgetMidiHub (MidiPorts& portsToUse);

    /** Every input must have left first. */
    ~WidgetMidiHub() override;

    /** The input wants the device its `desiredId` (else `desiredName`) names: it is opened, or
        joined when another widget has it open already, now if offered, else by a later rescan. */
    void follow (WidgetMidiInput& input);

    /** The input no longer wants a device; it stays connected until `disconnect`. */
    void unfollow (WidgetMidiInput& input);

    /** Takes the input off its device; the device closes when no other input uses it. On return
        no callback delivers to the input any more. */
    void disconnect (WidgetMidiInput& input);

    /** Closes the inputs whose device vanished from the list (the device is stopped and released
        when nobody else uses it) and connects every following input that is not connected. */
    void rescan();

    /** The hub of the platform's devices, for the whole program. */
    static WidgetMidiHub& system();

private:
    class Connection;

    void timerCallback() override { rescan(); }
    void connect (WidgetMidiInput& input, const juce::Array<juce::MidiDeviceInfo>& available);
    Connection* find (const juce::String& identifier) const;

    MidiPorts& ports;
    std::vector<WidgetMidiInput*> followers;
    std::vector<std::unique_ptr<Connection>> connections;

    // The system hub lives until static destruction, after JUCE's leak counters are gone.
    JUCE_DECLARE_NON_COPYABLE (WidgetMidiHub)
};
