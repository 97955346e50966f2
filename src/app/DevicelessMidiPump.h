#pragma once

#include "engine/midi/MidiArrivalQueue.h"
#include "engine/midi/MidiCatchUp.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** Keeps the music state alive without an audio device. The processor reads its MIDI only in
    the audio callback, so with no device the keys would not light and no chord would be named.
    While no device runs, a timer takes the MIDI the inputs played (from the shell's queue, or
    what the player collected) and runs it through the processor in silent blocks, under the processor's callback lock, as the device would. When a
    device runs again the timer leaves the player to it, and the pump wakes when the device
    manager reports a change (a device stopped, closed or replaced), looking only seldom by
    itself, so an idle application does not wake for it.
    [[ message_thread ]]
*/
class DevicelessMidiPump final : private juce::Timer,
                                 private juce::ChangeListener
{
public:
    static constexpr int kIntervalMs = 10;
    /** While a device runs: how late the pump may notice a device that stopped without the
        manager reporting it. */
    static constexpr int kDeviceWatchMs = 1000;
    /** The rate of pumped blocks when no device ever ran; after one, its rate, so that a take
        that outlives its device goes on at the take's rate. */
    static constexpr double kSampleRate = 48000.0;

    /** The manager, the player and the queue must outlive the pump. With a queue the pumped
        blocks take what the MIDI inputs played from it, else from the player's collector. */
    DevicelessMidiPump (juce::AudioDeviceManager& devices, juce::AudioProcessorPlayer& player, MidiArrivalQueue* arrivals = nullptr);
    ~DevicelessMidiPump() override;

    /** Pumps at once when no device runs, then every kIntervalMs; watches every kDeviceWatchMs
        while a device runs. */
    void start() { step(); }

    /** One tick of the timer: pumps once and sets the timer's pace to match. */
    void step();

    /** The timer's period now (0 before start). */
    int periodMs() const noexcept { return getTimerInterval(); }

    /** One step: when no device runs, the collected MIDI through the processor in one block.
        Returns whether it ran a block. */
    bool pumpOnce();

    /** Whether the last step found no device running. */
    bool pumping() const noexcept { return preparedHere; }

    /** The samples of one pumped block: one interval's at the rate pumped. */
    int blockSize() const noexcept { return pumpedBlock; }

private:
    void timerCallback() override { step(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { step(); }

    juce::AudioDeviceManager& devices;
    juce::AudioProcessorPlayer& player;
    MidiArrivalQueue* const arrivals;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    MidiCatchUp midiCatchUp;
    bool preparedHere = false; // the processor was prepared for pumped blocks and no device took over
    int pumpedBlock = 0;
    double pumpedRate = kSampleRate;
    double lastDeviceRate = 0.0; // of the device seen running last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevicelessMidiPump)
};
