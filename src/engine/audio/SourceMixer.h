#pragma once

#include "base/SourceSlots.h"
#include "base/ZeroedFloats.h"
#include "engine/audio/SourceClockEstimate.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Eight audio source slots that other threads feed and the audio callback mixes.

    Slot 0 is the application's own sound (handed over by the audio callback directly, never
    through a ring), slot 1 desktop audio, slot 2 the audio input; slots 3 to 7 are fed by nobody
    and hold no ring. Slots 1 and 2 (SourceSlots::isPushed) are each a single-producer,
    single-consumer stereo ring: one producer thread calls pushSource, the audio thread drains it. Neither side locks or allocates; the producer publishes
    writeIndex after its copies, the consumer readIndex after its reads.

    Who writes what in a pushed slot:
    - message thread: SlotControls; restartRequest; and pushBlock and pushDrops in restartSource,
      which runs only while the slot has no producer.
    - producer: the ring data, writeIndex, pushBlock, pushDrops, sampleRate.
    - audio thread: readIndex and the rest of the read state (interpolators, primed, targetFill,
      blocksSinceAdjust, smoothedFill, drift, the clock estimate, fadeInNext, restartsTaken) and the
      counters and fault it publishes.
    prepare writes all of it, with audio and producers stopped. A restart never writes the audio
    thread's state from the message thread: it asks, and the next read clears it.
*/
class SourceMixer
{
public:
    static constexpr int kNumSources = SourceSlots::kCount;
    static constexpr int kAppSource = SourceSlots::kApp;
    static constexpr int kDesktopSource = SourceSlots::kDesktop;
    static constexpr int kInputSource = SourceSlots::kInput;
    static constexpr int kNumRecordTracks = 4;
    static constexpr int kMinCapacityFrames = 16384;

    /** Rate-conversion state of one channel: a 5-point Lagrange interpolator. */
    struct Interpolator
    {
        static constexpr int kHistory = 5;

        void reset();

        float history[kHistory] {};
        double position = 1.0;
        int historyIndex = 0;
    };

    /** Why a pushed slot is silent although switched on, as its reader judged it. */
    enum class Fault
    {
        none,
        absurdRate,     // the source reports a rate no source has (the figure: that rate, Hz)
        clockOffRate,   // its frames arrive further off its rate than any clock drifts (the figure: ppm)
        stoppedArriving // nothing arrived for a while (the figure: seconds)
    };

    /** What the message thread sets on one slot; the audio thread reads it every block. */
    struct SlotControls
    {
        std::atomic<bool> enabled { false };
        std::atomic<float> gain { 1.0f };
        std::atomic<int> trackMask { 0 }; // bit k: feeds record track T(k+1)
    };

    /** What the message thread may read of one slot: written by its producer (sampleRate,
        pushDrops) and by the audio thread (the rest). */
    struct SlotPublished
    {
        std::atomic<double> sampleRate { 0.0 }; // rate of the pushed audio, 0 until the first push
        std::atomic<int> pushDrops { 0 };       // pushes that offered more than the free space
        std::atomic<int> underruns { 0 };
        std::atomic<int> overruns { 0 };
        std::atomic<int> publishedTarget { 0 };
        std::atomic<int> publishedFill { 0 };
        std::atomic<double> publishedDrift { 0.0 }; // the consumer's estimate of the source clock's drift
        std::atomic<Fault> fault { Fault::none };
        std::atomic<double> faultFigure { 0.0 };
    };

    SourceMixer();

    /** Sizes the pushed slots' rings and the scratch buffers for a rate and largest block and
        empties the rings; enabled, gain, trackMask and the slots' rates stay. [[ message_thread ]],
        with audio and producers stopped. */
    void prepare (double newSampleRate, int newBlockSize);

    /** Ring length for an engine rate: the smallest power of two of at least 16384 frames that
        holds three seconds. */
    [[nodiscard]] static int capacityFor (double engineSampleRate);

    /** Producer: appends frames to slot 1 or 2 (any other has no room for them). A mono producer
        fills both sides alike. Frames that do not fit are the block's last ones; they are dropped
        and the push counts one drop. Returns the number of frames stored. [[ producer thread ]] */
    int pushSource (int sourceIndex, const float* const* channels, int numChannels, int numFrames, double pushedSampleRate);

    /** Empties one slot for a new producer: drops every frame pushed before this call and clears
        the slot's read state and counters, keeping frames pushed after it. The producer's fields
        are cleared here; the rest by the audio thread at the start of its next read of the slot
        (PushedSourceReader::read), so until then fill() still counts the old frames. Waits for
        nothing. [[ message_thread ]], before the slot's producer starts: stopping and starting a
        producer (joining its thread, removing and adding a device callback) orders these writes
        against its pushes. */
    void restartSource (int sourceIndex);

