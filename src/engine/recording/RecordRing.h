#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

/** The recent past of the record tracks: a power-of-two multichannel ring that the audio thread
    writes and the clip grabber or a video take reads without a lock.

    Data is channel-major: channel c occupies [c × capacity, (c + 1) × capacity).

    prepare() only reserves the storage (a minute of audio is tens of megabytes, and zeroing it on
    the message thread delayed start-up); a worker thread zero-fills it, which also maps every page,
    and until it has the ring records nothing, so the audio thread never touches a page the kernel
    has yet to map.
*/
class RecordRing
{
public:
    static constexpr int kMinCapacityFrames = 32768;
    static constexpr double kMinSeconds = 1.0;
    static constexpr double kMaxSeconds = 600.0;

    /** The ring's floats. Storage (n) only reserves them: no page is touched until written. */
    class Storage
    {
    public:
        Storage() = default;
        explicit Storage (size_t size)
            : floats (new float[size])
            , count (size)
        {
        }
        Storage (size_t size, float value)
            : Storage (size)
        {
            std::fill (floats.get(), floats.get() + size, value);
        }

        [[nodiscard]] float* data() noexcept { return floats.get(); }
        [[nodiscard]] const float* data() const noexcept { return floats.get(); }
        [[nodiscard]] size_t size() const noexcept { return count; }

        void swap (Storage& other) noexcept
        {
            std::swap (floats, other.floats);
            std::swap (count, other.count);
        }

    private:
        std::unique_ptr<float[]> floats;
        size_t count = 0;
    };

    /** When the worker fills the storage of a prepare(): at once, or only on fillHeldStorage(). */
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

    /** Swaps in a buffer of newNumChannels × newCapacity floats, already written (so mapped); the
        old buffer comes back in newData, to be freed once audio runs again. Only while audio is
        suspended. */
    void install (Storage& newData, int newCapacity, int newNumChannels, double newSampleRate);

    /** Starts the ring over at frame 0. Only while audio is suspended. */
    void restartPosition();

    /** Appends min(numFrames, capacity) frames of the first numChannels channels; null channels
        are skipped. Records nothing until the storage is filled. [[ audio_thread ]] */
    void write (const float* const* channels, int channelCount, int numFrames);

    /** Whether the storage is filled and the ring records. [[ any_thread ]] */
    [[nodiscard]] bool isFilled() const noexcept { return filled.load (std::memory_order_acquire); }

    /** Blocks until the worker has filled the storage. [[ message_thread ]] */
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
    double sampleRate = 44100.0;

private:
    void startFill();
    void stopFill();

    const Fill fillMode;
    std::atomic<bool> filled { true };
    std::atomic<bool> cancelFill { false };
    std::thread filler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordRing)
};
