#pragma once

#include "engine/midi/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The MIDI inputs the user marked silent: their notes are shown (they take part in the note
    state and light the keyboards) but never reach the instrument. The processor owns one; the
    main window opens and closes its inputs, the audio callback drains its collector once per
    block.
*/
class SilentMidiInputs final : public juce::MidiInputCallback
{
public:
    static constexpr double kIdleSampleRate = 44100.0;
    static constexpr size_t kQueueBytes = 8192;

    SilentMidiInputs();

    /** Stops every input first, so no callback runs into a closed one, then closes them. */
    ~SilentMidiInputs() override;

    /** Opens every available input for which `isSilent` is true and that is not open yet, with
        this object as its callback, and starts it; stops and closes the open ones that are no
        longer silent or no longer present. The caller decides how a device matches its saved
        list (by identifier, or by name when the identifier changed). [[ message_thread ]] */
    void syncInputs (MidiPorts& ports, const std::function<bool (const juce::MidiDeviceInfo&)>& isSilent);

    /** True when an input with this identifier is open. [[ message_thread ]] */
    bool isOpen (const juce::String& identifier) const;

    /** Queues the message while `enabled`, else drops it. [[ platform MIDI thread ]] */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Resets the collector to the device rate (pending messages dropped) and enables it.
        [[ message_thread ]], while the audio callback is not running. */
    void prepare (double sampleRate);

    /** Disables the collector and resets it to 44100 Hz. [[ message_thread ]] */
    void release();

    /** Clears `destination`, then, when `numSamples` > 0 and the collector is enabled, moves the
        queued messages into it, spread over the block. [[ audio_thread ]] */
    void removeNextBlock (juce::MidiBuffer& destination, int numSamples);

    /** Copies `midi` into `instrumentMidi` without the silent events: each event equal (same
        position, size and bytes) to the next unmatched event of `silentMidi` is skipped. Both
        buffers are walked once, in order. [[ audio_thread ]] */
    static void removeSilentEvents (const juce::MidiBuffer& midi, const juce::MidiBuffer& silentMidi, juce::MidiBuffer& instrumentMidi);

    std::vector<std::unique_ptr<MidiInputPort>> inputs;
    juce::MidiMessageCollector collector;
    std::atomic<bool> enabled { false };

private:
    void closeInputAt (size_t index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentMidiInputs)
};
