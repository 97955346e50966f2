#pragma once

#include "engine/midi/MidiCatchUp.h"
#include "engine/midi/MidiPorts.h"
#include "engine/midi/SilentMidiInputControl.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The MIDI inputs the user marked silent: their notes are shown (they take part in the note
    state and light the keyboards) but never reach the instrument. The processor owns one and
    prepares, releases and drains it (once per block); the main window only opens and closes its
    inputs, through SilentMidiInputControl.
*/
class SilentMidiInputs final : public SilentMidiInputControl,
                               public juce::MidiInputCallback
{
public:
    static constexpr double kIdleSampleRate = 44100.0;
    static constexpr size_t kQueueBytes = 8192;

    SilentMidiInputs();

    /** Stops every input first, so no callback runs into a closed one, then closes them. */
    ~SilentMidiInputs() override;

    // SilentMidiInputControl; the inputs it opens call this object back. [[ message_thread ]]
    void syncInputs (MidiPorts& ports, const std::function<bool (const juce::MidiDeviceInfo&)>& isSilent) override;
    bool isOpen (const juce::String& identifier) const override;
    juce::StringArray openInputs() const override;
    void closeAll() override;

    /** Queues the message while enabled, else drops it. [[ platform MIDI thread ]] */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** True between prepare and release. [[ any_thread ]] */
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Resets the collector to the device rate (pending messages dropped) and enables it.
        [[ message_thread ]], while the audio callback is not running. */
    void prepare (double sampleRate);

    /** Disables the collector and resets it to 44100 Hz. [[ message_thread ]] */
    void release();

    /** Clears `destination`, then, when `numSamples` > 0 and the collector is enabled, moves the
        queued messages into it, spread over the block; after a long wait for the block, all of
        them at its end (MidiCatchUp). [[ audio_thread ]] */
    void removeNextBlock (juce::MidiBuffer& destination, int numSamples);

    /** Copies `midi` into `instrumentMidi` without the silent events: each event equal (same
        position, size and bytes) to the next unmatched event of `silentMidi` is skipped. Both
        buffers are walked once, in order. [[ audio_thread ]] */
    static void removeSilentEvents (const juce::MidiBuffer& midi, const juce::MidiBuffer& silentMidi, juce::MidiBuffer& instrumentMidi);

private:
    void closeInputAt (size_t index);

    std::vector<std::unique_ptr<MidiInputPort>> inputs;
    juce::MidiMessageCollector collector;
    MidiCatchUp catchUp;
    std::atomic<bool> enabled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentMidiInputs)
};
