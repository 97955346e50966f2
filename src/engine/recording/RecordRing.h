#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The recent past of the record tracks: a power-of-two multichannel ring that the audio thread
    writes and the clip grabber or a video take reads without a lock.

    Data is channel-major: channel c occupies [c × capacity, (c + 1) × capacity).
*/
class RecordRing
{
public:
    static constexpr int kMinCapacityFrames = 32768;
    static constexpr double kMinSeconds = 1.0;
    static constexpr double kMaxSeconds = 600.0;

    RecordRing() = default;

    /** Frames per channel for a length: 32768, or the smallest power of two that holds it. */
    [[nodiscard]] static int capacityFor (double sampleRate, double seconds);

    /** Reallocates for a length (clamped to 1..600 s) and channel count (at least 1) and starts
        empty. [[ message_thread ]], with audio stopped or suspended. */
    void prepare (double newSampleRate, double seconds, int newNumChannels);

    /** Swaps in a buffer of newNumChannels × newCapacity floats; the old buffer comes back in
        newData, to be freed once audio runs again. Only while audio is suspended. */
    void install (std::vector<float>& newData, int newCapacity, int newNumChannels, double newSampleRate);

    /** Starts the ring over at frame 0. Only while audio is suspended. */
    void restartPosition();

    /** Appends min(numFrames, capacity) frames of the first numChannels channels; null channels
        are skipped. [[ audio_thread ]] */
    void write (const float* const* channels, int channelCount, int numFrames);

    [[nodiscard]] const float* channel (int index) const { return data.data() + (size_t) index * (size_t) capacity; }

    int capacity = 0;
    int mask = 0;
    int numChannels = 0;
    std::vector<float> data;
    std::atomic<int> writeIndex { 0 };          // next frame to write, in [0, capacity)
    std::atomic<juce::int64> totalFrames { 0 }; // frames written since the last prepare
    double sampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordRing)
};
