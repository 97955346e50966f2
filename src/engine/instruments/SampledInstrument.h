#pragma once

#include "engine/instruments/InstrumentCatalogue.h"
#include "sfz/Sfizz.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The built-in instrument packs, played by our SFZ engine.

    Loads one pack at a time on a thread of its own, so that neither the message thread nor the
    audio thread waits for the disk, and reports each finished load on the message thread. Every
    request carries a generation number: a newer request (or unload, or destruction) supersedes an
    older one, whose job then stops between two samples, changes no flag and posts nothing.

    The audio callback renders the pack only while it is loaded, it gets the lock at once and the
    block fits renderBuffer; otherwise the built-in synth stands in for that block.
*/
class SampledInstrument
{
    /** Serialises the request flags of the message thread with the result of a job, so that a
        job's result never lands on top of a newer request. Never taken by the audio thread. */
    juce::CriticalSection requestLock;

    /** The generation of the load inside the engine; the engine's cancel check compares it. */
    std::atomic<int> engineLoadGeneration { 0 };

public:
    SampledInstrument();

    /** Cancels a running load and waits for the pool (a load stops between two samples). */
    ~SampledInstrument();

    /** Called on the message thread when a load finishes and is still the current request. */
    std::function<void (const juce::String& id, bool ok)> onLoaded;

    /** Starts loading a pack and returns at once. [[ message_thread ]] */
    void loadPack (const juce::String& id, const juce::File& sfzFile);

    /** No pack is playable from now on; a running load is abandoned. [[ message_thread ]] */
    void unload();

    /** Makes the instrument follow the user's choice: unloads for the synth, an unknown id or a
        pack that is not installed; loads the chosen pack unless it is already loaded or loading.
        The processor's applyInternalInstrument calls this with InstrumentCatalogue::available().
        [[ message_thread ]] */
    void follow (const juce::String& chosenId, const std::vector<InternalInstrument>& instruments);

    /** The processor's prepare step: stores the rate and the longest block, then applies them at
        once unless a load holds the lock, in which case the load applies them when it is done.
        [[ message_thread ]] */
    void prepare (double newSampleRate, int maxBlockSize);

    /** Gives the engine the current rate and block size and sizes renderBuffer. The caller holds
        lock: the load job, or the processor's prepare step when its try-lock succeeds. */
    void applyEngineSetupLocked();

    enum class Rendered
    {
        sampler,      ///< renderBuffer holds this block of the pack, reverb applied
        synthStandsIn ///< not loaded, busy loading or the block is too long: nothing was sent
    };

    /** Plays the block's MIDI on the engine and renders numFrames into renderBuffer, if the pack
        is loaded and the lock is free; a silent block after the tail leaves renderBuffer marked
        clear. Never waits, allocates nothing. [[ audio_thread ]] */
    [[nodiscard]] Rendered renderBlock (const juce::MidiBuffer& midi, int numFrames) noexcept;

    // Shared with the processor's prepare step and audio callback.
    std::unique_ptr<sfz::Sfizz> engine;
    juce::CriticalSection lock;          ///< held while the engine is set up or loads
    std::atomic<bool> loaded { false };  ///< a pack is loaded and playable
    std::atomic<bool> loading { false }; ///< a load is queued or running
    std::atomic<int> generation { 0 };
    juce::String currentId;                     ///< the pack loaded or loading; message thread only
    std::atomic<double> sampleRate { 48000.0 }; ///< written by the processor's prepare step
    std::atomic<int> blockSize { 1024 };        ///< likewise: the longest block the engine renders
    juce::AudioBuffer<float> renderBuffer;      ///< two channels, at least blockSize frames once set up
    juce::Reverb reverb;
    float reverbWet = 0.15f;
    float appliedReverbWet = -1.0f; ///< -1: the next block gives the reverb its parameters
    /** Silent blocks whose reverb output stays below this (-100 dB) end the tail. */
    static constexpr float kTailFloor = 1.0e-5f;
    bool reverbResting = false; ///< no voice and the tail died away: the reverb is skipped

    /** Whether a load is queued or running on the loader's thread. [[ any_thread ]] */
    bool loaderBusy() const;

    static constexpr int kNumVoices = 128;
    static constexpr int kJobWaitMs = 5000;

    /** The fade of all sound off (controller 120), in seconds. */
    static constexpr double kSilenceSeconds = 0.002;

private:
    class Loader;

    /** Runs the newest request's load, one at a time, on a thread that sleeps while none is
        asked for. Declared after everything a load touches, so that it stops before any of that goes. */
    std::unique_ptr<Loader> loader;

    /** Where an all sound off fades: from its controller to fadeEnd (exclusive), where the
        voices and the reverb's tail end; from is -1 when the events searched have none. A block
        has one per note that follows a controller: the next starts its search at `resume`, the
        note that ended this one. */
    struct Silence
    {
        int from = -1;
        int fadeEnd = -1;
        juce::MidiBufferIterator resume {};
    };

    static constexpr int kAllSoundOff = 120;

    /** The first silence among the block's events from `start` on. */
    Silence findSilence (const juce::MidiBuffer& midi, juce::MidiBufferIterator start, int numFrames) const noexcept;
    void fadeOut (const Silence& silence) noexcept;

    bool silencePending = false; // the last block's fade reached its end: end the voices at the next one's start

    /** A request's load, on the loader's thread: nothing when a newer request superseded it. */
    void runLoad (const juce::WeakReference<SampledInstrument>& self, int jobGeneration, const juce::String& id, const juce::String& sfzPath);
    void finishLoad (int jobGeneration, const juce::String& id, bool ok, const juce::WeakReference<SampledInstrument>& self);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampledInstrument)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampledInstrument)
};
