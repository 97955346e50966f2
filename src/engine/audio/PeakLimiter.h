#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** A transparent peak limiter for the master output and the recorded tracks. Without lookahead:
    a sample that would pass the ceiling turns the gain down at once to just meet it, and the gain
    then recovers smoothly. While the gain has recovered and nothing passes the ceiling, the
    signal goes through untouched, bit for bit. The channels share one gain, so the stereo image
    stays.

    Allocates nothing, holds no lock: safe in the audio callback. [[ audio_thread ]] for process;
    prepare on the message thread while the callback does not run.
*/
class PeakLimiter
{
public:
    /** The largest sample that leaves: -0.1 dBFS, below full scale so converters and lossy
        encoders of a take do not clip either. */
    static constexpr float kCeiling = 0.9886f;

    /** Time the gain takes to recover by 1 - 1/e of its way back to unity, in milliseconds. */
    static constexpr double kReleaseMs = 80.0;

    /** Sets the release for a sample rate and recovers the gain fully. */
    void prepare (double sampleRate);

    /** Limits numSamples of every channel in place. Non-finite samples become silence. */
    void process (float* const* channels, int numChannels, int numSamples);

    /** Limits a whole buffer's first numSamples. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

    /** The gain applied to the last sample: 1 while the limiter rests. */
    float currentGain() const noexcept { return gain; }

    /** Blocks in which the gain was below unity, since prepare. [[ any_thread ]] */
    int limitedBlocks() const noexcept { return limited.load (std::memory_order_relaxed); }

private:
    void limit (float* const* channels, int numChannels, int numSamples);

    static constexpr float kRestingReduction = 1.0e-5f; // -0.0001 dB

    float gain = 1.0f;
    float releaseCoefficient = 0.9997f; // per sample, set by prepare
    std::atomic<int> limited { 0 };
};
