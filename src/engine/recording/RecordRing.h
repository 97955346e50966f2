#pragma once

#include "base/ZeroedFloats.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

/** The recent past of the record tracks: a power-of-two multichannel ring that the audio thread
    writes and the clip grabber or a video take reads without a lock.

    Data is channel-major: channel c occupies [c × capacity, (c + 1) × capacity). The writer never
    waits for a reader: a reader a whole ring behind loses the frames the writer laps. So that a
    reader never takes half-overwritten frames for sound, the writer claims each block before it
    overwrites the slots a lap back, and read() checks that claim after copying: the frames it
    copied that the writer had begun to overwrite meanwhile come as silence and count as lost.
    Samples are stored and loaded as relaxed atomics, ordered by the claim's fences.

    prepare() only reserves the storage, as fresh pages that already read as zero (a minute of
    audio is tens of megabytes: zeroing it by hand took a quarter of a second of CPU at start-up);
    a worker thread asks the kernel to map every page, and until it has the ring records nothing,
    so the audio thread never touches a page the kernel has yet to map.
*/
class RecordRing
{
public:
    static constexpr int kMinCapacityFrames = 32768;
    static constexpr double kMinSeconds = 1.0;
    static constexpr double kMaxSeconds = 600.0;

    /** The ring's floats: fresh pages that read as zero; mapAllPages() maps them ahead of use. */
    using Storage = ZeroedFloats;

    /** Whether storage handed to install() has every page mapped already, or the worker maps it. */
    enum class Pages
    {
        mapped,
        toMap
    };

    /** When the worker maps the storage of a prepare(): at once, or only on fillHeldStorage(). */
    enum class Fill
    {
        background,
        held
    };

    explicit RecordRing (Fill fillMode = Fill::background);
    ~RecordRing();

    /** Frames per channel for a length: 32768, or the smallest power of two that holds it. */
    [[nodiscard]] static int capacityFor (double sampleRate, double seconds);

    /** Reallocates for a length (clamped to 1..600 s) and channel count (at least 1) and starts
        empty; the ring records once the worker has filled it. [[ message_thread ]], with audio
        stopped or suspended. */
    void prepare (double newSampleRate, double seconds, int newNumChannels);

    /** Swaps in a buffer of newNumChannels × newCapacity floats; the old buffer comes back in
        newData, to be freed once audio runs again. Pages::toMap leaves the mapping to the worker
        (as prepare() does) and the ring records once it is done. Only while audio is suspended. */
    void install (Storage& newData, int newCapacity, int newNumChannels, double newSampleRate, Pages pages = Pages::mapped);

    /** Starts the ring over at frame 0. Only while audio is suspended. */
    void restartPosition();

    /** Appends min(numFrames, capacity) frames of the first numChannels channels; null channels
        are skipped. Records nothing until the storage is filled. [[ audio_thread ]] */
    void write (const float* const* channels, int channelCount, int numFrames);

    /** Copies frames [firstFrame, firstFrame + numFrames), all written already (below
        totalFrames), into numOut channels: out[c][f × step] for frame f. Channels past the ring's
        are silence. Returns how many frames at the front the writer had overwritten before or
        while they were copied: those are silence too. [[ any_thread ]] but the writer's */
    int read (juce::int64 firstFrame, int numFrames, float* const* out, int numOut, int step) const noexcept;

    /** After a write: the channel pairs (bit i: channels 2i and 2i + 1, a record track each) that
        some switched-on source fed in that block. [[ audio_thread ]] */
    void markFed (int pairMask) noexcept;

    /** Whether a source fed the pair in any block of the last numFrames frames written; a pair
        of only silence padding (its sources off) was not. [[ any_thread ]] */
    [[nodiscard]] bool fedWithin (int pair, juce::int64 numFrames) const noexcept;

    static constexpr int kMaxPairs = 4;

    /** Whether the storage is mapped and the ring records. [[ any_thread ]] */
    [[nodiscard]] bool isFilled() const noexcept { return filled.load (std::memory_order_acquire); }

    /** Blocks until the worker has mapped the storage. [[ message_thread ]] */
    void waitUntilFilled();

    /** With Fill::held: starts the worker on the storage of the last prepare(). */
    void fillHeldStorage();

    [[nodiscard]] const float* channel (int index) const { return data.data() + (size_t) index * (size_t) capacity; }

    int capacity = 0;
    int mask = 0;
    int numChannels = 0;
    Storage data;
    std::atomic<int> writeIndex { 0 };          // next frame to write, in [0, capacity)
    std::atomic<juce::int64> totalFrames { 0 }; // frames written since the last prepare
    // totalFrames after the block being written: the slots of the frames a ring before it are
    // being overwritten. Ahead of totalFrames only while a write runs.
    std::atomic<juce::int64> claimedFrames { 0 };
    double sampleRate = 44100.0;

private:
    void startFill();
    void stopFill();

    const Fill fillMode;
    std::atomic<bool> filled { true };
    // Per pair, totalFrames after the last block a source fed it; 0: none since the restart.
    std::array<std::atomic<juce::int64>, kMaxPairs> fedUntil {};
    std::atomic<bool> cancelFill { false };
    std::thread filler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordRing)
};