    /** The message thread's part of slot 0..7. [[ message_thread ]] */
    SlotControls& controls (int sourceIndex) noexcept { return sources[(size_t) sourceIndex]; }
    const SlotControls& controls (int sourceIndex) const noexcept { return sources[(size_t) sourceIndex]; }

    /** What the message thread may read of slot 0..7. [[ any_thread ]] */
    const SlotPublished& published (int sourceIndex) const noexcept { return sources[(size_t) sourceIndex]; }

    /** The rate every source is converted to. [[ any_thread ]] once prepared */
    [[nodiscard]] double engineSampleRate() const noexcept { return sampleRate; }

    /** The largest block prepared for, at least 1. */
    [[nodiscard]] int preparedBlockSize() const noexcept { return blockSize; }

private:
    // The consumer side (rings, their read state, the scratch buffers) is the audio thread's alone:
    // only PushedSourceReader, which the mixing stage calls, drains the rings.
    friend class PushedSourceReader;
    friend struct SourceMixerProbe; // tests: drain a slot and look at its consumer state

    /** One slot; who writes which field is listed at the top of this file. */
    struct Source : SlotControls, SlotPublished
    {
        /** Frames waiting to be read, in [0, capacity). */
        [[nodiscard]] int fill() const;

        /** Frames a producer may still write: one frame always stays free. */
        [[nodiscard]] int freeSpace() const;

        /** Consumer: copies up to maxFrames of the oldest frames without consuming them.
            Returns the number copied. [[ audio_thread ]] */
        int peek (float* left, float* right, int maxFrames) const;

        /** Consumer: frees the oldest numFrames frames (at most the fill). [[ audio_thread ]] */
        void consume (int numFrames);

        /** Consumer: carries out a restart the message thread asked for since the last call, if
            any: drops the frames pushed before the request and clears the read state and the
            counters the audio thread publishes. [[ audio_thread ]] */
        void takeUpRestart();

        /** Clears the read state and the counters the audio thread publishes. */
        void clearReadState();

        /** Empties the ring and clears every state and counter; capacity and data stay. Only
            while neither the audio thread nor a producer runs. */
        void restart();

        /** The message thread's restarts: how many it has asked for, and the write position at the
            last request, before which frames are dropped. One word, read whole. */
        struct RestartRequest
        {
            std::uint32_t count = 0;
            std::int32_t cut = 0;
        };

        int capacity = 1; // frames; a power of two once prepared
        std::atomic<int> readIndex { 0 };
        std::atomic<int> writeIndex { 0 };
        ZeroedFloats ringL, ringR;
        Interpolator interpL, interpR;
        bool primed = false;
        int targetFill = 0;
        int blocksSinceAdjust = 0;
        std::atomic<int> pushBlock { 0 }; // largest block a push has offered
        double smoothedFill = 0.0;
        double drift = 0.0;              // the step's correction: the estimated drift and a pull on the cushion
        SourceClockEstimate clock;       // the source clock against the engine's
        bool clockStarted = false;       // the clock has measured since the last restart
        double clockRatio = 0.0;         // the nominal ratio it measures against
        std::int64_t engineFrames = 0;   // asked for since primed
        std::int64_t consumedFrames = 0; // taken from the ring since primed
        std::int64_t arrivedFrames = 0;  // consumedFrames + fill at the last read
        std::int64_t arrivalAt = 0;      // engineFrames when arrivedFrames last grew
        double arrivalSeconds = 0.0;     // the read's time then, where reads come with their times
        int longestGap = 0;              // source frames the engine asked for between two arrivals, lately
        std::int64_t aheadSince = -1;    // engineFrames since the fill stood far past the cushion and last fell, or -1
        int aheadLowest = 0;             // the lowest fill since then
        bool refilling = false;          // ran dry: silent until the grown cushion is there
        bool fadeInNext = false;         // the last read ran short: the next one fades in
        std::atomic<RestartRequest> restartRequest {};
        std::uint32_t restartsTaken = 0; // the requests the audio thread has carried out
    };

    static_assert (std::atomic<Source::RestartRequest>::is_always_lock_free, "the audio thread reads the restart request without a lock");

    double sampleRate = 44100.0;
    int blockSize = 512;
    std::array<Source, kNumSources> sources;
    std::vector<float> inL, inR;   // scratch: frames drained from a ring, blockSize × 8 + 8
    std::vector<float> outL, outR; // scratch: frames after rate conversion, blockSize

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceMixer)
};
