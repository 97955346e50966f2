#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** A power-of-two multichannel ring of the record tracks' recent audio. The audio thread is the
    one writer; readers on other threads copy from it without a lock and find the newest frames
    through writeIndex and totalFrames.
*/
struct RecordRing
{
    /** [[ message_thread ]] with audio processing stopped or suspended. Keeps between 1 and 600
        seconds, never fewer than 32768 frames. */
    void prepare (double newSampleRate, double seconds, int channels);

    /** [[ audio_thread ]] Appends min(numFrames, capacity) frames of the given channels; channels
        past numChannels are ignored. Allocates nothing. */
    void write (const float* const* channels, int numSourceChannels, int numFrames) noexcept;

    /** Channel-major: channel c occupies [c * capacity, (c + 1) * capacity). */
    float* channel (int c) noexcept { return data.data() + (size_t) c * (size_t) capacity; }
    const float* channel (int c) const noexcept { return data.data() + (size_t) c * (size_t) capacity; }

    static constexpr int kMinCapacity = 32768;

    int capacity = 0;
    int mask = 0;
    int numChannels = 0;
    std::vector<float> data;
    std::atomic<int> writeIndex { 0 };
    std::atomic<juce::int64> totalFrames { 0 };
    std::atomic<double> sampleRate { 44100.0 };
};
