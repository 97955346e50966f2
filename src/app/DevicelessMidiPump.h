#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** Keeps the music state alive without an audio device. The processor reads its MIDI only in
    the audio callback, so with no device the keys would not light and no chord would be named.
    While no device runs, a timer takes the MIDI the player collected and runs it through the
    processor in silent blocks, under the processor's callback lock, as the device would. When a
    device runs again the timer leaves the player to it. [[ message_thread ]]
*/
class DevicelessMidiPump final : private juce::Timer
{
public:
    static constexpr int kIntervalMs = 10;
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 480; // one interval's samples

    /** The manager and the player must outlive the pump. */
    DevicelessMidiPump (juce::AudioDeviceManager& devices, juce::AudioProcessorPlayer& player);
    ~DevicelessMidiPump() override;

    /** Pumps at once when no device runs, then every kIntervalMs. */
    void start();

    /** One step: when no device runs, the collected MIDI through the processor in one block.
        Returns whether it ran a block. */
    bool pumpOnce();

    /** Whether the last step found no device running. */
    bool pumping() const noexcept { return preparedHere; }

private:
    void timerCallback() override { pumpOnce(); }

    juce::AudioDeviceManager& devices;
    juce::AudioProcessorPlayer& player;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool preparedHere = false; // the processor was prepared for pumped blocks and no device took over

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicelessMidiPump)
};
