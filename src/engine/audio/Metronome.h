#pragma once

#include "engine/midifile/MeterSegment.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The click track: the user's metronome settings, a beat clock the audio callback advances once
    per block, the beat, bar, tempo and meter the interface shows, and one click voice.

    The clock follows, in this order of preference, the host's transport (when hosted and
    playing), the MIDI file that is playing (when the metronome follows the file) or its own tempo.
    Only the own clock makes subdivision clicks and answers a reset.

    Threads: the message thread writes `controls()` (the settings and the reset request); the
    audio thread owns the clock and the voice and writes `published()`. Every shared value is
    atomic.
*/
class Metronome
{
public:
    /** What kind of click starts: the downbeat is accented only while accent is on. */
    enum class ClickKind
    {
        downbeat,
        beat,
        subdivision
    };

    /** Where the tempo in use comes from (published as tempoSource). */
    enum class TempoSource
    {
        own = 0,
        host = 1,
        file = 2
    };

    /** The MIDI file player's state at the start of a block, as the clock needs it. */
    struct FileClock
    {
        bool followFile = false; // the processor's playerSyncMetronomeTempo setting
        bool playing = false;
        double blockStartPosition = 0.0; // file seconds; negative during a count-in
        double tempoScale = 1.0;         // file seconds per real second
        int changeCount = 0;             // grows on every load, eject, seek, end and loop
        double fileBpm = 0.0;            // the tempo the file declares, 0 when none
        const MeterSegment* meterSegs = nullptr;
        int numMeterSegs = 0;
        bool ended = false; // stopped at the end of a file that does not loop: the count stands there
    };

    static constexpr int kNumVoices = 4;
    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 400.0;

    Metronome();

    /** Restarts the clock at a new rate and silences the click. [[ message_thread ]], audio stopped. */
    void prepare (double newSampleRate);

    /** One block of the clock: clears clickBuffer, follows the chosen tempo source over
        numSamples and renders the clicks into it. hostPlayHead is null in the standalone
        application. [[ audio_thread ]] */
    void advance (juce::AudioBuffer<float>& clickBuffer, int numSamples, juce::AudioPlayHead* hostPlayHead, const FileClock& file);

    /** Starts a click at a sample offset of the current block, replacing the one sounding. */
    void triggerClick (int offset, ClickKind kind);

    /** Adds the sounding click into every channel for the first numSamples samples, continuing
        a click that began in an earlier block. */
    void renderClick (juce::AudioBuffer<float>& buffer, int numSamples);

    /** What the message thread writes: the user's settings, saved with the session, and one
        request. */
    struct Controls
    {
        std::atomic<bool> running { false };
        std::atomic<double> bpm { 120.0 };
        std::atomic<int> numerator { 4 };   // below 1 counts as 1
        std::atomic<int> denominator { 4 }; // below 1 counts as 1
        std::atomic<int> subdivision { 1 }; // clicks per beat; below 1 counts as 1
        std::atomic<int> sound { 0 };       // row of the voice table (clamped 0..3); 1 triangle, 2 noise, else sine
        std::atomic<float> volume { 0.7f };
        std::atomic<bool> accent { true };
        std::atomic<bool> audible { true };    // clicks go to the device output
        std::atomic<bool> inCapture { false }; // clicks go into recordings and the analysis tap
        std::atomic<bool> hostSync { true };

        /** One-shot: restart the own clock at bar 0, beat 0 with an immediate downbeat. Taken by
            exchange at the start of the next block. */
        std::atomic<bool> resetRequest { false };
    };

    /** What the interface reads, written by the audio thread; readers accept a value one block
        old. */
    struct Published
    {
        std::atomic<int> currentBeat { 0 };
        std::atomic<int> currentBar { 0 };
        std::atomic<float> beatFraction { 0.0f };
        std::atomic<double> shownBpm { 120.0 };
        std::atomic<bool> tempoLocked { false };
        std::atomic<int> shownNumerator { 4 };
        std::atomic<int> shownDenominator { 4 };
        std::atomic<int> tempoSource { (int) TempoSource::own };
        std::atomic<int> tickCount { 0 };
    };

    /** Tap tempo's running measure. Every bar that offers Tap reads and writes the same one, so
        taps alternating between two bars measure one tempo. [[ message_thread ]] */
    struct TapState
    {
        double lastTapMs = 0.0; // millisecond counter at the last tap; 0: none yet
        double tapIntervalSum = 0.0;
        int tapCount = 0;
    };

    /** [[ any_thread ]] */
    Controls& controls() noexcept { return control; }
    const Controls& controls() const noexcept { return control; }
    const Published& published() const noexcept { return shown; }

    /** [[ message_thread ]] */
    TapState& tapState() noexcept { return tap; }

private:
    struct Settings
    {
        int numerator, denominator, subdivision;
        bool running, accent;
    };

    void followHost (const juce::AudioPlayHead::PositionInfo& position, const Settings& settings, juce::AudioBuffer<float>& clickBuffer, int numSamples);
    /** The file's bar and beat at its block start; a file that has ended (`moving` false) shows
        its last position and sounds no new click. */
    void followFile (const FileClock& file, const Settings& settings, juce::AudioBuffer<float>& clickBuffer, int numSamples, bool moving = true);
    void handOver (double beatPhase, double beatBpm, int beatDenominator);
    void runOwnClock (const Settings& settings, bool resetTaken, juce::AudioBuffer<float>& clickBuffer, int numSamples);
    void startClick (int offset, ClickKind kind);
    void startClickIn (juce::AudioBuffer<float>& clickBuffer, int offset, ClickKind kind);
    void silenceClick();
    void restartClock();

    Controls control;
    Published shown;
    TapState tap;

    // The clock and the voice: audio thread only (and prepare, with audio stopped).
    double sampleRate = 44100.0;
    double samplesPerBeat = 22050.0;
    double samplesIntoBeat = 0.0;
    int clockBeat = 0;
    int clockBar = 0;
    double samplesIntoSubdivision = 0.0;
    int subdivisionIndex = 0;
    double lastBpm = 120.0;
    int lastDenominator = 4;
    int lastChangeCount = 0;

    int clickRemaining = 0; // samples left of the sounding click, 0 when silent
    int clickLength = 0;
    int clickOffset = 0;     // sample of the current block at which the click starts
    double clickPhase = 0.0; // radians, not wrapped
    double clickFrequency = 1000.0;
    float clickAmplitude = 0.4f;
    int clickSound = 0;
    juce::Random noise;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Metronome)
};
