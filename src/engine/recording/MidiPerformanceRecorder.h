#pragma once

#include "engine/recording/MidiTakeResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <vector>

/** MIDI takes: the notes and controllers that reach the instrument, saved as a standard MIDI file
    (format 1, 480 ticks per quarter note) with the take's tempo and meter.

    The audio thread pushes events into a preallocated single-producer, single-consumer ring; a
    4 ms timer drains them into a sequence timed in beats; finishTake writes the file.
*/
class MidiPerformanceRecorder final : private juce::HighResolutionTimer
{
public:
    struct Event
    {
        juce::int64 sampleTime = 0; // samples since the take started
        juce::uint8 data[3] {};
        juce::uint8 size = 0; // valid bytes, 1 to 3
    };

    /** Tempo and meter a take is stamped with, and the rate of its time stamps. */
    struct TakeSettings
    {
        double bpm = 120.0;
        int numerator = 4;
        int denominator = 4;
        double sampleRate = 48000.0;
        juce::File saveFolder; // empty keeps the current folder
    };

    static constexpr int kCapacity = 16384;
    static constexpr int kTicksPerQuarterNote = 480;
    static constexpr int kDrainIntervalMs = 4;

    MidiPerformanceRecorder();
    ~MidiPerformanceRecorder() override;

    /** [[ message_thread ]] Starts a take; does nothing but update the folder while one runs.
        The caller resets its take clock to 0 at the same moment. A tempo at or below 0 becomes
        120, a meter part below 1 becomes 4 and a rate at or below 0 becomes 48000. */
    void startTake (const TakeSettings& settings);

    using TakeResult = MidiTakeResult;

    /** [[ message_thread ]] Ends the take and writes its file. */
    TakeResult finishTake();

    /** [[ audio_thread ]] Queues one message of 1 to 3 bytes; false when it was dropped (not
        recording, wrong size, or fewer than 2 free ring entries). Allocates nothing. */
    bool push (juce::int64 sampleTime, const juce::uint8* bytes, int numBytes) noexcept;

    bool isRecording() const noexcept { return recording.load (std::memory_order_relaxed); }

    /** Moves what the audio thread queued into the take's sequence. [[ timer or message thread ]] */
    void drainRing();

    juce::File getFolder() const;

    /** The clock that names files; tests replace it. */
    std::function<juce::Time()> now = []
    { return juce::Time::getCurrentTime(); };

private:
    void hiResTimerCallback() override { drainRing(); }

    std::vector<Event> ring;
    const int capacity = kCapacity;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<bool> recording { false };
    double bpm = 120.0;
    double sampleRate = 48000.0;
    int numerator = 4;
    int denominator = 4;
    juce::MidiMessageSequence sequence;
    juce::File folder;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPerformanceRecorder)
};
